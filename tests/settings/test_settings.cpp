/*
 * Starts the whole clock window on zepa01.ini files of many shapes and checks what it restores,
 * what it says on stderr and what a save writes back. A test makes a WorkDir, which becomes the
 * current folder, puts bytes in it, then builds a Program and calls its start. Helpers turn the
 * window's controls and state into short strings, so that rows can hold expected text and two
 * windows can be compared; make works the other way and sets choices through the controls. The
 * current folder, the Qt message handler, the user rights and the file size limit belong to the
 * whole process, so the objects that change them are scoped to one test. Whatever expects a
 * message or changes rights has to be in place before the start or save it concerns.
 */
#include "app/frmZEPA.h"
#include "core/TableText.h"
#include "core/FolderName.h"
#include "languages/LanguageSlots.h"
#include "languages/frmLanSet.h"
#include "core/AlarmTime.h"
#include "core/IntervalTable.h"
#include "schedule/QuietHoursDialog.h"
#include "schedule/Scheduler.h"
#include "settings/SettingsFile.h"
#include "core/SettingsText.h"
#include "core/RestoredChoices.h"
#include "core/SystemCodePage.h"
#include "tests/support/FakeClock.h"
#include "tests/support/MessageBoxAnswerer.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/WorkDir.h"
#include "tests/settings/FileRights.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <climits>
#include <csignal>
#include <memory>
#include <string_view>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// A relative name, so the current folder decides which file the program and the tests mean. Tests
// that build the name by hand have to resolve it against the same WorkDir.
const QString kFile = QStringLiteral("zepa01.ini");
// What stderr is told when the file is no plain file, and when a save fails.
const QRegularExpression kNotPlainWarning(QStringLiteral("^zepa01.ini is not a plain file"));
// The end of the pattern asks for some reason after the dash but leaves its wording open, since it
// depends on how the save failed.
const QRegularExpression kNotSavedWarning(QStringLiteral("^The settings could not be saved to zepa01.ini - .+"));
// What stderr is told of a start that chooses no language.
const QRegularExpression kNoLanguageWarning(QStringLiteral("^no language is chosen \\((there is no zepa01.ini in|zepa01.ini in) .*"
                                                           "zepatone-start prepares a folder.*File > Language Set.*Language menu"));

// The warnings of the settings' category while it lives, then the previous
// handler back.
class SettingsWarnings final {
public:
    // Both pointers are set before the handler goes in, because handle tests s_texts alone and
    // then uses s_all as well.
    SettingsWarnings()
    {
        s_texts = &texts;
        s_all = &all;
        m_previous = qInstallMessageHandler(&SettingsWarnings::handle);
    }
    // The previous handler goes back first and the pointers are cleared after it, so handle is not
    // left installed with lists that are about to be destroyed.
    ~SettingsWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_texts = nullptr;
        s_all = nullptr;
    }
    // The static pointers aim at the members of one object. A copy's destructor would put the old
    // handler back and clear the pointers while the original still collects, and for the same
    // reason two collectors must not overlap.
    SettingsWarnings(const SettingsWarnings&) = delete;
    SettingsWarnings& operator=(const SettingsWarnings&) = delete;

    QStringList texts;
    QStringList all; // every warning, of any category (Qt's own too), as "category: text"

private:
    // Nothing is passed on to the previous handler. While a collector lives, QTest therefore sees
    // no messages, and QTest::ignoreMessage or failOnWarning would wait for them in vain; a test
    // uses either this class or those calls.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtWarningMsg || !s_texts)
            return;
        // A warning of the settings' category lands in both lists: its bare text in texts, and its
        // text with the category in front in all.
        if (context.category == QLatin1String("zepatone.settings"))
            s_texts->append(text);
        s_all->append(QStringLiteral("%1: %2").arg(QString::fromLatin1(context.category), text));
    }
    // Static because Qt takes a plain function as its message handler and hands it no object to
    // work on.
    static inline QStringList* s_texts = nullptr;
    static inline QStringList* s_all = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// Gives a null array when the file cannot be opened, which differs from the empty array of an
