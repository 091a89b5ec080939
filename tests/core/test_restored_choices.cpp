// The choices start-up restores from the pairs of a settings file, and what
// the writer saves of them, on plain values.

#include "core/IntervalTable.h"
#include "core/RestoredChoices.h"
#include "core/FolderName.h"
#include "core/SettingsText.h"
#include "core/SystemCodePage.h"
#include "core/TableText.h"

#include <QTest>

#include <climits>

namespace {

// The slots in use with their folder names, the selection and the copied
// voice folder, the interval item and the alarm, in one line; then the
// quiet hours and the chime, while they are on.
QString summary(const ChoiceState& state)
{
    QStringList inUse;
    // Unused slots are left out, although they too have a folder name, and the number printed is
    // the slot's index.
    for (std::size_t i = 0; i < kSlotCount; ++i)
        if (state.inUse[i])
            inUse << QStringLiteral("%1 [%2]").arg(i).arg(state.folderNames[i]);
    // "none" means that no item is marked. It differs from "Nothing", which is the caption of an
    // interval item.
    const QString interval =
        state.markedInterval ? tableText(kIntervalItems[*state.markedInterval].caption) : QStringLiteral("none");
    // Without an alarm time the line would end in a blank after "off"; trimmed() removes it. It
    // applies to this first part alone, before the quiet hours and the chime are appended, so a
    // state with nothing set reads "none |  | 0 [] | off".
    return QStringLiteral("%1 | %2 | %3 [%4] | %5 %6")
        .arg(interval, inUse.join(QStringLiteral("; ")))
        .arg(state.selectedSlot)
        .arg(state.languageFolder, state.alarmOn ? QStringLiteral("on") : QStringLiteral("off"), state.alarmTime)
        .trimmed()
        + (state.quietHours ? QStringLiteral(" | quiet ") + QString::fromStdString(state.quietHours->text()) : QString())
        + (state.chimeOn ? QStringLiteral(" | chime") : QString());
}

// Reads the text as a UTF-8 settings file. The view takes its length from the terminating NUL, so
// the text cannot hold a NUL byte.
FilePairs pairsOf(const char* text)
{
    return settingPairsOf(QByteArrayView(text), "UTF-8");
}

} // namespace

// Checks three stages in turn: what a key line means, which state the pairs of a file leave
// behind, and what is saved from that state. The saving tests also read their own output back and
// expect the same file again, so a change to the reader or the writer alone tends to show there.
// The rows work on literals and touch no settings file on disk.
class TestRestoredChoices : public QObject {
    Q_OBJECT

private slots:
    void restored_data();
    void restored();
    void builtInNamesUntilRestored();
    void meaningOfKey_data();
    void meaningOfKey();
    void saved_data();
    void saved();
    void writtenBytesReadBack_data();
    void writtenBytesReadBack();
};

