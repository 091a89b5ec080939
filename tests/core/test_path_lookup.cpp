/*
 * Checks how a path is matched to the names on disk without regard to case, how folder names pass
 * between bytes and QString, and which names are short enough to be a path. Each _data function
 * fills a table, and the slot of the same name without that ending runs once for each row. The
 * lookup tests make real files in a WorkDir that lives for one row, so no row depends on another's
 * files.
 */
#include "core/FolderName.h"
#include "core/PathLookup.h"
#include "tests/support/WorkDir.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <climits>

class TestPathLookup : public QObject {
    Q_OBJECT

private slots:
    void lookupIgnoresCase_data();
    void lookupIgnoresCase();
    void lookupFindsFoldersByTheirBytes_data();
    void lookupFindsFoldersByTheirBytes();
    void folderNameGivesBackItsBytes_data();
    void folderNameGivesBackItsBytes();
    void possibleFolderNames_data();
    void possibleFolderNames();
};

void TestPathLookup::lookupIgnoresCase_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");

    QTest::addRow("a name as written is kept") << QStringList{"Voice/08h.wav"} << "Voice/08h.wav" << "Voice/08h.wav";
    QTest::addRow("folder in other case") << QStringList{"english/08h.wav"} << "English/08h.wav" << "english/08h.wav";
    QTest::addRow("file in other case") << QStringList{"English/08H.WAV"} << "English/08h.wav" << "English/08H.WAV";
    QTest::addRow("folder and file in other case") << QStringList{"ENGLISH/08H.wav"} << "English/08h.wav" << "ENGLISH/08H.wav";
    QTest::addRow("exact name wins over a case variant") << QStringList{"Voice/08h.wav", "Voice/08H.wav"} << "Voice/08H.wav" << "Voice/08H.wav";
    // The asked a.wav is not on disk, so no exact match settles it. In code order 'A' (0x41) comes
    // before 'a' (0x61), which puts A.wav first although it was made second.
    QTest::addRow("first of several case variants by name")
        << QStringList{"Voice/a.WAV", "Voice/A.wav", "Voice/a.Wav"} << "Voice/a.wav" << "Voice/A.wav";
    QTest::addRow("nothing matching leaves the path as written") << QStringList{"Voice/08h.wav"} << "Voice/09h.wav" << "Voice/09h.wav";
    // 08h.wav does exist under Voice, but a fitting file name does not make up for a folder that
    // has no match.
    QTest::addRow("a missing folder leaves the path as written") << QStringList{"Voice/08h.wav"} << "Other/08h.wav" << "Other/08h.wav";
    QTest::addRow("folder parts below the voice folder") << QStringList{"Voices/en/08h.wav"} << "voices/EN/08h.wav" << "Voices/en/08h.wav";
}

void TestPathLookup::lookupIgnoresCase()
{
    QFETCH(QStringList, files);
    QFETCH(QString, asked);
    QFETCH(QString, expected);

    WorkDir work;
    for (const QString& file : files)
        work.writeFile(file, QByteArray("x"));

    // Asked once as a relative and once as an absolute path; the relative one can match only while
    // the work directory is the current one.
    QCOMPARE(resolvePathIgnoringCase(QDir::toNativeSeparators(asked)), expected);
    QCOMPARE(resolvePathIgnoringCase(work.filePath(asked)), work.filePath(expected));
}

void TestPathLookup::lookupFindsFoldersByTheirBytes_data()
{
    QTest::addColumn<QByteArray>("made");
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<bool>("found");

    // The literal is split because a hex escape takes in every hex digit after it: "\xe7ais" would
    // read the 'a' as part of the number.
    QTest::addRow("a Latin-1 folder name") << QByteArray("Fran\xe7" "ais/08h.wav") << QByteArray("Fran\xe7" "ais/08h.wav") << true;
    QTest::addRow("a name of bytes alone") << QByteArray("\xff\xfe/08h.wav") << QByteArray("\xff\xfe/08h.wav") << true;
    QTest::addRow("a folder below one") << QByteArray("voix/\xe9t\xe9/08h.wav") << QByteArray("voix/\xe9t\xe9/08h.wav") << true;
    QTest::addRow("a folder above one") << QByteArray("\xe9t\xe9/en/08h.wav") << QByteArray("\xe9t\xe9/en/08h.wav") << true;
    QTest::addRow("the folder and file in other case") << QByteArray("Fran\xe7" "ais/08h.wav") << QByteArray("FRAN\xe7" "AIS/08H.WAV") << true;
    QTest::addRow("a UTF-8 name beside a byte name") << QByteArray("\xc3\xa9t\xc3\xa9/08h.wav") << QByteArray("\xc3\xa9t\xc3\xa9/08h.wav") << true;
    QTest::addRow("another byte is another folder") << QByteArray("Fran\xe7" "ais/08h.wav") << QByteArray("Fran\xe8" "ais/08h.wav") << false;
    // ef bf bd is UTF-8 for U+FFFD, which a lossy decoder would put in place of 0xe7. Asking for
    // that real character must not find the folder that holds the byte.
    QTest::addRow("the bytes' replacement characters are another folder")
        << QByteArray("Fran\xe7" "ais/08h.wav") << QByteArray("Fran\xef\xbf\xbd" "ais/08h.wav") << false;
}