// empty file. The isNull check in startUpState relies on that: a fixture that was not found fails
// there instead of passing for an empty settings file.
QByteArray fixture(const QString& name)
{
    QFile file(qEnvironmentVariable("ZEPA_FIXTURES") + QStringLiteral("/settings/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One run of the program in the current working folder.
struct Program {
    Program() { window = std::make_unique<frmZEPA>(clock, device); }
    // Kept apart from the constructor because the settings file is read here. Between the two a
    // test can still announce the warnings it expects.
    void start() const { window->frmZEPA_Load(); }
    // Hands out a changeable window from a const Program, which works because the constness of a
    // unique_ptr does not extend to what it points at.
    [[nodiscard]] frmZEPA& w() const { return *window; }

    // Clear of every announced minute, so no tick speaks while a message box waits.
    FakeClock clock{QDateTime(QDate(2026, 3, 4), QTime(9, 31, 30))};
    RecordingDevice device;
    // Declared after the clock and the device it is made with, so it is destroyed before them.
    // Moving it up would let the window outlive both.
    std::unique_ptr<frmZEPA> window;
};

// The marked interval items, intInterval and the label.
QString intervalState(const frmZEPA& w)
{
    // All marked items are gathered, not just the first, so two marks at once show up as, say,
    // "15min+30min" and match no expected text.
    QStringList marked;
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
        if (w.intervalItems[i]->isChecked())
            marked << tableText(kIntervalItems[i].caption);
    // After the example file this reads "15min 15 [Time Interval  15min]": the mark, the stored
    // minutes and the label are compared in one go, so a label that lags behind the mark is
    // caught.
    return QStringLiteral("%1 %2 [%3]")
        .arg(marked.isEmpty() ? QStringLiteral("none") : marked.join(u'+'))
        .arg(w.scheduler().state().intInterval)
        .arg(w.lblTimeInterval->text());
}

// The slots in use with their captions, in slot order.
QString inUseItems(const frmZEPA& w)
{
    // For the example file the result is "0 [Programer]; 2 [English]; 9 [MyVoice]". With no slot
    // in use it is empty, which is what kPlainSlots stands for.
    QStringList items;
    for (const LanguageSlot& slot : kSlots)
        if (w.languages().isInUse(slot.index))
            items << QStringLiteral("%1 [%2]").arg(slot.index).arg(w.languages().folderName(slot.index));
    return items.join(QStringLiteral("; "));
}

// inUseItems, plus any slot out of use whose caption is not its built-in
// name or whose enabled and visible states differ.
QString slotsState(const frmZEPA& w)
{
    // Faults are collected apart and put behind " / ", so the result equals inUseItems exactly
    // when there are none. One expected string can then check the slots in use and those out of
    // use.
    QStringList odd;
    for (const LanguageSlot& slot : kSlots) {
        const QAction* item = w.languages().item(slot.index);
        // An item that is enabled but not visible, or the reverse, is reported as such first; the
        // name is compared just for items that are consistently out of use.
        if (item->isEnabled() != item->isVisible())
            odd << QStringLiteral("%1 half in use").arg(slot.index);
        else if (!item->isEnabled() && item->text() != tableText(slot.builtInName))
            odd << QStringLiteral("%1 hidden [%2]").arg(slot.index).arg(item->text());
    }
    const QString items = inUseItems(w);
    return odd.isEmpty() ? items : items + QStringLiteral(" / ") + odd.join(QStringLiteral("; "));
}

// The ticked dialog rows with their texts, as inUseItems lists the slots.
QString dialogRows(const frmZEPA& w)
{
    // A dialog that has not been made counts as one without ticks. startUpState compares this with
    // inUseItems, so it then passes only when no slot is in use.
    const frmLanSet* dialog = w.languages().existingDialog();
    if (!dialog)
        return {};
    QStringList rows;
    for (std::size_t i = 0; i < kSlotCount; ++i)
        if (dialog->chkLangSet[i]->isChecked())
            rows << QStringLiteral("%1 [%2]").arg(i).arg(dialog->txtLanFolder[i]->text());
    return rows.join(QStringLiteral("; "));
}

// The selected slot, strLangFolder and the lblLanguage caption.
QString languageState(const frmZEPA& w)
{
    // The marks are counted over the whole menu, and any number but one is added to the text. The
    // count does not tell which item holds the mark; selectedSlot supplies the number.
    int marks = 0;
    for (const QAction* item : w.languageItems)
        marks += item->isChecked() ? 1 : 0;
    // Folder and label go into one arg call, which fills both places in a single pass. In separate
    // calls a folder name containing something like %3 would be taken for a place still to be
    // filled.
    QString state = QStringLiteral("%1 [%2] [%3]")
                        .arg(w.languages().selectedSlot())
                        .arg(w.languages().strLangFolder, w.lblLanguage->text());
    if (marks != 1)
        state += QStringLiteral(" with %1 marks").arg(marks);
    return state;
}

// The AlarmON mark, the label's text and strAlarmTime.
QString alarmMarkAndLabel(const frmZEPA& w)
{
    const bool on = w.mnuAlarmOn->isChecked();
    QString state = QStringLiteral("%1 [%2] [%3]")
                        .arg(on ? QStringLiteral("on") : QStringLiteral("off"))
                        .arg(w.lblAlarmTime->text(), w.scheduler().state().strAlarmTime);
    // Label and mark have to agree: shown when on, hidden when off. isHidden is asked instead of
    // isVisible because the window itself is not shown in these tests, and isVisible would be
    // false for the label whatever its own setting.
    if (on == w.lblAlarmTime->isHidden())
        state += w.lblAlarmTime->isHidden() ? QStringLiteral(" label hidden") : QStringLiteral(" label shown");
    return state;
}

// alarmMarkAndLabel and the text of txtAlarmTime, which the alarm rings by.
QString alarmState(const frmZEPA& w)
{
    // Kept apart from alarmMarkAndLabel because the box may hold another spelling of the same
    // time: after an AlarmON pair alone the state is "on [alarm 08:00] [08:00] [8:00]".
    return alarmMarkAndLabel(w) + QStringLiteral(" [%1]").arg(w.txtAlarmTime->text());
}

// Reduces the box's text to the minute it means, so that "8:00" in one window equals "08:00" in
// the window started from its file. Text that is no time of day gives "none".
QString alarmMinute(const frmZEPA& w)
{
    const std::optional<QTime> time = parseAlarmTime(w.txtAlarmTime->text());
    return time ? formatAlarmTime(*time) : QStringLiteral("none");
}

// Every field of the choices, for a comparison that shows where two differ.
QString describe(const ChoiceState& state)
{
    // A slot in use carries a plus sign, as in "2+[English]", while one out of use reads
    // "3[German]". The folder name is listed either way, so a change to a hidden slot shows too.
    QStringList rows;
    for (std::size_t i = 0; i < kSlotCount; ++i)
        rows << QStringLiteral("%1%2[%3]").arg(i).arg(state.inUse[i] ? QStringLiteral("+") : QString(), state.folderNames[i]);
    // No marked interval reads "none", which keeps it apart from a marked Nothing item, whose
    // index is printed. The strings from the third place on are filled in one pass, so a percent
    // sign in a folder name does no harm.
    return QStringLiteral("interval %1; selected %2 [%3]; alarm %4 [%5]; slots %6; quiet %7; chime %8")
        .arg(state.markedInterval ? QString::number(*state.markedInterval) : QStringLiteral("none"))
        .arg(state.selectedSlot)
        .arg(state.languageFolder, state.alarmOn ? QStringLiteral("on") : QStringLiteral("off"), state.alarmTime,
             rows.join(u' '),
             state.quietHours ? QString::fromStdString(state.quietHours->text()) : QStringLiteral("off"),
             state.chimeOn ? QStringLiteral("on") : QStringLiteral("off"));
}

// What the reading step's model predicts for a file, as the window shows it.
QString predicted(const QByteArray& file)
{
    // Works from the bytes alone, with no window made, in the same character set as the locale.
    // The result can be compared directly with describe of a window's currentChoices.
    return describe(restoredChoices(settingPairsOf(file, localeCodeset())));
}

// The state that start-up holds when no file has been read.
const QString kPlainInterval = QStringLiteral("none -1 [Time Interval  1min]");
// Empty like the text of a window with no slot in use; QCOMPARE treats a null and an empty QString
// as equal.
const QString kPlainSlots;
// Slot 0 is the selected number even when nothing has chosen it; the empty folder tells this state
// from a real choice of slot 0, which reads "0 [Programer] [Programer]".
const QString kPlainLanguage = QStringLiteral("0 [] [language]");
// The box already offers 8:00 while no alarm time is in effect, hence the empty third part.
const QString kPlainAlarm = QStringLiteral("off [alarm] [] [8:00]");

// Choices made through the program's own controls.
struct Choices {
    int interval = -1; // index into kIntervalItems; none chosen when negative
    QMap<int, QString> folders; // slots put in use in the dialog
    int selected = -1;          // none chosen when negative
    QString alarmText;          // typed into the alarm frame, when not empty
    bool alarmOn = false;
    QString quietHours; // "22:00-07:00" taken in the Quiet Hours dialog, when not empty
    bool chimeOn = false;
};

// Meant for a freshly started window. The slots come first, so that a selection finds its slot in
// use under the typed name, and the alarm time comes before the AlarmON mark. A field left at its
// default leaves that part of the window alone.
void make(frmZEPA& w, const Choices& choices)
{
    if (!choices.folders.isEmpty()) {
        w.mnuLangSet->trigger();
        frmLanSet& rows = w.languages().dialog();
        // Each row is set, including those to be unticked, so the dialog ends with exactly the
        // slots in the map, whatever was ticked before.
        for (std::size_t i = 0; i < kSlotCount; ++i) {
            const int slot = static_cast<int>(i);
            rows.chkLangSet[i]->setChecked(choices.folders.contains(slot));
            if (choices.folders.contains(slot))
                rows.txtLanFolder[i]->setText(choices.folders.value(slot));
        }
        rows.cmdOK->click();
    }
    if (choices.selected >= 0) {
        // A slot out of use has a disabled item, which the menu cannot trigger.
        if (w.languages().isInUse(choices.selected))
            w.languageItems[static_cast<std::size_t>(choices.selected)]->trigger();
        else
            w.languages().selectSlot(choices.selected);
    }
    if (choices.interval >= 0)
        w.intervalItems[static_cast<std::size_t>(choices.interval)]->trigger();
    // The text goes in as typed, without a check here, so a row can also pass something that is no
    // time of day, such as "later".
    if (!choices.alarmText.isEmpty()) {
        w.mnuAlarmTime->trigger();
        w.txtAlarmTime->setText(choices.alarmText);
        w.cmdAlrmOK->click();
    }
    // A false flag does not switch the alarm off; it just skips the trigger and leaves the mark as
    // it stands.
    if (choices.alarmOn)
        w.mnuAlarmOn->trigger();
    // The quiet hours text is parsed first to get numbers for the boxes; a text that does not
    // parse skips the dialog.
    if (const std::optional<QuietHours> hours = QuietHours::parse(choices.quietHours.toStdString())) {
        w.quietHoursItem->trigger();
        QuietHoursDialog* dialog = w.scheduler().quietHoursDialog();
        dialog->quietHoursBox->setChecked(true);
        // from and to count minutes from midnight, and each box's index equals the number it
        // shows. For 13:05-14:55 from is 785, giving 785 / 60 = 13 and 785 % 60 = 5, and to is
        // 895, giving 14 and 55.
        dialog->fromHour->setCurrentIndex(hours->from() / 60);
        dialog->fromMinute->setCurrentIndex(hours->from() % 60);
        dialog->toHour->setCurrentIndex(hours->to() / 60);
        dialog->toMinute->setCurrentIndex(hours->to() % 60);
        dialog->okButton->click();
    }
    if (choices.chimeOn)
        w.chimeItem->trigger();
}

// Hidden and System are needed so that dot files, pipes and broken links are listed as well; a
// temporary file left behind by a save would otherwise go unnoticed. Entries come sorted by name,
// which lets tests compare against a fixed list.
QStringList folderEntries()
{
    return QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

} // namespace

// Lets QTest store a Choices in a data column and fetch it again. It has to stand outside any
// namespace and ahead of the first addColumn or QFETCH with the type.
Q_DECLARE_METATYPE(Choices)

class TestSettings : public QObject {
    Q_OBJECT

private slots:

    // QTest runs the tests in the order they are declared here. A slot ending in _data is not a
    // test itself but fills the rows for the one of the same name.
    void startUpState_data();
    void startUpState();
    void modelPredictsTheWindow();
    void startsPlainWithoutAReadableFile_data();
    void startsPlainWithoutAReadableFile();
    void startWithoutALanguageIsTold_data();
    void startWithoutALanguageIsTold();

    void utf16IsReadAsText_data();
    void utf16IsReadAsText();
    void fileNotUnderstoodIsToldAndKept_data();
    void fileNotUnderstoodIsToldAndKept();

    void languageNotUnderstoodIsToldByItsValue_data();
    void languageNotUnderstoodIsToldByItsValue();
    void folderNameWithANulByteIsShownEscaped();

    void writesTheExampleByteForByte();
    void roundTrip_data();
    void roundTrip();
    void foreignFolderNameKeptUnlessEdited();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void saveWhereNoNewFileCanBeMade_data();
    void saveWhereNoNewFileCanBeMade();
    void endSaveSettingEndsOnlyOnceSaved();
};

// Each row pairs the bytes of a file with the four texts that intervalState, slotsState,
// languageState and alarmState must then give. Parts the file does not touch are expected in their
// plain form, so a side effect on another choice fails the row too.
void TestSettings::startUpState_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("alarm");

    const QByteArray example = fixture(QStringLiteral("example.ini"));
    const QString exampleInterval = QStringLiteral("15min 15 [Time Interval  15min]");
    const QString exampleSlots = QStringLiteral("0 [Programer]; 2 [English]; 9 [MyVoice]");
    const QString exampleLanguage = QStringLiteral("2 [English] [English]");
    const QString exampleAlarm = QStringLiteral("on [alarm 07:30] [07:30] [07:30]");
    QTest::addRow("the example file restores every choice")
        << example << exampleInterval << exampleSlots << exampleLanguage << exampleAlarm;
    QTest::addRow("the example with lines ending in LF alone")
        << QByteArray(example).replace("\r\n", "\n") << exampleInterval << exampleSlots << exampleLanguage
        << exampleAlarm;
    QTest::addRow("the example with lines ending in CR alone")
        << QByteArray(example).replace("\r\n", "\r") << exampleInterval << exampleSlots << exampleLanguage
        << exampleAlarm;
    // The three bytes have to be dropped before lines are compared, as they stand directly in
    // front of the first key.
    QTest::addRow("the example after a UTF-8 byte order mark")
        << QByteArray("\xef\xbb\xbf") + example << exampleInterval << exampleSlots << exampleLanguage
        << exampleAlarm;
    // QByteArray("") is empty but not null, so the file is made with no bytes and the null check
    // in startUpState lets the row through.
    QTest::addRow("an empty file") << QByteArray("") << kPlainInterval << kPlainSlots << kPlainLanguage
                                   << kPlainAlarm;

    // The caption fills both places marked %1, so interval("5min", 5) gives "5min 5 [Time Interval
    // 5min]".
    const auto interval = [](const char* caption, int minutes) {
        return QStringLiteral("%1 %2 [Time Interval  %1]").arg(QLatin1String(caption)).arg(minutes);
    };
    // This key, *TimeInfo in the next row and the full *TimeInterval have just the letters *TimeIn
    // in common, and all three are taken as the interval key.
    QTest::addRow("the interval key cut short to *TimeIn")
        << QByteArray("*TimeIn\r\n5min\r\n") << interval("5min", 5) << kPlainSlots << kPlainLanguage << kPlainAlarm;
    QTest::addRow("*TimeInfo is the interval key")
        << QByteArray("*TimeInfo\r\n10min\r\n") << interval("10min", 10) << kPlainSlots << kPlainLanguage
        << kPlainAlarm;
    QTest::addRow("1hour stores 60") << QByteArray("*TimeInterval\r\n1hour\r\n") << interval("1hour", 60)
                                     << kPlainSlots << kPlainLanguage << kPlainAlarm;
    // The outcome differs from a file without the pair: an unknown value marks the Nothing item,
    // while without the pair no item is marked at all.
    QTest::addRow("an interval value in other case switches announcements off")
        << QByteArray("*TimeInterval\r\n1Hour\r\n") << interval("Nothing", -1) << kPlainSlots << kPlainLanguage
        << kPlainAlarm;
    QTest::addRow("an empty interval value switches announcements off")
        << QByteArray("*TimeInterval\r\n\r\n") << interval("Nothing", -1) << kPlainSlots << kPlainLanguage
        << kPlainAlarm;
    QTest::addRow("the later interval pair wins")
        << QByteArray("*TimeInterval\r\n2min\r\n*TimeInterval\r\n30min\r\n") << interval("30min", 30)
        << kPlainSlots << kPlainLanguage << kPlainAlarm;

    QTest::addRow("*ProgoN followed by blanks is slot 0's key")
        << QByteArray("*ProgoN   \r\nMy Prog\r\n") << kPlainInterval << QStringLiteral("0 [My Prog]")
        << kPlainLanguage << kPlainAlarm;
    // The unknown *Prog uses up the line *JapaoN as its value, so *EngloN is read as a key and
    // takes Mine. If the unknown line were skipped on its own, *JapaoN would get "*EngloN" as its
    // folder name.
    QTest::addRow("*Prog is no key and still takes the next line as its value")
        << QByteArray("*Prog\r\n*JapaoN\r\n*EngloN\r\nMine\r\n") << kPlainInterval << QStringLiteral("2 [Mine]")
        << kPlainLanguage << kPlainAlarm;
    // The unknown *progon leaves slot 0 out of use, yet the value "english" still makes a choice:
    // a language that names no slot falls back to slot 0 with its built-in name.
    QTest::addRow("keys are case-sensitive and so is the language value")
        << QByteArray("*progon\r\nLower\r\n*Language\r\nenglish\r\n") << kPlainInterval << kPlainSlots
        << QStringLiteral("0 [Programer] [Programer]") << kPlainAlarm;
    // Lines without a star in front are passed over one at a time and take no value with them, so
    // the pairs after them stay in step.
    QTest::addRow("blank and stray lines between pairs are skipped")
        << QByteArray("stray\r\n\r\n*TimeInterval\r\n30min\r\n   \r\n; a note\r\n*EngloN\r\nEng\r\n\r\n")
        << interval("30min", 30) << QStringLiteral("2 [Eng]") << kPlainLanguage << kPlainAlarm;
    // *TimeInterval takes "*EngloN" as its value, which is no interval, so Nothing is marked. Eng
    // is then a stray line, slot 2 stays out of use, and *Language still selects it under its
    // built-in name.
    QTest::addRow("a key line followed by a key line")
        << QByteArray("*TimeInterval\r\n*EngloN\r\nEng\r\n*Language\r\nEnglish\r\n") << interval("Nothing", -1)
        << kPlainSlots << QStringLiteral("2 [English] [English]") << kPlainAlarm;
    // The voice folder is copied from the slot when the *Language pair is reached. First is the
    // name at that moment; the later pair renames the slot to Second but leaves the copied folder
    // alone.
    QTest::addRow("a slot twice: the later name wins, the voice folder keeps the earlier")
        << QByteArray("*Us01oN\r\nFirst\r\n*Language\r\nUser01\r\n*Us01oN\r\nSecond\r\n") << kPlainInterval
        << QStringLiteral("9 [Second]") << QStringLiteral("9 [First] [First]") << kPlainAlarm;
    QTest::addRow("a language naming a slot not in use selects it hidden")
        << QByteArray("*ProgoN\r\nProgramer\r\n*Language\r\nGerman\r\n") << kPlainInterval
        << QStringLiteral("0 [Programer]") << QStringLiteral("3 [German] [German]") << kPlainAlarm;
    QTest::addRow("no language pair selects nothing")
        << QByteArray("*EngloN\r\nEnglish\r\n") << kPlainInterval << QStringLiteral("2 [English]") << kPlainLanguage
        << kPlainAlarm;
    // The same copying seen from the other side: User11 is slot 19, as User01 is slot 9, and its
    // own name Voix arrives after the selection has taken the built-in one.
    QTest::addRow("a language pair before its slot's pair takes the built-in name")
        << QByteArray("*Language\r\nUser11\r\n*Us11oN\r\nVoix\r\n") << kPlainInterval << QStringLiteral("19 [Voix]")
        << QStringLiteral("19 [User11] [User11]") << kPlainAlarm;
    QTest::addRow("folder names in other scripts")
        << QStringLiteral(u"*Us11oN\r\nStimme Ü 日本 😀\r\n").toUtf8() << kPlainInterval
        << QStringLiteral(u"19 [Stimme Ü 日本 😀]") << kPlainLanguage << kPlainAlarm;
    // keptByte gives the character that carries a byte which cannot be decoded. The byte stays
    // recoverable, which foreignFolderNameKeptUnlessEdited needs to get the same file back.
    QTest::addRow("bytes that are no UTF-8 are kept in the name")
        << QByteArray("*EngloN\r\nab\xff\r\n") << kPlainInterval
        << QStringLiteral("2 [ab") + keptByte('\xff') + QStringLiteral("]") << kPlainLanguage << kPlainAlarm;
    // The names run from F0 to F28, one for each slot, so two keys mixed up would put a wrong
    // number in some caption.
    QTest::addRow("all 29 slot keys")
        << [] {
               QByteArray file;
               for (const LanguageSlot& slot : kSlots)
                   file += QByteArray::fromStdString(slotKey(slot.index)) + "\r\nF" + QByteArray::number(slot.index) + "\r\n";
               return file;
           }()
        << kPlainInterval
        << [] {
               QStringList items;
               for (const LanguageSlot& slot : kSlots)
                   items << QStringLiteral("%1 [F%1]").arg(slot.index);
               return items.join(QStringLiteral("; "));
           }()
        << kPlainLanguage << kPlainAlarm;

    // The alarm time in effect is taken from the box when the mark goes on and is written as
    // 08:00, while the box keeps its own text 8:00.
    QTest::addRow("one AlarmON pair with on puts the mark on from the box's 8:00")
        << QByteArray("*AlrmoN\r\non\r\n") << kPlainInterval << kPlainSlots << kPlainLanguage
        << QStringLiteral("on [alarm 08:00] [08:00] [8:00]");
    // Each pair whose value is "on", in any mix of case, flips the mark, so the second undoes the
    // first. The time that the first one took from the box stays in effect.
    QTest::addRow("two AlarmON pairs leave the mark off")
        << QByteArray("*AlrmoN\r\noN\r\n*AlrmoN\r\nON\r\n") << kPlainInterval << kPlainSlots << kPlainLanguage
        << QStringLiteral("off [alarm 08:00] [08:00] [8:00]");
    // The third pair has a blank before oN and so does not count as on either: values are compared
    // with their blanks.
    QTest::addRow("AlarmON values oFF and OFF change nothing")
        << QByteArray("*AlrmoN\r\noFF\r\n*AlrmoN\r\nOFF\r\n*AlrmoN\r\n oN\r\n") << kPlainInterval << kPlainSlots
        << kPlainLanguage << kPlainAlarm;
    QTest::addRow("the alarm time 8:00 becomes 08:00")
        << QByteArray("*AlmTim\r\n8:00\r\n") << kPlainInterval << kPlainSlots << kPlainLanguage
        << QStringLiteral("off [alarm 08:00] [08:00] [08:00]");
    QTest::addRow("an alarm time before the AlarmON pair ends the same")
        << QByteArray("*AlmTim\r\n07:30\r\n*AlrmoN\r\noN\r\n") << kPlainInterval << kPlainSlots << kPlainLanguage
        << exampleAlarm;
    QTest::addRow("an empty alarm time leaves the alarm time in effect")
        << QByteArray("*AlrmoN\r\noN\r\n*AlmTim\r\n\r\n") << kPlainInterval << kPlainSlots << kPlainLanguage
        << QStringLiteral("on [alarm 08:00] [08:00] [8:00]");
    // Both bad values are passed over one by one, and 07:30 from the earlier pair remains.
    QTest::addRow("an alarm time that is no time of day leaves it too")
        << QByteArray("*AlmTim\r\n07:30\r\n*AlmTim\r\n25:00\r\n*AlmTim\r\nseven\r\n") << kPlainInterval
        << kPlainSlots << kPlainLanguage << QStringLiteral("off [alarm 07:30] [07:30] [07:30]");

    // Without a following line there is no value, and the slot stays out of use. That is not the
    // same as an empty value line, which puts the slot in use with an empty name, as roundTrip
    // shows.
    QTest::addRow("a key line that is the last line, with its line end")
        << QByteArray("*TimeInterval\r\n15min\r\n*EngloN\r\n") << interval("15min", 15) << kPlainSlots
        << kPlainLanguage << kPlainAlarm;
    QTest::addRow("a key line that is the last line, without a line end")
        << QByteArray("*TimeInterval\r\n15min\r\n*EngloN") << interval("15min", 15) << kPlainSlots
        << kPlainLanguage << kPlainAlarm;

    // PATH_MAX counts the closing NUL, so a name of PATH_MAX letters is one too long. The line is
    // still used up as the value, and the pair for slot 3 after it is read normally.
    QTest::addRow("a folder name longer than a path can be is passed over")
        << QByteArray("*EngloN\r\n") + QByteArray(PATH_MAX, 'a') + QByteArray("\r\n*GermoN\r\nGerman\r\n")
        << kPlainInterval << QStringLiteral("3 [German]") << kPlainLanguage << kPlainAlarm;
    QTest::addRow("a folder name with a part longer than a file name is passed over")
        << QByteArray("*EngloN\r\nvoices/") + QByteArray(NAME_MAX + 1, 'a') + QByteArray("\r\n") << kPlainInterval
        << kPlainSlots << kPlainLanguage << kPlainAlarm;
    // Full-length parts joined by slashes, up to the last length allowed. With the Linux values
    // 255 and 4096 that is 4096 / 256 - 1 = 15 parts of 256 bytes with their slash, and a last
    // part of 255: 3840 + 255 = 4095, one below PATH_MAX.
    const QByteArray longestPath = QByteArray(NAME_MAX, 'a').append('/').repeated(PATH_MAX / (NAME_MAX + 1) - 1)
                                   + QByteArray(NAME_MAX, 'a');
    QTest::addRow("a folder name as long as a path can be is kept")
        << QByteArray("*EngloN\r\n") + longestPath + QByteArray("\r\n") << kPlainInterval
        << QStringLiteral("2 [%1]").arg(QString::fromLatin1(longestPath)) << kPlainLanguage << kPlainAlarm;

    // Many megabytes: the pairs past the read bound are not read.
    const QByteArray filler = (QByteArray("; ") + QByteArray(1000, 'x') + "\r\n").repeated(8000);
    // A filler line has 2 + 1000 + 2 = 1004 bytes, and 8000 of them make 8,032,000. With the 21
    // bytes of the first pair the later pairs begin 8,032,021 bytes in, so the row relies on
    // kReadLimitBytes lying below that.
    QTest::addRow("pairs after eight megabytes are ignored")
        << QByteArray("*TimeInterval\r\n5min\r\n") + filler + QByteArray("*TimeInterval\r\n30min\r\n*EngloN\r\nEnglish\r\n")
        << interval("5min", 5) << kPlainSlots << kPlainLanguage << kPlainAlarm;
    // The bound falls inside the name of 8,388,608 letters, so the name is dropped and the *GermoN
    // pair behind it is not reached. The alarm time in front of it still counts.
    QTest::addRow("an eight-megabyte folder name is passed over")
        << QByteArray("*AlmTim\r\n6:15\r\n*EngloN\r\n") + QByteArray(8 << 20, 'a') + QByteArray("\r\n*GermoN\r\nGerman\r\n")
        << kPlainInterval << kPlainSlots << kPlainLanguage << QStringLiteral("off [alarm 06:15] [06:15] [06:15]");
    const QByteArray pairAtTheBound = QByteArray("*EngloN\r\nEnglish\r\n");
    // Places the bound inside the value. The run of x is kReadLimitBytes - 15 long; its line end
    // adds 2 and "*EngloN\r\n" adds 9, which leaves 4 bytes, "Engl". Taking a cut line would give
    // slot 2 the name Engl.
    const QByteArray upToTheBound = QByteArray(qsizetype(kReadLimitBytes) - 9 - 2 - 4, 'x') + "\r\n" + pairAtTheBound;
    QTest::addRow("a value line that the bound cuts is not taken")
        << upToTheBound + filler << kPlainInterval << kPlainSlots << kPlainLanguage << kPlainAlarm;
    // Here the run is shortened by its own line end and the 18 bytes of the pair, so the file has
    // exactly kReadLimitBytes bytes. At that size startUpState expects no warning about a larger
    // file.
    QTest::addRow("a file just within the bound is read whole")
        << QByteArray(qsizetype(kReadLimitBytes) - 2 - pairAtTheBound.size(), 'x') + "\r\n" + pairAtTheBound << kPlainInterval
        << QStringLiteral("2 [English]") << kPlainLanguage << kPlainAlarm;
}

// The WorkDir has to exist before the Program starts and outlive it; declaring it first gives
// both.
void TestSettings::startUpState()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, interval);
    QFETCH(QString, inUse);
    QFETCH(QString, language);
    QFETCH(QString, alarm);
    QVERIFY(!file.isNull());

    WorkDir dir;
    dir.writeFile(kFile, file);
    MessageBoxAnswerer answerer;
    Program program;
    // QTest fails a test when an announced message does not come, so the warning is announced just
    // for files above the bound, and before start, which gives it.
    if (std::size_t(file.size()) > kReadLimitBytes)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^zepa01.ini is larger than \\d+ bytes")));
    program.start();
    const frmZEPA& w = program.w();

    QCOMPARE(intervalState(w), interval);
    QCOMPARE(slotsState(w), inUse);
    // The dialog, if the start has made one, has to list the same slots and names as the menu.
    QCOMPARE(dialogRows(w), inUseItems(w));
    const frmLanSet* dialog = w.languages().existingDialog();
    // Reading the settings may build the Language Set dialog but must not open it.
    QVERIFY(!dialog || dialog->isHidden());
    QCOMPARE(languageState(w), language);
    QCOMPARE(alarmState(w), alarm);
    QVERIFY(answerer.seen.isEmpty());
    // Starting the clock leaves the settings file as it was, even when some of its lines were
    // passed over.
    QCOMPARE(dir.readFile(kFile), file);
    // Each row also serves as a check of the reading model, since the window's choices are
    // compared with predicted for the same bytes.
    QCOMPARE(describe(w.settings().currentChoices()), predicted(file));
}