// Pairs take effect in the order of the file, so several rows hold the same pairs' kinds in a
// telling order. The expected text is the line made by summary().
void TestRestoredChoices::restored_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("choices");

    // The starting state: no interval marked, no slot in use, slot 0 selected but no folder
    // copied, and the alarm off without a time.
    QTest::addRow("no pairs") << QByteArray() << "none |  | 0 [] | off";
    // The number is the slot's place in the table, not in the file: *Us01oN is slot 9. *Language
    // then selects slot 2 and copies its folder name into the brackets.
    QTest::addRow("a saved file")
        << QByteArray("*TimeInterval\r\n15min\r\n*ProgoN\r\nProgramer\r\n*EngloN\r\nEnglish\r\n*Us01oN\r\nMyVoice\r\n"
                      "*Language\r\nEnglish\r\n*AlrmoN\r\noN\r\n*AlmTim\r\n07:30\r\n")
        << "15min | 0 [Programer]; 2 [English]; 9 [MyVoice] | 2 [English] | on 07:30";
    // The capital H makes "1Hour" match no item. The result is the item "Nothing" and not "none",
    // so an unknown value differs from an absent pair.
    QTest::addRow("an interval of no item switches announcements off") << QByteArray("*TimeIn\r\n1Hour\r\n")
                                                                        << "Nothing |  | 0 [] | off";
    QTest::addRow("the later interval wins") << QByteArray("*TimeInterval\r\n2min\r\n*TimeInterval\r\n1hour\r\n")
                                             << "1hour |  | 0 [] | off";
    // The language value names a slot by its built-in name, here User01, not by its folder. The
    // copy taken at that moment stays "First" when a later pair renames the slot's folder to
    // "Second".
    QTest::addRow("a selection copies the folder name of its moment")
        << QByteArray("*Us01oN\r\nFirst\r\n*Language\r\nUser01\r\n*Us01oN\r\nSecond\r\n")
        << "none | 9 [Second] | 9 [First] | off";
    // At the time of the selection slot 19 still has its built-in name, so User11 is copied. The
    // later pair changes the slot but not the copy.
    QTest::addRow("a selection before its slot's pair copies the built-in name")
        << QByteArray("*Language\r\nUser11\r\n*Us11oN\r\nVoix\r\n") << "none | 19 [Voix] | 19 [User11] | off";
    // "english" differs in case from the built-in name and so matches no slot. Slot 0 is selected
    // and its name copied, though no pair has put that slot in use.
    QTest::addRow("a language of no slot selects the first")
        << QByteArray("*EngloN\r\nEng\r\n*Language\r\nenglish\r\n") << "none | 2 [Eng] | 0 [Programer] | off";
    QTest::addRow("AlarmON alone takes the box's 8:00") << QByteArray("*AlrmoN\r\non\r\n") << "none |  | 0 [] | on 08:00";
    // An "on" value switches the alarm over instead of setting it: the first turns it on and
    // brings in 08:00, the second turns it off and leaves that time in place.
    QTest::addRow("AlarmON twice switches it off again, the time kept")
        << QByteArray("*AlrmoN\r\noN\r\n*AlrmoN\r\nON\r\n") << "none |  | 0 [] | off 08:00";
    // Only "on", in whatever case, acts on the alarm. "oFF" does not switch it, and a blank in
    // front spoils the word.
    QTest::addRow("values that switch nothing") << QByteArray("*AlrmoN\r\noFF\r\n*AlrmoN\r\n oN\r\n")
                                                << "none |  | 0 [] | off";
    QTest::addRow("an alarm time before AlarmON is the one it takes")
        << QByteArray("*AlmTim\r\n7:30\r\n*AlrmoN\r\noN\r\n") << "none |  | 0 [] | on 07:30";
    QTest::addRow("an alarm time after AlarmON replaces the box's")
        << QByteArray("*AlrmoN\r\noN\r\n*AlmTim\r\n21:05\r\n") << "none |  | 0 [] | on 21:05";
    // 25:00 and the empty line are passed over without clearing 7:30, so the alarm finds a time in
    // effect and does not take 08:00.
    QTest::addRow("alarm times that are no time of day keep the one in effect")
        << QByteArray("*AlmTim\r\n7:30\r\n*AlmTim\r\n25:00\r\n*AlmTim\r\n\r\n*AlrmoN\r\noN\r\n")
        << "none |  | 0 [] | on 07:30";
    // PATH_MAX counts the closing NUL, so a name of that many bytes is already too long. The slot
    // stays out of use with its built-in name, which the selection then copies.
    QTest::addRow("a folder name longer than a path can be is passed over")
        << QByteArray("*EngloN\r\n") + QByteArray(PATH_MAX, 'a') + QByteArray("\r\n*Language\r\nEnglish\r\n")
        << "none |  | 2 [English] | off";

    // A start later than the end is valid; such hours run past midnight.
    QTest::addRow("quiet hours") << QByteArray("*QuietHours\r\n22:00-07:00\r\n") << "none |  | 0 [] | off | quiet 22:00-07:00";
    QTest::addRow("quiet hours within the day, by seven characters")
        << QByteArray("*QuietH\r\n13:00-14:30\r\n") << "none |  | 0 [] | off | quiet 13:00-14:30";
    QTest::addRow("the later quiet hours win")
        << QByteArray("*QuietHours\r\n22:00-07:00\r\n*QuietHours\r\n23:30-06:15\r\n")
        << "none |  | 0 [] | off | quiet 23:30-06:15";
    // Unlike the alarm's key, this one takes "oFF" as an order: the hours set before it are
    // cleared.
    QTest::addRow("oFF switches the quiet hours off")
        << QByteArray("*QuietHours\r\n22:00-07:00\r\n*QuietHours\r\noFF\r\n") << "none |  | 0 [] | off";
    QTest::addRow("OFF written by hand switches them off too")
        << QByteArray("*QuietHours\r\n22:00-07:00\r\n*QuietHours\r\nOFF\r\n") << "none |  | 0 [] | off";
    // Five values that must change nothing: equal ends, a blank in front, a one-digit hour, an
    // empty line and "oN". The 7:00 refused here would be accepted as an alarm time, as the hours
    // need two digits.
    QTest::addRow("bad quiet hours keep the hours in effect")
        << QByteArray("*QuietHours\r\n22:00-07:00\r\n*QuietHours\r\n22:00-22:00\r\n*QuietHours\r\n 21:00-07:00\r\n"
                      "*QuietHours\r\n21:00-7:00\r\n*QuietHours\r\n\r\n*QuietHours\r\noN\r\n")
        << "none |  | 0 [] | off | quiet 22:00-07:00";
    QTest::addRow("the chime") << QByteArray("*ChimeOn\r\noN\r\n") << "none |  | 0 [] | off | chime";
    QTest::addRow("the chime by seven characters") << QByteArray("*ChimeO\r\non\r\n") << "none |  | 0 [] | off | chime";
    // Here "on" sets the state, so repeating it does no harm; the same two lines under *AlrmoN
    // would end in off.
    QTest::addRow("the chime set on twice stays on, as it does not switch over")
        << QByteArray("*ChimeOn\r\noN\r\n*ChimeOn\r\nON\r\n") << "none |  | 0 [] | off | chime";
    QTest::addRow("the chime switched off again") << QByteArray("*ChimeOn\r\noN\r\n*ChimeOn\r\noFF\r\n")
                                                  << "none |  | 0 [] | off";
    // Neither an unknown word, a blank in front of "oFF" nor an empty line may switch off a chime
    // that is already on.
    QTest::addRow("bad chime values keep the chime in effect")
        << QByteArray("*ChimeOn\r\noN\r\n*ChimeOn\r\nyes\r\n*ChimeOn\r\n oFF\r\n*ChimeOn\r\n\r\n")
        << "none |  | 0 [] | off | chime";
    // The explaining lines have no star and stand where a key is looked for, so they are skipped.
    // Placed directly after a key they would be taken as its value.
    QTest::addRow("a saved file with the quiet hours and the chime, and lines to skip")
        << QByteArray("*TimeInterval\r\n15min\r\n*EngloN\r\nEnglish\r\n*Language\r\nEnglish\r\n*AlrmoN\r\noFF\r\n"
                      "*AlmTim\r\n08:00\r\nQuiet hours from 22:00 to 07:00:\r\n*QuietHours\r\n22:00-07:00\r\n"
                      "No chime:\r\n*ChimeOn\r\noFF\r\n")
        << "15min | 2 [English] | 2 [English] | off 08:00 | quiet 22:00-07:00";
}

