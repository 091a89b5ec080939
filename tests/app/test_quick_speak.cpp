// The reading that speaking once does without Qt, held against the clock's
// own: for every file and voice folder it answers for, it must come to the
// voice and the clips the clock would, and it must answer for the ordinary
// ones (else the full program does all the work and the check is empty).

#include "app/QuickSpeak.h"
#include "core/FolderName.h"
#include "core/RestoredChoices.h"
#include "core/SettingsText.h"
#include "core/SlotTable.h"
#include "core/SpokenTime.h"
#include "core/SystemCodePage.h"
#include "core/TimeText.h"
#include "core/WavDecoder.h"
#include "tests/support/TestWav.h"
#include "tests/support/WorkDir.h"

#include <QTest>
#include <QTime>

#include <climits>

namespace {

// The clock's reading of the same bytes in the same codeset.
ChoiceState clockReading(const QByteArray& bytes, const QByteArray& codeset)
{
    return restoredChoices(settingPairsOf(bytes, codeset));
}

// The quick reading holds folder names as raw bytes in std::string, so the clock's QString goes
// through folderNameBytes first, and a mismatch shows up byte for byte.
std::string std8(const QString& text)
{
    return folderNameBytes(text).toStdString();
}

} // namespace

// Qt Test runs each slot named with _data first and then calls its partner once per row, so the
// two names must stay matched. Each pair asks the quick reading first and, where it answers,
// builds the clock's result from the same input to compare.
class TestQuickSpeak final : public QObject {
    Q_OBJECT

private slots:
    void voiceAsTheClockReadsIt_data();
    void voiceAsTheClockReadsIt();
    void clipsAsTheClockPlaysThem_data();
    void clipsAsTheClockPlaysThem();
    void settingsFileInTheWorkingFolder();
};