// A comparison of two readings of the same file, one by the window and one by the model, with no
// expected text written down.
void TestSettings::modelPredictsTheWindow()
{
    // Files of pairs in any order and number, each key mostly with values it
    // takes, so that the order effects meet: a selection before and after
    // its slot's pair, AlarmON before and after an alarm time, a pair twice,
    // and values that are passed over.
    const QList<QPair<QByteArray, QList<QByteArray>>> keys{
        {"*TimeInterval", {"15min", "1hour", "Nothing", "bogus"}},
        {"*Language", {"English", "User01", "German", "Programer", "english"}},
        {"*AlrmoN", {"oN", "ON", "oFF"}},
        {"*AlmTim", {"7:30", "23:59", "25:00", ""}},
        {"*EngloN", {"Voice A", "Voice B", ""}},
        {"*Us01oN", {"Voice A", "Voice B"}},
        {"*ProgoN", {"Voice A"}},
        {"*GermoN", {"Voice B"}},
        {"*Prog", {"Voice A"}},
        {"*QuietHours", {"22:00-07:00", "13:05-14:55", "oFF", "22:00-22:00"}},
        {"*ChimeOn", {"oN", "oFF", "on", "yes"}},
        {"stray", {"line"}},
    };
    // A fixed seed gives the same 150 files on each run, so a failure can be repeated.
    QRandomGenerator random(20261220);
    for (int run = 0; run < 150; ++run) {
        QByteArray file;
        // The upper end is not included: a file has between 1 and 12 pairs.
        const int pairs = random.bounded(1, 13);
        for (int i = 0; i < pairs; ++i) {
            const auto& key = keys[random.bounded(keys.size())];
            // One value in eight is another key's.
            const auto& values = random.bounded(8) == 0 ? keys[random.bounded(keys.size())].second : key.second;
            file += key.first + "\r\n" + values[random.bounded(values.size())] + "\r\n";
        }

        // Made anew in each round, together with the window, so that nothing chosen in one round
        // can carry over to the next.
        WorkDir dir;
        dir.writeFile(kFile, file);
        MessageBoxAnswerer answerer;
        Program program;
        program.start();
        const QString window = describe(program.w().settings().currentChoices());
        const QString model = predicted(file);
        // The file goes into the message with its line ends shown as bars, because the two
        // descriptions alone would not tell which order of pairs made them differ.
        QVERIFY2(window == model, qPrintable(QStringLiteral("for the file \"%1\"\n   window: %2\n    model: %3")
                                                 .arg(QString::fromUtf8(file).replace(QStringLiteral("\r\n"), QStringLiteral(" | ")),
                                                      window, model)));
    }
}