void TestRestoredChoices::restored()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, choices);
    QCOMPARE(summary(restoredChoices(pairsOf(file.constData()))), choices);
}

// Slots that no pair names must still carry their built-in folder name, because a selection can
// copy it. One pair is restored to show that it replaces the name of its own slot and leaves the
// others alone.
void TestRestoredChoices::builtInNamesUntilRestored()
{
    const ChoiceState state = restoredChoices(pairsOf("*GermoN\r\nDeutsch\r\n"));
    for (const LanguageSlot& slot : kSlots) {
        // *GermoN belongs to slot 3, so that is the one slot expected to differ from the table.
        const QString expected = slot.index == 3 ? QStringLiteral("Deutsch") : tableText(slot.builtInName);
        QCOMPARE(state.folderNames[static_cast<std::size_t>(slot.index)], expected);
    }
}

// A key is recognised by its first seven characters with case respected. The rows pair the full
// and the cut form of the longer keys with near misses that must mean nothing.
void TestRestoredChoices::meaningOfKey_data()
{
    QTest::addColumn<QByteArray>("keyLine");
    QTest::addColumn<QString>("meaning");

    QTest::addRow("the first slot") << QByteArray("*ProgoN") << "slot 0";
    QTest::addRow("a middle slot") << QByteArray("*EngloN") << "slot 2";
    QTest::addRow("the last slot") << QByteArray("*Us20oN") << "slot 28";
    QTest::addRow("another case") << QByteArray("*engloN") << "none";
    // The ending is part of the match: a small o and a capital N. "*EnglON" has the right letters
    // in the wrong case.
    QTest::addRow("another ending") << QByteArray("*EnglON") << "none";
    QTest::addRow("no star") << QByteArray("EngloN") << "none";
    QTest::addRow("the quiet hours in full") << QByteArray("*QuietHours") << "quiet hours";
    QTest::addRow("the quiet hours by seven characters") << QByteArray("*QuietH") << "quiet hours";
    // Six characters are one too few. A key line is not matched by being the beginning of a known
    // key.
    QTest::addRow("the quiet hours cut short") << QByteArray("*Quiet") << "none";
    QTest::addRow("the chime in full") << QByteArray("*ChimeOn") << "chime";
    QTest::addRow("the chime by seven characters") << QByteArray("*ChimeO") << "chime";
    QTest::addRow("the chime cut short") << QByteArray("*Chime") << "none";
    QTest::addRow("the chime in other letters") << QByteArray("*chimeOn") << "none";
    QTest::addRow("a short name cut short") << QByteArray("*EngoN") << "none";
    QTest::addRow("no short name") << QByteArray("*oN") << "none";
    // "*N" is shorter than a star and "oN" together. Testing the beginning and the end of the line
    // separately, without its length, could let the two overlap.
    QTest::addRow("the star and ending alone overlap nothing") << QByteArray("*N") << "none";
    // What follows the seventh character is not looked at, so the blanks and the x do not matter.
    QTest::addRow("a slot's key followed by blanks") << QByteArray("*EngloN  x") << "slot 2";
    QTest::addRow("the interval key in full") << QByteArray("*TimeInterval") << "interval";
    QTest::addRow("the interval key by seven characters") << QByteArray("*TimeIn") << "interval";
    // The same cut has a price: "*TimeInfo" begins with the seven characters of the interval key
    // and is read as that key.
    QTest::addRow("another word of those seven characters") << QByteArray("*TimeInfo") << "interval";
    QTest::addRow("the interval key cut short") << QByteArray("*TimeI") << "none";
    QTest::addRow("the language key") << QByteArray("*Language") << "language";
    QTest::addRow("the language key by seven characters") << QByteArray("*Langua") << "language";
    QTest::addRow("the language key in other letters") << QByteArray("*language") << "none";
    QTest::addRow("AlarmON") << QByteArray("*AlrmoN") << "alarm on";
    QTest::addRow("the alarm time") << QByteArray("*AlmTim") << "alarm time";
    // The key ends in a two-byte character where *AlmTim has its m, so it must not match up to the
    // differing place.
    QTest::addRow("a character beyond ASCII") << QByteArray("*AlmTi\xc3\xa9") << "none";
    QTest::addRow("an empty key line") << QByteArray() << "none";
}