void TestPathLookup::lookupFindsFoldersByTheirBytes()
{
    QFETCH(QByteArray, made);
    QFETCH(QByteArray, asked);
    QFETCH(bool, found);

    WorkDir work;
    // The content repeats the name the file was made under, so reading it shows which file was
    // opened. The decoy puts another folder with a byte that is no UTF-8 beside it.
    writeByBytes(made, QByteArray("clip ") + made);
    writeByBytes("Fran\xe8t/08h.wav", QByteArray("a decoy"));

    // The prefix is joined as bytes, before decoding, so the relative and the absolute path go
    // through the same conversion.
    for (const QByteArray& prefix : {QByteArray(), QFile::encodeName(work.path()) + '/'}) {
        const QString path = resolvePathIgnoringCase(folderNameFromBytes(prefix + asked));
        QFile file(path);
        QCOMPARE(file.open(QIODevice::ReadOnly), found);
        // A found path is judged by what it opens, not by its text. A path not found must come
        // back exactly as asked.
        if (found)
            QCOMPARE(file.readAll(), QByteArray("clip ") + made);
        else
            QCOMPARE(path, folderNameFromBytes(prefix + asked));
    }
}

void TestPathLookup::folderNameGivesBackItsBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    const auto kept = [](const char* bytes) {
        QString text;
        for (const char* b = bytes; *b; ++b)
            text += keptByte(*b);
        return text;
    };
    QTest::addRow("a plain name") << QByteArray("English") << "English";
    QTest::addRow("UTF-8 is read as its characters") << QByteArray("\xc3\xa9t\xc3\xa9") << QStringLiteral(u"été");
    QTest::addRow("a character beyond the first plane") << QByteArray("\xf0\x9f\x98\x80") << QStringLiteral(u"😀");
    QTest::addRow("a Latin-1 byte is kept") << QByteArray("Fran\xe7" "ais") << "Fran" + kept("\xe7") + "ais";
    QTest::addRow("bytes alone") << QByteArray("\xff\xfe") << kept("\xff\xfe");
    QTest::addRow("a character cut off by the end") << QByteArray("ab\xc3") << "ab" + kept("\xc3");
    // c0 af is a two-byte form of '/' (0x2f). Read as a slash it would split the name in two and
    // could not give back the same bytes.
    QTest::addRow("an overlong slash is no slash") << QByteArray("\xc0\xaf") << kept("\xc0\xaf");
    QTest::addRow("a surrogate written as UTF-8 is no stand-in")
        << QByteArray("\xed\xb0\x80") << kept("\xed\xb0\x80");
    // Dropping a leading mark, as decoders of whole files often do, would lose three bytes of the
    // name.
    QTest::addRow("a byte order mark is the character it is")
        << QByteArray("\xef\xbb\xbf" "a") << QStringLiteral(u"\ufeffa");
}

void TestPathLookup::folderNameGivesBackItsBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);

    // The way back starts from the expected name, not from the first call's result, so errors in
    // the two directions cannot cancel out.
    QCOMPARE(folderNameFromBytes(bytes), name);
    QCOMPARE(folderNameBytes(name), bytes);
}

void TestPathLookup::possibleFolderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("possible");

    QTest::addRow("a file name's longest part") << QString(NAME_MAX, QLatin1Char('a')) << true;
    QTest::addRow("a part one byte too long") << QString(NAME_MAX + 1, QLatin1Char('a')) << false;
    // é takes two bytes in UTF-8. With a NAME_MAX of 255 this is 128 characters but 256 bytes, one
    // too many.
    QTest::addRow("a part counted in bytes, not characters")
        << QString(NAME_MAX / 2 + 1, QChar(u'é')) << false;
    QTest::addRow("many parts within a path's length")
        << (QString(NAME_MAX, QLatin1Char('a')) + QLatin1Char('/')).repeated(10) << true;
    // Slashes alone leave every part empty, so only the whole length counts. PATH_MAX includes the
    // closing zero byte, which makes PATH_MAX - 1 the longest name.
    QTest::addRow("a path one byte short of the limit") << QString(PATH_MAX - 1, QLatin1Char('/')) << true;
    QTest::addRow("a path as long as the limit") << QString(PATH_MAX, QLatin1Char('/')) << false;
    QTest::addRow("an empty name") << QString() << true;
}

void TestPathLookup::possibleFolderNames()
{
    QFETCH(QString, name);
    QFETCH(bool, possible);
    QCOMPARE(isPossibleFolderName(name), possible);
}

QTEST_GUILESS_MAIN(TestPathLookup)
#include "test_path_lookup.moc"