// The column what names the thing to put in place of the file; the test body does the making,
// since most of these cannot be given as bytes.
void TestSettings::startsPlainWithoutAReadableFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("warning"); // what stderr is told besides that no language is chosen
    QTest::addRow("no file") << "none" << "";
    QTest::addRow("a folder named zepa01.ini") << "folder" << kNotPlainWarning.pattern();
    QTest::addRow("a named pipe named zepa01.ini") << "pipe" << kNotPlainWarning.pattern();
    // A link whose target is absent is told as "not a plain file", unlike a folder with no
    // zepa01.ini at all, which gets no such warning.
    QTest::addRow("a link to nowhere") << "dangling link" << kNotPlainWarning.pattern();
    QTest::addRow("a file without read permission") << "unreadable" << "^zepa01.ini cannot be read: .*[Pp]ermission";
}

void TestSettings::startsPlainWithoutAReadableFile()
{
    QFETCH(QString, what);
    QFETCH(QString, warning);
    WorkDir dir;
    // Declared after dir, so on an early return the rights come back first, then the folder mode,
    // and the folder is removed last.
    std::unique_ptr<FolderMode> reachable;
    std::unique_ptr<WithoutRootRights> unprivileged;
    const QByteArray path = QFile::encodeName(dir.filePath(kFile));
    if (what == QLatin1String("folder")) {
        dir.makeFolder(kFile);
    } else if (what == QLatin1String("pipe")) {
        // A normal open for reading blocks on a pipe that nobody writes to. The row therefore also
        // shows that the start does not hang on one.
        QCOMPARE(mkfifo(path.constData(), 0600), 0);
    } else if (what == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.ini")), dir.filePath(kFile)));
    } else if (what == QLatin1String("unreadable")) {
        dir.writeFile(kFile, fixture(QStringLiteral("example.ini")));
        QCOMPARE(chmod(path.constData(), 0), 0);
        // The folder has to stay open to a user without root rights; otherwise the folder would
        // refuse access, and not the file, whose mode is 0.
        reachable = std::make_unique<FolderMode>(dir.path(), 0755);
        unprivileged = std::make_unique<WithoutRootRights>();
        // Root can read a file of mode 0. If the probe still opens it, the rights could not be
        // given up and the expected warning cannot arise, so the row is skipped with the reason.
        if (QFile probe(kFile); probe.open(QIODevice::ReadOnly))
            QSKIP(qPrintable(unprivileged->whyNot()));
    }

    MessageBoxAnswerer answerer;
    Program program;
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    // Nothing read chooses a language, and that is said too.
    QTest::ignoreMessage(QtWarningMsg, kNoLanguageWarning);
    // The pattern matches any text, so a warning that was not announced above fails the row.
    // Announced messages are taken out before this applies.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    program.start();
    // Just the start needs the lowered rights; they are given back ahead of the checks.
    unprivileged.reset();
    const frmZEPA& w = program.w();
    QCOMPARE(intervalState(w), kPlainInterval);
    QCOMPARE(slotsState(w), kPlainSlots);
    QCOMPARE(languageState(w), kPlainLanguage);
    QCOMPARE(alarmState(w), kPlainAlarm);
    QVERIFY(answerer.seen.isEmpty());
}