void TestRestoredChoices::meaningOfKey()
{
    QFETCH(QByteArray, keyLine);
    QFETCH(QString, meaning);
    // The :: reaches the core's function, which this method of the same name hides.
    const std::optional<KeyMeaning> found = ::meaningOfKey(keyLine.toStdString());
    QString said = QStringLiteral("none");
    if (found) {
        // There is no default case, so a Setting added to the enum without a line here leaves
        // "none" in place and fails the row that expects it.
        switch (found->setting) {
        case Setting::Interval: said = QStringLiteral("interval"); break;
        // A slot key also says which slot it means, so the index is compared along with the kind.
        case Setting::Slot: said = QStringLiteral("slot %1").arg(found->slot); break;
        case Setting::Language: said = QStringLiteral("language"); break;
        case Setting::AlarmOn: said = QStringLiteral("alarm on"); break;
        case Setting::AlarmTime: said = QStringLiteral("alarm time"); break;
        case Setting::QuietHours: said = QStringLiteral("quiet hours"); break;
        case Setting::ChimeOn: said = QStringLiteral("chime"); break;
        }
    }
    QCOMPARE(said, meaning);
}

// The writer has a fixed order: interval, slots in use, language, alarm switch, alarm time, then
// the quiet hours and the chime while they are on.
void TestRestoredChoices::saved_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written");

    // Even an empty state writes four pairs. With no interval marked the value is "Nothing", the
    // selection is written by slot 0's built-in name, and a missing alarm time becomes an empty
    // line, which reads back as no time.
    QTest::addRow("nothing restored") << QByteArray()
                                      << QByteArray("*TimeInterval\r\nNothing\r\n*Language\r\nProgramer\r\n"
                                                    "*AlrmoN\r\noFF\r\n*AlmTim\r\n\r\n");
    // Values are also brought to one form: "On" becomes "oN" and 6:05 becomes 06:05. *Us20oN
    // follows *ProgoN because slots go by their index.
    QTest::addRow("pairs in another order come back in the file's")
        << QByteArray("*AlmTim\r\n6:05\r\n*Language\r\nGerman\r\n*Us20oN\r\nLast\r\n*ProgoN\r\nFirst\r\n"
                      "*TimeInterval\r\n1hour\r\n*AlrmoN\r\nOn\r\n")
        << QByteArray("*TimeInterval\r\n1hour\r\n*ProgoN\r\nFirst\r\n*Us20oN\r\nLast\r\n*Language\r\nGerman\r\n"
                      "*AlrmoN\r\noN\r\n*AlmTim\r\n06:05\r\n");
    // The 08:00 that the switch brought in is saved like a time from the file, so the next start
    // no longer depends on the default.
    QTest::addRow("the alarm switched on from the box")
        << QByteArray("*AlrmoN\r\nON\r\n")
        << QByteArray("*TimeInterval\r\nNothing\r\n*Language\r\nProgramer\r\n*AlrmoN\r\noN\r\n*AlmTim\r\n08:00\r\n");
    QTest::addRow("the quiet hours and the chime follow the alarm time")
        << QByteArray("*ChimeOn\r\non\r\n*QuietHours\r\n22:00-07:00\r\n*AlmTim\r\n6:05\r\n")
        << QByteArray("*TimeInterval\r\nNothing\r\n*Language\r\nProgramer\r\n*AlrmoN\r\noFF\r\n*AlmTim\r\n06:05\r\n"
                      "*QuietHours\r\n22:00-07:00\r\n*ChimeOn\r\noN\r\n");
    QTest::addRow("the quiet hours alone")
        << QByteArray("*QuietHours\r\n00:30-05:45\r\n")
        << QByteArray("*TimeInterval\r\nNothing\r\n*Language\r\nProgramer\r\n*AlrmoN\r\noFF\r\n*AlmTim\r\n\r\n"
                      "*QuietHours\r\n00:30-05:45\r\n");
    // Off is expressed by leaving the pair out, not by writing "oFF". The result is byte for byte
    // that of the row with nothing restored.
    QTest::addRow("both off write the file as the clock always wrote it")
        << QByteArray("*QuietHours\r\noFF\r\n*ChimeOn\r\noFF\r\n")
        << QByteArray("*TimeInterval\r\nNothing\r\n*Language\r\nProgramer\r\n*AlrmoN\r\noFF\r\n*AlmTim\r\n\r\n");
}