// A row marked true must be answered and agree with the clock. A row marked false passes only if
// the quick reading declines. No row states the expected folder, since the clock's reading
// supplies it.
void TestQuickSpeak::voiceAsTheClockReadsIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<bool>("answers"); // whether the quick reading should settle it

    // One byte more than a file name may have: with Linux's NAME_MAX of 255 this is 256 letters.
    const QByteArray longPart(NAME_MAX + 1, 'a');
    // clang-format off
    QTest::addRow("a built-in folder") << QByteArray("*Language\r\nGerman\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("the slot's folder, then the selection")
        << QByteArray("*TimeInterval\r\n15min\r\n*GermoN\r\nvoices/de\r\n*Language\r\nGerman\r\n*AlrmoN\r\noFF\r\n")
        << QByteArray("UTF-8") << true;
    QTest::addRow("the selection before the slot's folder")
        << QByteArray("*Language\r\nGerman\r\n*GermoN\r\nvoices/de\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("the later of two selections")
        << QByteArray("*Us11oN\r\n/abs/eleven\r\n*Language\r\nGerman\r\n*Language\r\nUser11\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("an unknown language selects the first slot")
        << QByteArray("*ProgoN\r\nmine\r\n*Language\r\nKlingon\r\n") << QByteArray("UTF-8") << true;
    // "*JapaoNxx" cut to seven characters is "*JapaoN", and "*Langua" is just the first seven of
    // "*Language", so both keys count.
    QTest::addRow("keys read by their first seven characters")
        << QByteArray("*JapaoNxx\r\nja\r\n*Langua\r\nJapanese\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("a short key is no slot's")
        << QByteArray("*Japa\r\nja\r\n*Language\r\nJapanese\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("LF and CR line ends, no end at the end")
        << QByteArray("*KoreoN\nko\r*Language\nKorean") << QByteArray("UTF-8") << true;
    // The second line stands where the value of *GermoN belongs, so reading in pairs makes it a
    // folder name. The "German" after it is then a stray line, and the selection comes from the
    // last pair.
    QTest::addRow("a value line that looks like a key")
        << QByteArray("*GermoN\r\n*Language\r\nGerman\r\n*Language\r\nGerman\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("lines between pairs")
        << QByteArray("junk\r\n\r\n*FrenoN\r\nfr\r\nmore junk\r\n*Language\r\nFrench\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("a folder name in another script")
        << QByteArray("*JapaoN\r\n\xe5\xa3\xb0/\xe6\x97\xa5\xe6\x9c\xac\r\n*Language\r\nJapanese\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("a byte order mark")
        << QByteArray("\xef\xbb\xbf*Language\r\nSpanish\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("ASCII in the C locale") << QByteArray("*Language\r\nItalian\r\n") << QByteArray("ANSI_X3.4-1968") << true;
    QTest::addRow("UTF-8 in the C locale")
        << QByteArray("*JapaoN\r\n\xe5\xa3\xb0\r\n*Language\r\nJapanese\r\n") << QByteArray("ANSI_X3.4-1968") << true;
    QTest::addRow("ASCII in a Latin-1 locale") << QByteArray("*Language\r\nItalian\r\n") << QByteArray("ISO-8859-1") << true;
    QTest::addRow("a part longer than a name is passed over")
        << QByteArray("*GermoN\r\n" + longPart + "\r\n*Language\r\nGerman\r\n") << QByteArray("UTF-8") << true;
    QTest::addRow("a key line with no value line at the end")
        << QByteArray("*Language\r\nGerman\r\n*Language") << QByteArray("UTF-8") << true;

    // Left to the clock: it explains these, or reads them its own way.
    QTest::addRow("no selection") << QByteArray("*GermoN\r\nde\r\n") << QByteArray("UTF-8") << false;
    QTest::addRow("an empty folder selected") << QByteArray("*ProgoN\r\n\r\n*Language\r\nProgramer\r\n") << QByteArray("UTF-8") << false;
    QTest::addRow("no UTF-8") << QByteArray("*JapaoN\r\n\xff\xfe\r\n*Language\r\nJapanese\r\n") << QByteArray("UTF-8") << false;
    // ED A0 80 would decode to U+D800, half of a surrogate pair, which strict UTF-8 forbids.
    QTest::addRow("a surrogate written as UTF-8")
        << QByteArray("*JapaoN\r\n\xed\xa0\x80\r\n*Language\r\nJapanese\r\n") << QByteArray("UTF-8") << false;
    // C0 AF is a two-byte spelling of "/" (2F). The literal is split because a hex escape takes in
    // every hex digit after it, and "b" is one.
    QTest::addRow("an overlong slash") << QByteArray("*JapaoN\r\na\xc0\xaf" "b\r\n*Language\r\nJapanese\r\n") << QByteArray("UTF-8") << false;
    // FC is a letter in ISO-8859-1 but not valid UTF-8. The ASCII row for the same codeset is
    // answered, so it is the byte, not the codeset alone, that sends this one to the clock.
    QTest::addRow("a code page") << QByteArray("*GermoN\r\nM\xfcnchen\r\n*Language\r\nGerman\r\n") << QByteArray("ISO-8859-1") << false;
    // Unsplit, the escape would read as \x01b, the single byte 1B, instead of 01 followed by "b".
    QTest::addRow("a control character") << QByteArray("*GermoN\r\na\x01" "b\r\n*Language\r\nGerman\r\n") << QByteArray("UTF-8") << false;
    // The length is given because QByteArray would otherwise stop at the NUL. The bytes would then
    // end before *Language, and the row would only repeat the "no selection" case.
    QTest::addRow("a NUL") << QByteArray("*GermoN\r\na\0b\r\n*Language\r\nGerman\r\n", 32) << QByteArray("UTF-8") << false;
    QTest::addRow("an unknown codeset") << QByteArray("*Language\r\nGerman\r\n") << QByteArray("SHIFT_JIS") << false;
    // The length is needed for the NULs here too: 2 bytes of mark and 17 characters of 2 bytes
    // each make 36.
    QTest::addRow("UTF-16 with its byte order mark")
        << QByteArray("\xff\xfe*\0L\0a\0n\0g\0u\0a\0g\0e\0\r\0\n\0G\0e\0r\0m\0a\0n\0", 36) << QByteArray("UTF-8") << false;
    // clang-format on
}

void TestQuickSpeak::voiceAsTheClockReadsIt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codeset);
    QFETCH(bool, answers);

    // The view carries its own size, so NULs inside the bytes reach the reader. It only borrows
    // from bytes, which outlives the call.
    const std::optional<QuickVoice> quick = quickVoiceOf(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                                                         codeset.toStdString());
    // Checked before the early return, so a quick reading that declines an ordinary row fails here
    // instead of skipping the comparison.
    QCOMPARE(quick.has_value(), answers);
    if (!quick)
        return;
    const ChoiceState clock = clockReading(bytes, codeset);
    QVERIFY(!clock.languageFolder.isEmpty());
    QCOMPARE(quick->folder, std8(clock.languageFolder));
    QCOMPARE(quick->order, kSlots[static_cast<std::size_t>(clock.selectedSlot)].order);
}

void TestQuickSpeak::clipsAsTheClockPlaysThem_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QStringList>("files"); // "name" a clip, "name!" a file that is no WAV
    QTest::addColumn<bool>("answers");

    // The folder holds just the files a row lists, so these lists decide which times can be said:
    // 8:25 has 08h, 20 and 05m.
    const QStringList japanese{"08h.wav", "20.wav", "05m.wav", "00m.wav", "12h.wav"};
    const QStringList english{"08h.wav", "12h.wav", "0.wav", "07m.wav", "oclock.wav", "15m.wav", "10.wav", "40.wav"};
    // clang-format off
    QTest::addRow("hour, tens and units") << ReadingOrder::Japanese << QTime(8, 25, 7) << (japanese + QStringList{"05m.wav"}) << true;
    // The only hour clips listed are 08h and 12h, so 20:00 can be answered only by bringing the
    // hour down to 8.
    QTest::addRow("the full hour, after noon") << ReadingOrder::English << QTime(20, 0, 7) << english << true;
    QTest::addRow("midnight is twelve") << ReadingOrder::English << QTime(0, 0, 59) << english << true;
    QTest::addRow("oh seven") << ReadingOrder::English << QTime(12, 7, 0) << english << true;
    QTest::addRow("a word of its own") << ReadingOrder::English << QTime(8, 15, 0) << english << true;
    QTest::addRow("ten") << ReadingOrder::English << QTime(8, 10, 0) << english << true;
    // The clips for 20 and 05m are there as well, so both ways of saying 25 are possible and the
    // comparison with the clock shows which one is due.
    QTest::addRow("a whole-minute clip") << ReadingOrder::Japanese << QTime(8, 25, 7) << (japanese + QStringList{"25m.wav"}) << true;
    QTest::addRow("a whole-minute clip that is no WAV")
        << ReadingOrder::Japanese << QTime(8, 25, 7) << (japanese + QStringList{"25m.wav!"}) << true;
    QTest::addRow("a whole-minute clip in the English order")
        << ReadingOrder::English << QTime(20, 40, 1) << (english + QStringList{"40m.wav"}) << true;

    // 37 has neither a clip of its own nor a 30 and 07m to build it from.
    QTest::addRow("a clip missing") << ReadingOrder::Japanese << QTime(8, 37, 7) << japanese << false;
    QTest::addRow("a clip in other letters") << ReadingOrder::English << QTime(20, 0, 7)
        << QStringList{"08h.wav", "OCLOCK.WAV"} << false;
    QTest::addRow("a whole-minute clip in other letters")
        << ReadingOrder::Japanese << QTime(8, 25, 7) << (japanese + QStringList{"05m.wav", "25M.wav"}) << false;
    // Time, order and usable clips match the "hour, tens and units" row, which is answered. The
    // one extra file name is what turns the answer to false.
    QTest::addRow("a name beyond ASCII beside a missing whole-minute clip")
        << ReadingOrder::Japanese << QTime(8, 25, 7) << (japanese + QStringList{"05m.wav", "\xc3\xa9t\xc3\xa9.wav"}) << false;
    // clang-format on
}

// Compares lists of paths, not sound, which is why all good clips can hold the same tone.
void TestQuickSpeak::clipsAsTheClockPlaysThem()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QTime, time);
    QFETCH(QStringList, files);
    QFETCH(bool, answers);

    const WorkDir work;
    work.makeFolder(QStringLiteral("voice"));
    for (QString name : files) {
        const bool broken = name.endsWith(u'!');
        if (broken)
            name.chop(1);
        // The broken file carries the RIFF and WAVE marks but no chunks after them, so neither its
        // name nor its first bytes are enough to tell it from a clip.
        work.writeFile(QStringLiteral("voice/") + name, broken ? QByteArray("RIFF....WAVEjunk") : toneWav(440, 37));
    }
    const QString folder = QStringLiteral("voice");

    const auto playable = [](const std::string& path) { return isDecodableWav(QString::fromStdString(path)); };
    // Only hour and minute go in, so a row's seconds, such as the 59 at midnight, cannot affect
    // the quick answer.
    const std::optional<std::vector<std::string>> quick
        = quickClipPaths({folder.toStdString(), order}, time.hour(), time.minute(), playable);
    QCOMPARE(quick.has_value(), answers);
    if (!quick)
        return;

    SpokenTime spoken;
    // This has to come before speakInOrder, which reads what is captured here.
    captureTime(spoken, GetTimeText(time.hour(), systemTimeText(time)), folder);
    QStringList clock;
    // The callback notes each path instead of playing it, which keeps the clock's order and any
    // repeats for the comparison.
    speakInOrder(spoken, order, folder, [&clock](const QString& path) { clock << path; });
    QStringList mine;
    for (const std::string& path : *quick)
        mine << QString::fromStdString(path);
    QCOMPARE(mine, clock);
}

// The file in the working folder, as a start there finds it: a plain file
// read whole; anything else is left to the clock, which says what is wrong.
void TestQuickSpeak::settingsFileInTheWorkingFolder()
{
    {
        const WorkDir work;
        // With no settings file yet in the fresh folder, there is nothing to answer from.
        QVERIFY(!quickVoice("UTF-8"));
        work.writeFile(QStringLiteral("zepa01.ini"), "*KoreoN\r\nko\r\n*Language\r\nKorean\r\n");
        const std::optional<QuickVoice> voice = quickVoice("UTF-8");
        QVERIFY(voice);
        QCOMPARE(voice->folder, std::string("ko"));
        // The Korean slot speaks in the Japanese order, so the order comes from the slot table,
        // not from the language's name.
        QCOMPARE(voice->order, ReadingOrder::Japanese);
    }
    {
        const WorkDir work;
        // A folder under the settings file's name exists and can even be opened for reading on
        // Linux, so finding the name is not enough.
        work.makeFolder(QStringLiteral("zepa01.ini"));
        QVERIFY(!quickVoice("UTF-8"));
    }
    {
        // Past the bound the clock reads to, it warns: the clock's to do.
        const WorkDir work;
        // These 19 bytes alone would be a good selection. The line ends added below bring the file
        // to 19 bytes past the limit, so size is the only reason to decline.
        QByteArray big("*Language\r\nGerman\r\n");
        big += QByteArray(qsizetype(kReadLimitBytes), '\n');
        work.writeFile(QStringLiteral("zepa01.ini"), big);
        QVERIFY(!quickVoice("UTF-8"));
    }
}

// Starts a QCoreApplication without a GUI, so no display is needed. The .moc include has to follow
// the class, because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TestQuickSpeak)
#include "test_quick_speak.moc"