// Covers both the ways to end up without a language and the files that do choose one, for which
// the warning must be absent.
void TestSettings::startWithoutALanguageIsTold_data()
{
    QTest::addColumn<QByteArray>("file"); // zepa01.ini; none when null
    QTest::addColumn<QString>("told");    // how the warning says why; empty: no warning
    // A null array means that no file is made, and an empty one that a file of no bytes is; the
    // two are told in different words.
    QTest::addRow("no file") << QByteArray() << "there is no zepa01.ini in ";
    QTest::addRow("an empty file") << QByteArray("") << "zepa01.ini in ";
    QTest::addRow("slots in use, no language")
        << QByteArray("*TimeInterval\r\n15min\r\n*EngloN\r\nEnglish\r\n*AlrmoN\r\noFF\r\n") << "zepa01.ini in ";
    QTest::addRow("a language chosen") << QByteArray("*EngloN\r\nEnglish\r\n*Language\r\nEnglish\r\n") << "";
    // Falling back to slot 0 counts as a choice, so this warning stays away.
    // languageNotUnderstoodIsToldByItsValue covers what is said instead.
    QTest::addRow("an unknown language: slot 0 is chosen") << QByteArray("*Language\r\nKlingon\r\n") << "";
}

// Said once, at start-up, with the folder; the window starts as it would
// without the warning.
void TestSettings::startWithoutALanguageIsTold()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, told);
    WorkDir dir;
    if (!file.isNull())
        dir.writeFile(kFile, file);
    dir.makeFolder(QStringLiteral("English"));
    const SettingsWarnings warnings;
    Program program;
    program.start();
    // Asking for the time twice gives the clock two more occasions to complain; the count below
    // must still be one.
    program.w().cmdNowTime->click();
    program.w().cmdNowTime->click();

    const QStringList said = warnings.texts.filter(QLatin1String("no language is chosen"));
    if (told.isEmpty()) {
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
        return;
    }
    QCOMPARE(said.size(), 1);
    QVERIFY2(kNoLanguageWarning.match(said.first()).hasMatch(), qPrintable(said.first()));
    const QString folder = QDir::currentPath();
    // The bracket takes one of two forms: "(there is no zepa01.ini in FOLDER)" or "(zepa01.ini in
    // FOLDER names none)". The folder must be the current one, spelled as Qt gives it.
    QVERIFY2(said.first().contains(QStringLiteral("(%1%2)").arg(told, folder))
                 || said.first().contains(QStringLiteral("(%1%2 names none)").arg(told, folder)),
             qPrintable(said.first()));
    QCOMPARE(program.w().lblLanguage->text(), QStringLiteral("language"));
    QVERIFY(program.w().languages().strLangFolder.isEmpty());
}

namespace {

// Writes the byte order mark and then each 16-bit unit of the text. A character beyond the first
// plane is two units in a QString, and each is written in the same byte order, as UTF-16 asks.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray bytes = littleEndian ? QByteArray("\xff\xfe") : QByteArray("\xfe\xff");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xff);
        // For the letter A, 0x0041, this appends 41 00 when little-endian and 00 41 when
        // big-endian.
        bytes.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return bytes;
}

// The state a window shows after starting in a folder with this file, and
// the file its Save then writes, with what was said of the settings.
struct SavedAfterStart {
    QString state;
    QByteArray written;
    QStringList warnings;
};

// Uses a folder and a window of its own for each call, so two results can be compared without one
// run having touched the other's file.
SavedAfterStart startAndSave(const QByteArray& file)
{
    SavedAfterStart result;
    WorkDir dir;
    dir.writeFile(kFile, file);
    MessageBoxAnswerer answerer;
    const SettingsWarnings warnings;
    Program program;
    program.start();
    result.state = describe(program.w().settings().currentChoices());
    if (program.w().settings().mnuSaveSet_Click())
        result.written = dir.readFile(kFile);
    // Copied while the collector is still alive, since its lists go away with it at the end of the
    // function.
    result.warnings = warnings.texts;
    return result;
}

} // namespace

void TestSettings::utf16IsReadAsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("littleEndian");

    // Decoded to text here because the test encodes it twice, in the locale's character set and in
    // UTF-16.
    const QString example = QString::fromUtf8(fixture(QStringLiteral("example.ini")));
    const QString beyondAscii = QStringLiteral(u"*TimeInterval\r\n5min\r\n*JapaoN\r\n日本語 Ü 😀\r\n*Language\r\nJapanese\r\n"
                                               u"*AlrmoN\r\noN\r\n*AlmTim\r\n06:45\r\n");
    QTest::addRow("the example, little-endian, as Windows editors write it") << example << true;
    QTest::addRow("the example, big-endian") << example << false;
    QTest::addRow("a folder name beyond ASCII and beyond the plane") << beyondAscii << true;
    QTest::addRow("LF line ends, big-endian") << QString(beyondAscii).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << false;
}

// UTF-16 with its byte order mark is read as the same text in the code
// page; a Save writes it back in the code page, as any file.
void TestSettings::utf16IsReadAsText()
{
    QFETCH(QString, text);
    QFETCH(bool, littleEndian);
    // value() needs a result, so the locale's character set has to be able to hold every character
    // of the row, the Japanese letters and the emoji included.
    const SavedAfterStart asCodePage = startAndSave(encodeInCodePage(text, localeCodeset()).value());
    const SavedAfterStart asUtf16 = startAndSave(utf16(text, littleEndian));
    QVERIFY2(!asCodePage.state.startsWith(QStringLiteral("none -1")), qPrintable(asCodePage.state));
    QCOMPARE(asUtf16.state, asCodePage.state);
    QCOMPARE(asUtf16.written, asCodePage.written);
    QVERIFY2(asUtf16.warnings.filter(QStringLiteral("not understood")).isEmpty(), qPrintable(asUtf16.warnings.join(u'\n')));
}