void TestRestoredChoices::saved()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);
    // Runs the whole way from inside out: bytes to pairs, pairs to state, state to the choices
    // worth saving, those to pairs again and finally to text.
    const QString text = formatSettings(settingPairs(savedChoicesOf(restoredChoices(pairsOf(file.constData())))));
    QCOMPARE(text.toUtf8(), written);
    // What is written reads back to the same file.
    const QString again = formatSettings(settingPairs(savedChoicesOf(restoredChoices(settingPairsOf(text.toUtf8(), "UTF-8")))));
    // The first pass may reorder and normalise, but its output has to be a fixed point; otherwise
    // the file would change with each start and save.
    QCOMPARE(again, text);
}

// The file's bytes as start-up reads them in a code page, and the bytes the
// writer then makes.
QByteArray writtenAfterReading(const QByteArray& file, const QByteArray& codeset, ChoiceState* state = nullptr)
{
    const ChoiceState restored = restoredChoices(settingPairsOf(file, codeset));
    // The state is handed out only on request: the second pass of the test needs the bytes alone
    // and passes no pointer.
    if (state)
        *state = restored;
    // When the text cannot be encoded, this marker is returned in place of the bytes. It has no
    // line ends, so the search for the stored value line then fails.
    return encodeInCodePage(formatSettings(settingPairs(savedChoicesOf(restored))), codeset).value_or("not written");
}