// A file counts as understood as soon as one of its keys is known, whatever the value. An empty
// file counts as well, while one with nothing but blank lines does not.
void TestSettings::fileNotUnderstoodIsToldAndKept_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("understood");

    // The length is given because the bytes contain NULs, at which a plain C string would end. The
    // first two bytes are also the UTF-16 little-endian mark, so this file tests that the longer
    // mark is not read as text.
    QTest::addRow("UTF-32 with its byte order mark")
        << QByteArray("\xff\xfe\x00\x00*\x00\x00\x00L\x00\x00\x00\r\x00\x00\x00\n\x00\x00\x00", 20) << false;
    QTest::addRow("the bytes of a picture") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16) << false;
    // No line here starts with a star, so there is no key to recognise.
    QTest::addRow("settings of another program") << QByteArray("[Clock]\r\nLanguage=English\r\nInterval=15\r\n") << false;
    QTest::addRow("keys of no choice") << QByteArray("*Volume\r\n80\r\n*Colour\r\nred\r\n") << false;
    QTest::addRow("blank lines") << QByteArray("\r\n\r\n") << false;
    QTest::addRow("an empty file") << QByteArray("") << true;
    QTest::addRow("one pair understood among others") << QByteArray("*Volume\r\n80\r\n*AlmTim\r\n6:30\r\n") << true;
    QTest::addRow("a known key with a value of no choice") << QByteArray("*TimeInterval\r\nsometimes\r\n") << true;
}

// Said at the start; the first Save keeps the file beside the new one, and
// later Saves leave that copy alone.
void TestSettings::fileNotUnderstoodIsToldAndKept()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, understood);
    WorkDir dir;
    dir.writeFile(kFile, file);
    MessageBoxAnswerer answerer;
    const SettingsWarnings warnings;
    Program program;
    program.start();

    const QStringList told = warnings.texts.filter(QStringLiteral("was not understood"));
    if (understood) {
        QVERIFY2(told.isEmpty(), qPrintable(told.join(u'\n')));
    } else {
        // Folder and character set are escaped because they can contain characters with a meaning
        // in a pattern, such as a dot. Either encoding is accepted, as the rows differ in how they
        // are read.
        const QString pattern = QStringLiteral("^zepa01.ini in %1 was not understood: none of its lines is a setting of this "
                                               "clock \\(it was read as (the character set %2|UTF-16)\\).*defaults.*first Save keeps "
                                               "the file beside the new one as zepa01.ini.old$")
                                    .arg(QRegularExpression::escape(QDir::currentPath()),
                                         QRegularExpression::escape(QString::fromLatin1(codePageEncoding(localeCodeset()))));
        QCOMPARE(told.size(), 2); // and the start without a language says why
        QVERIFY2(QRegularExpression(pattern).match(told.first()).hasMatch(), qPrintable(told.first()));
        QVERIFY2(told.last().startsWith(QStringLiteral("no language is chosen (zepa01.ini in %1 was not understood)")
                                            .arg(QDir::currentPath())),
                 qPrintable(told.last()));
    }

    QVERIFY(program.w().settings().mnuSaveSet_Click());
    const QByteArray written = dir.readFile(kFile);
    QVERIFY(written.startsWith("*TimeInterval\r\n"));
    // The copy appears just for a file that was not understood. One with at least one known key is
    // replaced without it.
    QCOMPARE(QFileInfo::exists(QStringLiteral("zepa01.ini.old")), !understood);
    if (understood) {
        QCOMPARE(folderEntries(), QStringList{kFile});
        QVERIFY(answerer.seen.isEmpty());
        return;
    }
    // The copy holds the original bytes, not the text the program made of them.
    QCOMPARE(dir.readFile(QStringLiteral("zepa01.ini.old")), file);
    QCOMPARE(folderEntries(), (QStringList{kFile, QStringLiteral("zepa01.ini.old")}));

    // The next Save keeps nothing more: the copy stays as it is, or gone.
    dir.writeFile(QStringLiteral("zepa01.ini.old"), "the user's own edit");
    QVERIFY(program.w().settings().mnuSaveSet_Click());
    QCOMPARE(dir.readFile(QStringLiteral("zepa01.ini.old")), QByteArray("the user's own edit"));
    QVERIFY(QFile::remove(QStringLiteral("zepa01.ini.old")));
    QVERIFY(program.w().settings().mnuSaveSet_Click());
    QCOMPARE(folderEntries(), QStringList{kFile});
    // Three saves with unchanged choices in between have to give the same bytes.
    QCOMPARE(dir.readFile(kFile), written);
    QVERIFY(answerer.seen.isEmpty());
}

void TestSettings::languageNotUnderstoodIsToldByItsValue_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("told"); // the settings' warning, after "zepa01.ini in FOLDER "; empty: none
    QTest::addColumn<QString>("missing"); // the voice folder told missing; empty: none

    // Nine names and User01 to User20 make up the 29 slots, in slot order. The warning lists them
    // all, so a change to the slots' built-in names has to be followed here.
    const QString known = QStringLiteral("Programer, Japanese, English, German, Korean, Chinese, French, Spanish, Italian, "
                                         "User01 to User20");
    const QString instead = QStringLiteral("; the first slot, Programer, is chosen instead: choose a language in the "
                                           "Language menu and save the settings");
    QTest::addRow("a language of no slot")
        << QByteArray("*Language\r\nKlingon\r\n")
        << QStringLiteral("names the language \"Klingon\", which is none of the clock's (%1)").arg(known) + instead << "";
    // The value line is there but empty, which is worded differently from a name that is unknown.
    QTest::addRow("an empty value")
        << QByteArray("*EngloN\r\nEnglish\r\n*Language\r\n\r\n")
        << QStringLiteral("names no language (the line after *Language is empty)") + instead << "";
    QTest::addRow("a name in other letters")
        << QByteArray("*Language\r\nenglish\r\n")
        << QStringLiteral("names the language \"english\", which is none of the clock's (%1)").arg(known) + instead << "";
    // A control character is shown as its byte in hexadecimal, so it cannot disturb the line on
    // stderr.
    QTest::addRow("a tab in it, shown by its byte")
        << QByteArray("*Language\r\nEng\tlish\r\n")
        << QStringLiteral("names the language \"Eng\\x09lish\", which is none of the clock's (%1)").arg(known) + instead << "";
    QTest::addRow("a language of a slot, its folder missing") << QByteArray("*Language\r\nGerman\r\n") << "" << "German";
    QTest::addRow("Programer named: its folder is told missing") << QByteArray("*Language\r\nProgramer\r\n") << "" << "Programer";
    // Each *Language pair is judged when it is reached: the first is reported, and the second
    // still selects German. Both warnings are expected, since the folder German does not exist
    // either.
    QTest::addRow("a value not understood, then a language")
        << QByteArray("*Language\r\nKlingon\r\n*Language\r\nGerman\r\n")
        << QStringLiteral("names the language \"Klingon\", which is none of the clock's (%1)").arg(known) + instead << "German";
}

// What was not understood is said, not that a pack for the first slot is
// missing; the first slot is chosen as before.
void TestSettings::languageNotUnderstoodIsToldByItsValue()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, told);
    QFETCH(QString, missing);
    WorkDir dir;
    dir.writeFile(kFile, file);
    const SettingsWarnings warnings;
    Program program;
    program.start();

    // Built in the order the warnings come: first what was wrong with the value, then the missing
    // voice folder. The comparison is with the full list, so an additional warning of any category
    // fails the row.
    QStringList expected;
    if (!told.isEmpty())
        expected << QStringLiteral("zepatone.settings: zepa01.ini in %1 %2").arg(QDir::currentPath(), told);
    if (!missing.isEmpty())
        expected << QStringLiteral("zepatone.languages: the voice folder \"%1\" does not exist in %2, so the clock will be "
                                   "silent; make it with: zepatone-voice make --order %3 %1")
                        .arg(missing, QDir::currentPath(), missing == QLatin1String("German") ? "english" : "japanese");
    QCOMPARE(warnings.all, expected);
    // German is slot 3; every other row ends on slot 0, whether by name or by falling back to it.
    QCOMPARE(program.w().languages().selectedSlot(), missing == QLatin1String("German") ? 3 : 0);
}

// A NUL byte in a folder name: the warning shows it escaped, whole, and
// nothing else is said of it, by the clock or by Qt.
void TestSettings::folderNameWithANulByteIsShownEscaped()
{
    WorkDir dir;
    // The length keeps the part after the NUL: 9 + 10 + 2 bytes for the first pair and 11 + 8 for
    // the second make 40. The escape \0 ends before the b, which is no octal digit.
    dir.writeFile(kFile, QByteArray("*GermoN\r\nvoices/a\0b\r\n*Language\r\nGerman\r\n", 40));
    const SettingsWarnings warnings;
    Program program;
    program.start();

    QCOMPARE(warnings.all,
             QStringList{QStringLiteral("zepatone.languages: the voice folder \"voices/a\\x00b\" cannot exist: a folder name "
                                        "cannot hold a NUL byte, so the clock will be silent; give the language another "
                                        "folder name in File > Language Set")});
    // Just the warning is escaped. The voice folder itself keeps the NUL and the letter after it.
    QCOMPARE(program.w().languages().strLangFolder, QStringLiteral("voices/a") + QChar(u'\0') + QStringLiteral("b"));
}

// Makes the choices of the example file by hand, starting from no file, and expects a save to give
// exactly the fixture. A change to the order or spelling of the written pairs shows here first.
void TestSettings::writesTheExampleByteForByte()
{
    WorkDir dir;
    MessageBoxAnswerer answerer;
    Program program;
    program.start();
    Choices example;
    example.interval = static_cast<int>(intervalIndex("mnu15Min").value());
    example.folders = {{0, QStringLiteral("Programer")}, {2, QStringLiteral("English")}, {9, QStringLiteral("MyVoice")}};
    example.selected = 2;
    // Typed without the leading zero; the file has to hold 07:30 all the same.
    example.alarmText = QStringLiteral("7:30");
    example.alarmOn = true;
    make(program.w(), example);

    // Taken before the save and compared after it: saving must not change a choice or a caption.
    const QString before = intervalState(program.w()) + slotsState(program.w()) + languageState(program.w())
                           + alarmState(program.w());
    QVERIFY(program.w().settings().mnuSaveSet_Click());
    QCOMPARE(dir.readFile(kFile), fixture(QStringLiteral("example.ini")));
    QCOMPARE(intervalState(program.w()) + slotsState(program.w()) + languageState(program.w())
                 + alarmState(program.w()),
             before);
    // A single entry means that the save has cleared away any temporary file.
    QCOMPARE(folderEntries(), QStringList{kFile});
    QVERIFY(answerer.seen.isEmpty());
}