// Folder names can hold bytes that are no character of the code page. The rows put such bytes next
// to byte order marks, stray bytes and characters on which converters disagree.
void TestRestoredChoices::writtenBytesReadBack_data()
{
    QTest::addColumn<QByteArray>("codeset");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QByteArray>("folderBytes"); // the slot's folder name as the file system knows it
    QTest::addColumn<QByteArray>("storedBytes"); // its value line as written

    const QByteArray utf8("UTF-8");
    // DB opens a two-byte UTF-8 character, but EF cannot continue it, so DB stands alone. Both
    // marks after it belong to the name and must not be taken for the beginning of a file.
    QTest::addRow("a byte that is no character, then two byte order marks")
        << utf8 << QByteArray("*Us08oN\r\xdb\xef\xbb\xbf\xef\xbb\xbf") << 16 << QByteArray("\xdb\xef\xbb\xbf\xef\xbb\xbf")
        << QByteArray("\xdb\xef\xbb\xbf\xef\xbb\xbf");
    QTest::addRow("a byte order mark between bytes that are no characters")
        << utf8 << QByteArray("*EngloN\r\n\xff\xef\xbb\xbfVoice\xfe\r\n") << 2 << QByteArray("\xff\xef\xbb\xbfVoice\xfe")
        << QByteArray("\xff\xef\xbb\xbfVoice\xfe");
    // The first mark is the file's own and is passed over before *ProgoN. The second lies inside
    // the value line, so it is part of the folder name and is kept.
    QTest::addRow("a file's own byte order mark, and a name that begins with one")
        << utf8 << QByteArray("\xef\xbb\xbf*ProgoN\r\n\xef\xbb\xbf\xe9t\xe9\r\n") << 0 << QByteArray("\xef\xbb\xbf\xe9t\xe9")
        << QByteArray("\xef\xbb\xbf\xe9t\xe9");
    QTest::addRow("a name that is a byte order mark alone")
        << utf8 << QByteArray("*Us20oN\n\xef\xbb\xbf\n") << 28 << QByteArray("\xef\xbb\xbf") << QByteArray("\xef\xbb\xbf");
    // Bytes that one converter of the set takes for a character and another
    // does not, with a stray byte elsewhere in the file.
    QTest::addRow("a vendor character of EUC-JP beside a stray byte")
        << QByteArray("EUC-JP") << QByteArray("\xfc\n*Us18oN\r\xad\xfc") << 26 << QByteArray("\xad\xfc") << QByteArray("\xad\xfc");
    // The two forms differ here: the file holds the name in EUC-JP, while the folder is looked up
    // by its UTF-8 bytes. The stray FC is a line of its own without a star and is skipped.
    QTest::addRow("a name in EUC-JP")
        << QByteArray("EUC-JP") << QByteArray("\xfc\n*JapaoN\r\n\xc6\xfc\xcb\xdc\r\n") << 1 << QByteArray("日本")
        << QByteArray("\xc6\xfc\xcb\xdc");
    // FF is no character and stays a single byte, while FE 67 is read as U+9FB7. The folder's
    // bytes are therefore FF followed by that character in UTF-8, and saving must return to FE 67.
    QTest::addRow("a character GB18030 has changed, after a stray byte")
        << QByteArray("GB18030") << QByteArray("\xff\n*Us11oN\r\xff\xfe\x67") << 19 << QByteArray("\xff") + QString(QChar(0x9FB7)).toUtf8()
        << QByteArray("\xff\xfe\x67");
}

// Saving what a file restored, and reading that back, gives the same file;
// the folder keeps its own bytes.
void TestRestoredChoices::writtenBytesReadBack()
{
    QFETCH(QByteArray, codeset);
    QFETCH(QByteArray, file);
    QFETCH(int, slot);
    QFETCH(QByteArray, folderBytes);
    QFETCH(QByteArray, storedBytes);
    ChoiceState state;
    const QByteArray written = writtenAfterReading(file, codeset, &state);
    // The slot must have been taken from the file; a name that was passed over would leave it out
    // of use, and the checks below would be about its built-in name.
    QVERIFY(state.inUse[static_cast<std::size_t>(slot)]);
    QCOMPARE(folderNameBytes(state.folderNames[static_cast<std::size_t>(slot)]), folderBytes);
    // The line ends on both sides make sure that the bytes form the whole value line and not a
    // part of a longer one. On failure the file is printed percent-encoded, since it may hold
    // bytes that cannot be shown.
    QVERIFY2(written.contains("\r\n" + storedBytes + "\r\n"), written.toPercentEncoding().constData());
    // A second reading and saving must not alter one byte, or a folder name could drift a little
    // further with each run.
    QCOMPARE(writtenAfterReading(written, codeset), written);
}

// This is a test program of its own with its own main function, so it cannot be linked together
// with another file that uses this macro.
QTEST_GUILESS_MAIN(TestRestoredChoices)
#include "test_restored_choices.moc"