// Each row is a set of choices for make. The expected outcome is not written down, since roundTrip
// derives it from the first window.
void TestSettings::roundTrip_data()
{
    QTest::addColumn<Choices>("choices");

    for (std::size_t i = 0; i < kIntervalItems.size(); ++i) {
        Choices c;
        c.interval = static_cast<int>(i);
        c.folders = {{2, QStringLiteral("English")}};
        c.selected = 2;
        // addRow formats its name as printf does, so the caption's characters have to end in a
        // NUL; a view of part of a longer string would print too much.
        QTest::addRow("the interval %s", kIntervalItems[i].caption.data()) << c;
    }
    QTest::addRow("no interval item marked, no slot in use, nothing chosen") << Choices{};

    Choices all;
    all.interval = static_cast<int>(intervalIndex("mnu5Min").value());
    for (const LanguageSlot& slot : kSlots)
        all.folders.insert(slot.index, QStringLiteral("Voice %1").arg(slot.index));
    all.selected = 28;
    QTest::addRow("all 29 slots in use, the last selected") << all;

    // Names have to survive with their blanks untouched. Slot 1 has a single blank and slot 4
    // nothing at all, and both must come back in use.
    Choices blanks;
    blanks.folders = {{0, QStringLiteral("  My Voice  ")}, {1, QStringLiteral(" ")}, {4, QString()},
                      {9, QStringLiteral("a  b")}};
    blanks.selected = 0;
    QTest::addRow("names with blanks before, inside and after, and an empty name") << blanks;

    Choices scripts;
    scripts.folders = {{5, QStringLiteral(u"Ünïcödé")}, {13, QStringLiteral(u"日本語の声")},
                       {19, QStringLiteral(u"Голос")}, {28, QStringLiteral(u"😀 voice")}};
    scripts.selected = 13;
    QTest::addRow("names with letters beyond ASCII") << scripts;

    // Mixes bytes that cannot be decoded with a proper letter in one name, so each part has to be
    // written back in its own way.
    Choices foreign;
    foreign.folders = {{2, QStringLiteral("Fran") + keptByte('\xe7') + QStringLiteral("ais")},
                       {9, QString(keptByte('\xff')) + keptByte('\xfe') + QStringLiteral(u"日")}};
    foreign.selected = 9;
    QTest::addRow("names with bytes that are no UTF-8") << foreign;

    // A key takes the next line whatever it looks like, so a folder called *Language must come
    // back as a name and not select a language.
    Choices keyLike;
    keyLike.folders = {{2, QStringLiteral("*EngloN")}, {3, QStringLiteral("*Language")}};
    keyLike.selected = 3;
    QTest::addRow("names that look like keys") << keyLike;

    // make cannot use the disabled menu item for this one and calls selectSlot directly. The file
    // then names a language whose slot has no pair.
    Choices hidden;
    hidden.folders = {{0, QStringLiteral("Programer")}};
    hidden.selected = 6;
    QTest::addRow("a slot out of use selected") << hidden;

    Choices onTyped;
    onTyped.alarmText = QStringLiteral("6:05");
    onTyped.alarmOn = true;
    QTest::addRow("AlarmON on with a typed alarm time") << onTyped;

    Choices onFirst;
    onFirst.alarmOn = true;
    QTest::addRow("AlarmON on with the box's first time") << onFirst;

    Choices offTyped;
    offTyped.alarmText = QStringLiteral("23:59");
    QTest::addRow("AlarmON off with a typed alarm time") << offTyped;

    Choices quiet;
    quiet.folders = {{2, QStringLiteral("English")}};
    quiet.selected = 2;
    quiet.quietHours = QStringLiteral("22:00-07:00");
    QTest::addRow("quiet hours through the night") << quiet;

    Choices quietAndChime = quiet;
    quietAndChime.quietHours = QStringLiteral("13:05-14:55");
    quietAndChime.chimeOn = true;
    quietAndChime.alarmOn = true;
    QTest::addRow("quiet hours in the day and the chime") << quietAndChime;

    Choices chime;
    chime.chimeOn = true;
    QTest::addRow("the chime alone") << chime;

    // The text is refused without a message box, as the test checks at its end, and both windows
    // have to agree on the minute that is left.
    Choices refused;
    refused.alarmText = QStringLiteral("later");
    QTest::addRow("an alarm time that is no time of day typed") << refused;
}

// Makes choices in one window, saves, starts a second window from the file and compares the two,
// then saves again from the second.
void TestSettings::roundTrip()
{
    QFETCH(Choices, choices);
    WorkDir dir;
    MessageBoxAnswerer answerer;

    Program first;
    first.start();
    make(first.w(), choices);
    QVERIFY(first.w().settings().mnuSaveSet_Click());
    // A saved file has four pairs at least, for interval, language, AlarmON and alarm time, which
    // makes 8 lines, and two more for each slot in use. One slot with quiet hours and the chime
    // gives 8 + 2 + 2 + 2 = 14.
    const QByteArray written = dir.readFile(kFile);
    // The quiet hours and the chime add a pair each only while on.
    QCOMPARE(written.count("\r\n"), 8 + 2 * choices.folders.size() + (choices.quietHours.isEmpty() ? 0 : 2)
                                        + (choices.chimeOn ? 2 : 0));
    // Equal counts mean that no line ends in a lone LF.
    QCOMPARE(written.count('\n'), written.count("\r\n"));

    Program second;
    second.start();
    // A window with no interval marked saves Nothing, so the second window has that item marked
    // where the first had none. This is a place where the two rightly differ.
    const QString expectedInterval =
        choices.interval < 0 ? QStringLiteral("Nothing -1 [Time Interval  Nothing]") : intervalState(first.w());
    QCOMPARE(intervalState(second.w()), expectedInterval);
    // slotsState on the second window against inUseItems of the first also rules out hidden slots
    // of the second that were left with a changed name.
    QCOMPARE(slotsState(second.w()), inUseItems(first.w()));
    // With no selection ever made the file still names slot 0, whose
    // selection then takes its caption as the voice folder.
    const QString expectedLanguage = choices.selected < 0
        ? QStringLiteral("0 [%1] [%1]").arg(first.w().languages().folderName(0))
        : languageState(first.w());
    QCOMPARE(languageState(second.w()), expectedLanguage);
    // Mark, label and alarm time must match to the letter; the box is compared by its minute in
    // the next line, because the first window may still show 8:00 where the second has 08:00.
    QCOMPARE(alarmMarkAndLabel(second.w()), alarmMarkAndLabel(first.w()));
    QCOMPARE(alarmMinute(second.w()), alarmMinute(first.w()));
    const std::optional<QuietHours>& quiet = second.w().scheduler().state().quietHours;
    QCOMPARE(quiet ? QString::fromStdString(quiet->text()) : QString(), choices.quietHours);
    QCOMPARE(second.w().quietHoursItem->text(), first.w().quietHoursItem->text());
    QCOMPARE(second.w().scheduler().state().chimeOn, choices.chimeOn);
    QCOMPARE(second.w().chimeItem->isChecked(), choices.chimeOn);

    // Reading and writing again must settle: the second file has the same bytes as the first, also
    // where the first window had nothing chosen.
    QVERIFY(second.w().settings().mnuSaveSet_Click());
    QCOMPARE(dir.readFile(kFile), written);
    QCOMPARE(folderEntries(), QStringList{kFile});
    QVERIFY(answerer.seen.isEmpty());
}

// Changes bytes in two folder names to ones that are no UTF-8, saves without editing, and then
// edits one of the two.
void TestSettings::foreignFolderNameKeptUnlessEdited()
{
    WorkDir dir;
    const QByteArray example = fixture(QStringLiteral("example.ini"));
    // If the fixture lost this line, the replacement below would find nothing and the test would
    // pass without any foreign byte for slot 9.
    QVERIFY(example.contains("\r\nMyVoice\r\n"));
    // The second replacement includes the start of the next key, because English also stands in
    // the file as the value of *Language, which has to stay readable. Each hexadecimal escape is
    // followed by a letter that is no hex digit, or by the end, so none runs on.
    const QByteArray foreign = QByteArray(example).replace("MyVoice", "M\xfdVo\xeds\xe9").replace("English\r\n*Us01", "Engl\xe9sh\r\n*Us01");
    dir.writeFile(kFile, foreign);
    MessageBoxAnswerer answerer;

    Program program;
    program.start();
    QVERIFY(program.w().settings().mnuSaveSet_Click());
    QCOMPARE(dir.readFile(kFile), foreign);

    // The row the user writes anew is saved as typed; the other keeps its bytes.
    program.w().mnuLangSet->trigger();
    frmLanSet& rows = program.w().languages().dialog();
    rows.txtLanFolder[9]->setText(QStringLiteral("MyVoice"));
    rows.cmdOK->click();
    QVERIFY(program.w().settings().mnuSaveSet_Click());
    // Slot 9 is back to its plain name, while slot 2, which was not touched in the dialog, still
    // has its foreign byte.
    QCOMPARE(dir.readFile(kFile), QByteArray(example).replace("English\r\n*Us01", "Engl\xe9sh\r\n*Us01"));
    QVERIFY(answerer.seen.isEmpty());
}

void TestSettings::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("what");
    QTest::addRow("a folder named zepa01.ini") << "folder";
    QTest::addRow("a read-only folder and a read-only file") << "read-only";
    QTest::addRow("a disk that fills up while writing") << "full";
    QTest::addRow("a folder name holding a line break") << "line break";
}

// Provokes a failing save in several ways and expects the same outcome each time: false returned,
// one warning box, one line on stderr, and the folder as it was before.
void TestSettings::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, what);
    WorkDir dir;
    const QByteArray old = fixture(QStringLiteral("example.ini"));
    if (what == QLatin1String("folder"))
        dir.makeFolder(kFile);
    else
        dir.writeFile(kFile, old);

    MessageBoxAnswerer answerer;
    Program program;
    if (what == QLatin1String("folder"))
        QTest::ignoreMessage(QtWarningMsg, kNotPlainWarning);
    program.start();
    Choices change;
    // The choices have to differ from the old file; otherwise a save that went through by mistake
    // could leave the same bytes.
    change.interval = static_cast<int>(intervalIndex("mnu30Min").value());
    // The format has one line for a value, so a name with a line break would push the following
    // pairs out of step. The save has to refuse it.
    change.folders = {{2, what == QLatin1String("line break") ? QStringLiteral("Eng\nlish") : QStringLiteral("Eng")},
                      {20, QStringLiteral("A name long enough to take the file past the limit")}};
    make(program.w(), change);

    // Declared in the order they take effect, so an early return undoes them backwards: the size
    // limit, then the rights, then the folder mode.
    std::unique_ptr<FolderMode> readOnly;
    std::unique_ptr<WithoutRootRights> unprivileged;
    std::unique_ptr<FileSizeLimit> limit;
    if (what == QLatin1String("read-only")) {
        QCOMPARE(chmod(QFile::encodeName(dir.filePath(kFile)).constData(), 0444), 0);
        readOnly = std::make_unique<FolderMode>(dir.path(), 0555);
        unprivileged = std::make_unique<WithoutRootRights>();
        // Root can write into a read-only folder. If the probe file can be made, the rights were
        // not given up; it is removed and the row skipped.
        if (QFile probe(dir.filePath(QStringLiteral("probe"))); probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP(qPrintable(unprivileged->whyNot()));
        }
    } else if (what == QLatin1String("full")) {
        // The interval pair takes 22 bytes and the long folder name 50, so the new file cannot fit
        // into 64.
        limit = std::make_unique<FileSizeLimit>(64);
        QVERIFY(limit->active());
    }

    QTest::ignoreMessage(QtWarningMsg, kNotSavedWarning);
    const bool saved = program.w().settings().mnuSaveSet_Click();
    // Rights and size limit hold for the whole process, so they are lifted before anything is
    // checked or reported.
    limit.reset();
    unprivileged.reset();
    readOnly.reset();

    QVERIFY(!saved);
    QCOMPARE(answerer.seen.size(), 1);
    const MessageBoxAnswerer::Seen& box = answerer.seen.first();
    QCOMPARE(box.title, QStringLiteral("ZEPA103"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttonCount, 1);
    // The text is two lines: a fixed sentence and then the reason. The reason varies with the row,
    // so it is just required not to be blank.
    const QStringList lines = box.text.split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("The settings could not be saved to zepa01.ini."));
    QVERIFY2(!lines[1].trimmed().isEmpty(), "the message says why");

    // Neither a half-written file nor a temporary one may stay behind after the failure.
    QCOMPARE(folderEntries(), QStringList{kFile});
    if (what == QLatin1String("folder"))
        QVERIFY(QFileInfo(kFile).isDir());
    else
        QCOMPARE(dir.readFile(kFile), old);
}

// Here the file can be written but its folder cannot take a new one, so the save has to go into
// the existing file. The last row lets that fail half way.
void TestSettings::saveWhereNoNewFileCanBeMade_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("saved");
    QTest::addRow("the file is rewritten in place") << "longer" << true;
    QTest::addRow("a shorter file leaves nothing of the longer one behind") << "shorter" << true;
    QTest::addRow("a link is rewritten at its target") << "link" << true;
    QTest::addRow("a disk that fills up gets the previous bytes back") << "full" << false;
}

void TestSettings::saveWhereNoNewFileCanBeMade()
{
    QFETCH(QString, what);
    QFETCH(bool, saved);
    WorkDir dir;
    // The file zepa01.ini names, in a folder no new file can be made in.
    const QString locked = what == QLatin1String("link") ? QStringLiteral("locked") : QString();
    // For the link row the folder itself stays writable, and the link points into a second folder
    // that will be locked. The save has to judge the folder of the target, not that of the link.
    if (!locked.isEmpty()) {
        dir.makeFolder(locked);
        QVERIFY(QFile::link(QStringLiteral("locked/zepa01.ini"), kFile));
    }
    const QString target = locked.isEmpty() ? kFile : locked + QStringLiteral("/zepa01.ini");
    QByteArray old = fixture(QStringLiteral("example.ini"));
    // Adds 8 lines of 504 bytes, 4032 in all. They start with a semicolon, so reading passes over
    // them, and the new file is sure to be the shorter one.
    if (what == QLatin1String("shorter"))
        old += (QByteArray("; ") + QByteArray(500, 'n') + "\r\n").repeated(8);
    dir.writeFile(target, old);
    // Writable by everyone, so that the file can still be opened for writing once the root rights
    // are gone.
    QCOMPARE(chmod(QFile::encodeName(dir.filePath(target)).constData(), 0666), 0);

    MessageBoxAnswerer answerer;
    Program program;
    program.start();
    Choices change;
    change.interval = static_cast<int>(intervalIndex("mnu30Min").value());
    change.folders = {{2, QStringLiteral("Eng")}, {20, QStringLiteral("A name long enough to take the file past the limit")}};
    make(program.w(), change);

    // Made where new files can be made, as the file should come out.
    QByteArray expected;
    {
        // This folder is the current one until the end of the block, so the save goes there and
        // leaves the file under test alone. The expected bytes thus come from the same window and
        // choices.
        WorkDir elsewhere;
        QVERIFY(program.w().settings().mnuSaveSet_Click());
        expected = elsewhere.readFile(kFile);
    }
    // Checks that the row tests what it says: the new file is longer than the old in each case but
    // "shorter".
    QCOMPARE(expected.size() > old.size(), what != QLatin1String("shorter"));

    // Mode 0555 lets files be opened but not made. With a link the outer folder stays at 0755 and
    // the inner one gets 0555.
    auto outer = std::make_unique<FolderMode>(dir.path(), locked.isEmpty() ? 0555 : 0755);
    auto inner = locked.isEmpty() ? nullptr : std::make_unique<FolderMode>(dir.filePath(locked), 0555);
    auto unprivileged = std::make_unique<WithoutRootRights>();
    if (QFile probe(dir.filePath(target + QStringLiteral(".probe"))); probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP(qPrintable(unprivileged->whyNot()));
    }
    std::unique_ptr<FileSizeLimit> limit;
    if (!saved) {
        // The limit lies above the old size, so the previous bytes can be written back in full,
        // and below the new size, so the new ones cannot be completed.
        limit = std::make_unique<FileSizeLimit>(rlim_t(old.size() + 16));
        QVERIFY(limit->active());
        QTest::ignoreMessage(QtWarningMsg, kNotSavedWarning);
    }

    const bool done = program.w().settings().mnuSaveSet_Click();
    limit.reset();
    unprivileged.reset();
    inner.reset();
    outer.reset();

    QCOMPARE(done, saved);
    QCOMPARE(answerer.seen.size(), saved ? 0 : 1);
    // After the failure the file has to hold the old bytes again, although it was being
    // overwritten in place.
    QCOMPARE(dir.readFile(target), saved ? expected : old);
    // Replacing the link by a plain file would give the right contents too; this tells the two
    // apart.
    if (!locked.isEmpty())
        QVERIFY(QFileInfo(kFile).isSymLink());
    // Looks in the folder that holds the real file, where a backup or temporary file would have
    // been left.
    QCOMPARE(QDir(dir.filePath(locked.isEmpty() ? QStringLiteral(".") : locked)).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{kFile});
}

// The same menu item is used twice: first with a folder in the way of the file, so the save fails
// and the clock must go on, then with the way clear.
void TestSettings::endSaveSettingEndsOnlyOnceSaved()
{
    WorkDir dir;
    dir.makeFolder(kFile);
    MessageBoxAnswerer answerer;
    Program program;
    program.start();
    frmZEPA& w = program.w();
    // Shown because the test asks isVisible, which would be false for a window that was not shown.
    w.show();

    w.mnuEndSaveSet->trigger();
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(w.isVisible());
    // A failed save must leave the clock running, not just its window open, so both timers are
    // checked.
    QVERIFY(w.Timer1->isActive());
    QVERIFY(w.Timer2->isActive());

    QVERIFY(QDir::current().rmdir(kFile));
    w.mnuEndSaveSet->trigger();
    // Still the one box from the first attempt: the save that works opens none.
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.Timer2->isActive());
    // No slot was put in use and neither quiet hours nor chime are on, which leaves the four basic
    // pairs.
    QCOMPARE(dir.readFile(kFile).count("\r\n"), 8);
}

// Supplies main, with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestSettings)
#include "test_settings.moc"
