/*
 * Plays user stories against the language slots and their dialog, and checks the dialog's looks,
 * keyboard use, accessible names and warnings. Fixture stands in for the main window. The stories
 * are rows of text steps: runStep turns a step into a call or a click, and runScenario plays a row
 * and compares the items, the label, the dialog and the message boxes with what a Scenario
 * expects. Positions are given in twips and converted at the dialog's own resolution before
 * comparing. CapturedWarnings, near the end, collects log messages for the test on missing voice
 * folders.
 */
#include "core/TableText.h"
#include "ui/WindowMetrics.h"
#include "languages/LanguageSlots.h"
#include "languages/frmLanSet.h"
#include "tests/support/MessageBoxAnswerer.h"
#include "tests/support/WorkDir.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(ReadingOrder)

namespace {

// The main window's part in a small form: the 29 slot items as the window
// creates them, the language label, and the slots working on them.
struct Fixture {
    // The order of the members counts. The label and the items are created as children of this
    // window, and `languages` is given all of them, so it is declared last and destroyed first.
    std::unique_ptr<QWidget> mainWindow = std::make_unique<QWidget>();
    QLabel* lblLanguage = new QLabel(QStringLiteral("language"), mainWindow.get());
    std::array<QAction*, kSlotCount> items = makeItems(mainWindow.get());
    std::unique_ptr<LanguageSlots> languages = std::make_unique<LanguageSlots>(items, lblLanguage, mainWindow.get());

    static std::array<QAction*, kSlotCount> makeItems(QWidget* owner)
    {
        std::array<QAction*, kSlotCount> made{};
        for (const LanguageSlot& slot : kSlots) {
            auto* item = new QAction(tableText(slot.builtInName), owner);
            item->setObjectName(tableText(slot.menuItem));
            item->setCheckable(true);
            item->setChecked(slot.index == 0);
            made[static_cast<std::size_t>(slot.index)] = item;
        }
        return made;
    }

    // Null until a dialog has been built and again after a close through the frame. It does not
    // build one, unlike languages->dialog().
    [[nodiscard]] frmLanSet* dialog() const { return languages->existingDialog(); }
};

// Indices in the order of kSlots. Some scenarios compare this list with ticks counted upwards from
// 0, so kSlots has to be in ascending order.
QList<int> allSlots()
{
    QList<int> all;
    for (const LanguageSlot& slot : kSlots)
        all << slot.index;
    return all;
}

// Records the buttons of every message box as it is shown, before anyone
// answers it.
class ShownBoxes final : public QObject {
public:
    ShownBoxes() { qApp->installEventFilter(this); }
    ~ShownBoxes() override { qApp->removeEventFilter(this); }
    // One entry for each Show event of a message box, in order; runScenario compares their number
    // with the expected messages.
    QList<QMessageBox::StandardButtons> buttons;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Read while the box is being shown, because it may be gone once it has been answered.
        if (event->type() == QEvent::Show)
            if (auto* box = qobject_cast<QMessageBox*>(watched))
                buttons << box->standardButtons();
        return false;
    }
};

// Absent: no dialog object exists, either not built yet or thrown away by a frame close. Hidden:
// the object is still there and keeps its rows, as after O.K., Cancel or Close.
enum class DialogState { Absent, Hidden, Visible };

// One user story over the slots and the dialog, and the state it must end in.
// Steps: "hideall", "restore i NAME" (what the settings reader does for a
// saved slot), "open", "tick i", "untick i", "type i TEXT", "ok", "cancel",
// "close" (the dialog's menu), "frame" (the window frame's close command),
// "choose i" (the slot's menu handler), "rename i TEXT" (the item's caption).
struct Scenario {
    QStringList steps{};
    // Compared as a whole and in order, so an empty list means that no slot is in use.
    QList<int> inUse = allSlots();
    QMap<int, QString> captions{};
    int selected = 0;
    QString folder{};
    QString label = QStringLiteral("language");
    std::optional<ReadingOrder> order{};
    DialogState dialog = DialogState::Absent;
    // Unset means the ticks are not compared; an empty list would demand that no row is ticked.
    std::optional<QList<int>> ticked{};
    QMap<int, QString> rowTexts{};
    // How many different dialog objects the steps brought forth. Reopening a hidden one adds
    // nothing; opening after a frame close does.
    int built = 0;
    // The exact texts, in order. Left empty, it demands that no message box appeared.
    QStringList messages{};
};

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TestLanguages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void selection_data();
    void selection() { runScenario(); }
    void readingOrder_data();
    void readingOrder();
    void missingVoiceFolderIsReportedOnce_data();
    void missingVoiceFolderIsReportedOnce();

    void dialogScenarios_data();
    void dialogScenarios() { runScenario(); }
    void newDialogHoldsStartValues();
    void windowFrame();
    void layout_data();
    void layout();
    void headings_data();
    void headings();
    void tableIsDrawnThreePixelsWide();
    void tabOrderStartsWithTheButtons();
    void enterAndEscInARowPressNoButton();
    void dialogGoesWithTheMainWindow();
    void dialogDoesNotKeepTheProgramRunning();
    void everyControlHasAnAccessibleName();
    void closeFromTheKeyboard_data();
    void closeFromTheKeyboard();

private:
    static void addScenario(const char* name, const Scenario& scenario);
    static void runStep(Fixture& f, const QString& step);
    static void runScenario();
};

void TestLanguages::initTestCase()
{
    registerJapaneseFontSubstitutes();
}

// The name goes through "%s" because addRow reads its first argument as a format; a percent sign
// in a name would otherwise be taken for a place to fill.
void TestLanguages::addScenario(const char* name, const Scenario& scenario)
{
    QTest::addRow("%s", name) << scenario;
}

// Reads one step as verb, slot number and text and carries it out. A failing QVERIFY leaves only
// this function, so runScenario asks afterwards whether the step failed.
void TestLanguages::runStep(Fixture& f, const QString& step)
{
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    // Steps without a number, such as "open", give 0, which their branches do not use.
    const int slot = step.section(QLatin1Char(' '), 1, 1).toInt();
    // Everything after the second blank, blanks included.
    const int textStart = step.indexOf(QLatin1Char(' '), step.indexOf(QLatin1Char(' ')) + 1);
    // With two blanks after the number, the second one is kept as the start of the text. "rename
    // 12" has no second blank at all, so its text is empty.
    const QString text = textStart < 0 ? QString() : step.mid(textStart + 1);
    const auto index = static_cast<std::size_t>(slot);
    LanguageSlots& languages = *f.languages;

    if (verb == QLatin1String("hideall")) {
        languages.HideAllLanguages();
    } else if (verb == QLatin1String("restore")) {
        languages.restoreSlot(slot, text);
    } else if (verb == QLatin1String("open")) {
        languages.mnuLangSet_Click();
    } else if (verb == QLatin1String("tick") || verb == QLatin1String("untick")) {
        // The rows exist only in a dialog, so an "open" must come before; without it the step
        // fails here instead of using a null pointer.
        QVERIFY(f.dialog());
        f.dialog()->chkLangSet[index]->setChecked(verb == QLatin1String("tick"));
    } else if (verb == QLatin1String("type")) {
        QVERIFY(f.dialog());
        f.dialog()->txtLanFolder[index]->setText(text);
    } else if (verb == QLatin1String("ok")) {
        QVERIFY(f.dialog());
        // click() runs the button's handler before it returns, and a message box raised there has
        // to be answered meanwhile by the answerer in runScenario.
        f.dialog()->cmdOK->click();
    } else if (verb == QLatin1String("cancel")) {
        QVERIFY(f.dialog());
        f.dialog()->cmdCancel->click();
    } else if (verb == QLatin1String("close")) {
        QVERIFY(f.dialog());
        f.dialog()->mnuClose->trigger();
    } else if (verb == QLatin1String("frame")) {
        // Turns null by itself when the dialog is deleted, which the last check of this branch
        // relies on.
        QPointer<frmLanSet> closing = f.dialog();
        QVERIFY(closing && closing->isVisible() && closing->windowHandle());
        // Goes through the window handle, the way a close command from the window system arrives,
        // instead of through one of the dialog's own controls.
        closing->windowHandle()->close();
        // The slots must have let go of the dialog at once, even though the object may still await
        // deletion.
        QVERIFY(!f.dialog());
        // deleteLater() takes effect in an event loop, and none runs here, so the pending
        // deletions are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closing.isNull());
    } else if (verb == QLatin1String("choose")) {
        languages.selectSlot(slot);
    } else if (verb == QLatin1String("rename")) {
        languages.setFolderName(slot, text);
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
    }
}

void TestLanguages::runScenario()
{
    QFETCH(Scenario, scenario);
    Fixture f;
    // Both watchers must exist before the first step, since a message box blocks the step that
    // raises it.
    MessageBoxAnswerer answerer;
    ShownBoxes shown;
    int built = 0;
    // A QPointer, because it becomes null when a dialog is deleted. A plain pointer could take a
    // new dialog at the same address for the old one.
    QPointer<frmLanSet> lastSeen;
    for (const QString& step : std::as_const(scenario.steps)) {
        runStep(f, step);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("at step: ") + step));
        // Looked at after each step: "open", "frame", "open" counts 1, then finds no dialog, then
        // counts 2.
        if (f.dialog() && f.dialog() != lastSeen) {
            ++built;
            lastSeen = f.dialog();
        }
    }
    const LanguageSlots& languages = *f.languages;

    QList<int> inUse;
    int marks = 0;
    for (const LanguageSlot& slot : kSlots) {
        const QAction* item = f.items[static_cast<std::size_t>(slot.index)];
        QCOMPARE(item->isEnabled(), item->isVisible());
        if (item->isVisible())
            inUse << slot.index;
        QCOMPARE(languages.isInUse(slot.index), item->isVisible());
        // Marks are counted on hidden items too, since taking a slot out of use does not take its
        // mark.
        marks += item->isChecked() ? 1 : 0;
    }
    QCOMPARE(inUse, scenario.inUse);
    for (auto it = scenario.captions.cbegin(); it != scenario.captions.cend(); ++it)
        QCOMPARE(f.items[static_cast<std::size_t>(it.key())]->text(), it.value());

    // One mark in every end state, even when the slot that carries it is hidden.
    QCOMPARE(marks, 1);
    QCOMPARE(languages.selectedSlot(), scenario.selected);
    QVERIFY(f.items[static_cast<std::size_t>(scenario.selected)]->isChecked());
    QCOMPARE(languages.strLangFolder, scenario.folder);
    QCOMPARE(languages.voiceFolder(), scenario.folder);
    QCOMPARE(f.lblLanguage->text(), scenario.label);
    if (scenario.order)
        QCOMPARE(languages.readingOrder(), *scenario.order);

    // Two truth values are compared, so this fails for a missing dialog as well as for an
    // unexpected one.
    QCOMPARE(f.dialog() == nullptr, scenario.dialog == DialogState::Absent);
    if (f.dialog()) {
        QCOMPARE(f.dialog()->isVisible(), scenario.dialog == DialogState::Visible);
        if (scenario.ticked) {
            QList<int> ticked;
            for (std::size_t i = 0; i < kSlotCount; ++i)
                if (f.dialog()->chkLangSet[i]->isChecked())
                    ticked << static_cast<int>(i);
            QCOMPARE(ticked, *scenario.ticked);
        }
        for (auto it = scenario.rowTexts.cbegin(); it != scenario.rowTexts.cend(); ++it)
            QCOMPARE(f.dialog()->txtLanFolder[static_cast<std::size_t>(it.key())]->text(), it.value());
    }
    QCOMPARE(built, scenario.built);

    QStringList texts;
    for (const MessageBoxAnswerer::Seen& seen : std::as_const(answerer.seen)) {
        texts << seen.text;
        QCOMPARE(seen.title, QStringLiteral("ZEPA103"));
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
    }
    QCOMPARE(texts, scenario.messages);
    // Counted from Show events, apart from the answerer's list, so a box shown twice would be
    // noticed.
    QCOMPARE(shown.buttons.size(), scenario.messages.size());
    for (const QMessageBox::StandardButtons buttons : std::as_const(shown.buttons))
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

// No row here opens the dialog, and the fields left at their defaults say so: no dialog, none
// built, no messages. Designated initialisers must follow the order of Scenario's fields.
void TestLanguages::selection_data()
{
    QTest::addColumn<Scenario>("scenario");
    addScenario("slot 0 carries the mark before any choice", {});
    addScenario("choosing English marks it alone and copies its caption",
                {.steps = {"choose 2"}, .selected = 2, .folder = "English", .label = "English"});
    addScenario("choosing the last user slot copies its built-in name",
                {.steps = {"choose 28"}, .selected = 28, .folder = "User20", .label = "User20"});
    addScenario("the last of several choices carries the mark",
                {.steps = {"choose 2", "choose 28", "choose 4"}, .selected = 4, .folder = "Korean", .label = "Korean"});
    addScenario("choosing slot 0 again after another slot",
                {.steps = {"choose 7", "choose 0"}, .selected = 0, .folder = "Programer", .label = "Programer"});
    // The folder and label are copies taken at the choice, so the later caption does not reach
    // them.
    addScenario("a new caption alone leaves the voice folder and the label",
                {.steps = {"choose 2", "rename 2 Other"},
                 .captions = {{2, "Other"}}, .selected = 2, .folder = "English", .label = "English"});
    addScenario("choosing the selected slot again copies its new caption",
                {.steps = {"choose 2", "rename 2 English (UK)", "choose 2"},
                 .selected = 2, .folder = "English (UK)", .label = "English (UK)"});
    addScenario("choosing a slot with an empty caption empties the voice folder and the label",
                {.steps = {"choose 3", "rename 12", "choose 12"}, .selected = 12, .folder = "", .label = ""});
    // The choice does not bring the slot back: item 5 gets the mark but stays hidden, so inUse is
    // empty.
    addScenario("a slot out of use can be chosen and gives its built-in name",
                {.steps = {"hideall", "choose 5"}, .inUse = {}, .selected = 5, .folder = "Chinese", .label = "Chinese",
                 .order = ReadingOrder::English});
    addScenario("taking every slot out of use leaves the mark, captions, voice folder and label",
                {.steps = {"rename 3 Deutsch", "choose 3", "hideall"},
                 .inUse = {}, .captions = {{3, "Deutsch"}, {0, "Programer"}}, .selected = 3, .folder = "Deutsch", .label = "Deutsch"});
    addScenario("after taking every slot out of use slot 0 stays selected",
                {.steps = {"hideall"}, .inUse = {}, .selected = 0, .order = ReadingOrder::Japanese});
}

// The user slots are sampled at the ends of their columns: 9 and 18 for the Japanese order, 19 and
// 28 for the English one. Below slot 9 both orders occur.
void TestLanguages::readingOrder_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<ReadingOrder>("expected");
    QTest::addRow("Programer reads in the Japanese order") << 0 << ReadingOrder::Japanese;
    QTest::addRow("German reads in the English order") << 3 << ReadingOrder::English;
    QTest::addRow("Korean reads in the Japanese order") << 4 << ReadingOrder::Japanese;
    QTest::addRow("Chinese reads in the English order") << 5 << ReadingOrder::English;
    QTest::addRow("User01 opens the Japanese-order column") << 9 << ReadingOrder::Japanese;
    QTest::addRow("User10 ends the Japanese-order column") << 18 << ReadingOrder::Japanese;
    QTest::addRow("User11 opens the English-order column") << 19 << ReadingOrder::English;
    QTest::addRow("User20 ends the English-order column") << 28 << ReadingOrder::English;
    // -1 names no slot; it tells readingOrder to take the mark off every item.
    QTest::addRow("no marked slot reads in the Japanese order") << -1 << ReadingOrder::Japanese;
}

void TestLanguages::readingOrder()
{
    QFETCH(int, slot);
    QFETCH(ReadingOrder, expected);
    Fixture f;
    // Start from the other order, so that a result that ignores the mark shows.
    f.languages->selectSlot(expected == ReadingOrder::Japanese ? 2 : 1);
    // Slot 2 reads in the English order and slot 1 in the Japanese one, so whichever was chosen
    // above differs from the expected answer until the next step.
    if (slot >= 0) {
        f.languages->selectSlot(slot);
    } else {
        for (QAction* item : f.items)
            item->setChecked(false);
        QCOMPARE(f.languages->selectedSlot(), -1);
    }
    QCOMPARE(f.languages->readingOrder(), expected);
}

void TestLanguages::dialogScenarios_data()
{
    QTest::addColumn<Scenario>("scenario");
    // The warning O.K. gives when no row is ticked.
    const QString noLanguage = QStringLiteral(u"選ばれている言語がありません");

    addScenario("opening fills every row from slots that are all in use",
                {.steps = {"open"}, .dialog = DialogState::Visible, .ticked = allSlots(),
                 .rowTexts = {{0, "Programer"}, {9, "User01"}, {28, "User20"}}, .built = 1});
    // Row 2 takes "Eng" from its item. Rows 0 and 9 belong to unused slots and show their start
    // texts; for row 9 that is empty, although its item is called User01.
    addScenario("rows of slots out of use keep their start texts when opened",
                {.steps = {"hideall", "restore 2 Eng", "open"}, .inUse = {2}, .dialog = DialogState::Visible,
                 .ticked = QList<int>{2}, .rowTexts = {{0, "Programer"}, {2, "Eng"}, {9, ""}}, .built = 1});
    // Row 9 starts empty, so ticking it alone gives an item without a caption. The slot can still
    // be chosen and has its own reading order.
    addScenario("a ticked row with an empty text becomes a visible item with an empty caption",
                {.steps = {"hideall", "restore 0 Programer", "open", "tick 9", "ok", "choose 9"},
                 .inUse = {0, 9}, .captions = {{9, ""}}, .selected = 9, .folder = "", .label = "",
                 .order = ReadingOrder::Japanese, .dialog = DialogState::Hidden, .built = 1});
    // The order follows the slot and not the name: both are called "Programer", slot 0 reads in
    // the Japanese order and slot 2 in the English one.
    addScenario("two rows with one text give two items that keep their own reading orders",
                {.steps = {"hideall", "restore 0 Programer", "open", "tick 2", "type 2 Programer", "ok", "choose 2"},
                 .inUse = {0, 2}, .captions = {{0, "Programer"}, {2, "Programer"}}, .selected = 2,
                 .folder = "Programer", .label = "Programer", .order = ReadingOrder::English,
                 .dialog = DialogState::Hidden, .built = 1});
    addScenario("renaming the selected slot keeps the old voice folder and label",
                {.steps = {"hideall", "restore 2 English", "choose 2", "open", "type 2 British", "ok"},
                 .inUse = {2}, .captions = {{2, "British"}}, .selected = 2, .folder = "English", .label = "English",
                 .dialog = DialogState::Hidden, .built = 1});
    addScenario("choosing the renamed slot again takes its new name",
                {.steps = {"hideall", "restore 2 English", "choose 2", "open", "type 2 British", "ok", "choose 2"},
                 .inUse = {2}, .captions = {{2, "British"}}, .selected = 2, .folder = "British", .label = "British",
                 .dialog = DialogState::Hidden, .built = 1});
    // The unticked slot keeps its mark, and so the story ends with slot 5 selected while only slot
    // 0 is in use.
    addScenario("unticking the selected slot hides it and leaves its mark, folder and order",
                {.steps = {"hideall", "restore 0 Programer", "restore 5 Chinese", "choose 5", "open", "untick 5", "ok"},
                 .inUse = {0}, .captions = {{5, "Chinese"}}, .selected = 5, .folder = "Chinese", .label = "Chinese",
                 .order = ReadingOrder::English, .dialog = DialogState::Hidden, .ticked = QList<int>{0}, .built = 1});
    // O.K. finds no tick, warns and ticks row 0 itself. Slot 0 comes back with "Fallback" as its
    // caption, yet the mark stays on the hidden slot 3.
    addScenario("O.K. with every row unticked warns and leaves slot 0 alone in use under row 0's text",
                {.steps = {"hideall", "restore 0 Programer", "restore 3 German", "choose 3", "open", "untick 0",
                           "untick 3", "type 0 Fallback", "ok"},
                 .inUse = {0}, .captions = {{0, "Fallback"}, {3, "German"}}, .selected = 3, .folder = "German",
                 .label = "German", .dialog = DialogState::Hidden, .ticked = QList<int>{0}, .built = 1,
                 .messages = {noLanguage}});
    // The second "open" refills the rows of slots in use: "Lost" gives way to "English" in row 2.
    // Row 4 loses its tick but keeps "Koreanish", and row 9 keeps "Kept". The items have seen none
    // of this, since O.K. was not pressed.
    addScenario("opening while visible refills in place and keeps only texts of unused rows",
                {.steps = {"hideall", "restore 0 Programer", "restore 2 English", "open", "untick 2", "type 2 Lost",
                           "tick 4", "type 4 Koreanish", "type 9 Kept", "open"},
                 .inUse = {0, 2}, .captions = {{2, "English"}, {4, "Korean"}, {9, "User01"}},
                 .dialog = DialogState::Visible, .ticked = QList<int>{0, 2},
                 .rowTexts = {{2, "English"}, {4, "Koreanish"}, {9, "Kept"}}, .built = 1});
    addScenario("Cancel applies nothing and leaves the edits in the rows",
                {.steps = {"hideall", "restore 0 Programer", "open", "untick 0", "tick 5", "type 0 Typed",
                           "type 20 Mine", "cancel"},
                 .inUse = {0}, .captions = {{0, "Programer"}, {5, "Chinese"}, {20, "User12"}},
                 .dialog = DialogState::Hidden, .ticked = QList<int>{5}, .rowTexts = {{0, "Typed"}, {20, "Mine"}},
                 .built = 1});
    // On reopening, row 0 belongs to a slot in use and is set back to "Programer" with its tick;
    // row 5 loses its tick; row 20 is unused and keeps "Mine".
    addScenario("after Cancel the next opening shows the items but keeps texts typed in unused rows",
                {.steps = {"hideall", "restore 0 Programer", "open", "untick 0", "tick 5", "type 0 Typed",
                           "type 20 Mine", "cancel", "open"},
                 .inUse = {0}, .dialog = DialogState::Visible, .ticked = QList<int>{0},
                 .rowTexts = {{0, "Programer"}, {5, "Chinese"}, {20, "Mine"}}, .built = 1});
    addScenario("Close in the dialog's menu hides it like Cancel",
                {.steps = {"hideall", "restore 0 Programer", "open", "tick 7", "type 7 Espanol", "close"},
                 .inUse = {0}, .captions = {{7, "Spanish"}}, .dialog = DialogState::Hidden,
                 .ticked = QList<int>{0, 7}, .rowTexts = {{7, "Espanol"}}, .built = 1});
    addScenario("closing through the frame applies nothing and throws the rows away",
                {.steps = {"hideall", "restore 0 Programer", "open", "tick 4", "type 3 Deutsch", "frame"},
                 .inUse = {0}, .captions = {{3, "German"}, {4, "Korean"}}, .built = 1});
    // The second dialog is a new object, hence two built. Row 0 comes from its item, while rows 3
    // and 10 show start texts and nothing of what was typed.
    addScenario("opening after a frame close shows start texts in unused rows and item state in used ones",
                {.steps = {"hideall", "restore 0 MyProg", "open", "type 0 Typed", "type 3 Deutsch", "type 10 Mine",
                           "frame", "open"},
                 .inUse = {0}, .dialog = DialogState::Visible, .ticked = QList<int>{0},
                 .rowTexts = {{0, "MyProg"}, {3, "German"}, {10, ""}}, .built = 2});
    // Captions are written for unticked rows as well. Slots 9 and 28 lose User01 and User20 that
    // way, because their rows start empty.
    addScenario("O.K. gives hidden items the texts of their unticked rows",
                {.steps = {"hideall", "restore 0 Programer", "open", "type 6 Francais", "ok"},
                 .inUse = {0}, .captions = {{6, "Francais"}, {3, "German"}, {9, ""}, {28, ""}},
                 .dialog = DialogState::Hidden, .built = 1});
    // The second "open" leaves row 6 alone because slot 6 is unused, so "Francais" is still there
    // to be ticked.
    addScenario("a hidden item renamed through its unticked row shows under that name once ticked",
                {.steps = {"hideall", "restore 0 Programer", "open", "type 6 Francais", "ok", "open", "tick 6", "ok"},
                 .inUse = {0, 6}, .captions = {{6, "Francais"}}, .dialog = DialogState::Hidden, .built = 1});
    // Two blanks follow the 2: the first ends the number, the second is part of the text.
    addScenario("texts are applied as typed, blanks and path characters included",
                {.steps = {"open", "type 2  ../en gb\\ ", "ok"},
                 .captions = {{2, " ../en gb\\ "}}, .dialog = DialogState::Hidden, .built = 1});
    addScenario("a choice in the menu while the dialog is visible leaves the rows alone",
                {.steps = {"hideall", "restore 0 Programer", "restore 2 English", "open", "type 2 Edited", "untick 0",
                           "choose 2"},
                 .inUse = {0, 2}, .selected = 2, .folder = "English", .label = "English",
                 .dialog = DialogState::Visible, .ticked = QList<int>{2}, .rowTexts = {{2, "Edited"}}, .built = 1});
    // Cancel dropped "K" for the item but not for the row, and "hideall" then works on the items
    // alone, so all ticks remain.
    addScenario("taking every slot out of use leaves the rows",
                {.steps = {"open", "type 4 K", "cancel", "hideall"},
                 .inUse = {}, .captions = {{4, "Korean"}}, .dialog = DialogState::Hidden, .ticked = allSlots(),
                 .rowTexts = {{4, "K"}}, .built = 1});
}

void TestLanguages::newDialogHoldsStartValues()
{
    Fixture f;
    // Builds the dialog on the first call, without showing it, and hands out the same object on
    // the next.
    frmLanSet& dialog = f.languages->dialog();
    QCOMPARE(&f.languages->dialog(), &dialog);
    QVERIFY(!dialog.isVisible());
    for (const LanguageSlot& slot : kSlots) {
        const auto i = static_cast<std::size_t>(slot.index);
        QCOMPARE(dialog.chkLangSet[i]->objectName(), QStringLiteral("chkLangSet_%1").arg(slot.index));
        QCOMPARE(dialog.txtLanFolder[i]->objectName(), QStringLiteral("txtLanFolder_%1").arg(slot.index));
        QCOMPARE(dialog.chkLangSet[i]->text(), tableText(slot.shortName));
        QVERIFY(!dialog.chkLangSet[i]->isChecked());
        // The start text and not the item's caption: the rows are filled from the items when the
        // dialog is opened.
        QCOMPARE(dialog.txtLanFolder[i]->text(), tableText(slot.startText));
        QCOMPARE(dialog.chkLangSet[i]->font(), dialog.font());
        QCOMPARE(dialog.txtLanFolder[i]->font(), dialog.font());
    }
    QCOMPARE(dialog.txtLanFolder[0]->text(), QStringLiteral("Programer"));
    QCOMPARE(dialog.txtLanFolder[9]->text(), QString());

    // No length limit: a long saved folder name survives the row.
    const QString longName(100000, QLatin1Char('x'));
    // A QLineEdit holds 32767 characters unless told otherwise, so 100000 would come back cut
    // short.
    dialog.txtLanFolder[12]->setText(longName);
    QCOMPARE(dialog.txtLanFolder[12]->text(), longName);
}

void TestLanguages::windowFrame()
{
    Fixture f;
    f.languages->mnuLangSet_Click();
    frmLanSet* dialog = f.dialog();
    QVERIFY(dialog);
    const qreal dpi = logicalDpiOf(dialog);
    // A twip is 1/1440 inch. At 96 dpi 15 twips make one pixel, so px(240) is 16 and px(2625) is
    // 175.
    const auto px = [dpi](int twips) { return twipsToPixels(twips, dpi); };

    QCOMPARE(dialog->objectName(), QStringLiteral("frmLanSet"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Language Setting"));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isWindow());
    QCOMPARE(dialog->parentWidget(), f.mainWindow.get());
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(dialog->frameGeometry().topLeft(), QPoint(px(240), px(2625)));

    const QList<QAction*> bar = dialog->menuBar()->actions();
    QCOMPARE(bar.size(), 1);
    QCOMPARE(bar.first(), dialog->mnuClose);
    QCOMPARE(bar.first()->objectName(), QStringLiteral("mnuClose"));
    QCOMPARE(bar.first()->text(), QStringLiteral("Close"));

    // The given size is that of the area below the menu bar, so the bar's height comes on top of
    // it.
    const QRect client(0, dialog->menuBar()->height(), px(7365), px(3825));
    QCOMPARE(dialog->centralWidget()->geometry(), client);

    QCOMPARE(dialog->cmdOK->text(), QStringLiteral("O.K."));
    QCOMPARE(dialog->cmdCancel->text(), QStringLiteral("Cancel"));
    for (const QPushButton* button : {dialog->cmdOK, dialog->cmdCancel}) {
        QCOMPARE(button->font().family(), kGothicFamily);
        QCOMPARE(button->font().pointSizeF(), 12.0);
        QVERIFY(button->font().bold());
        // With a default button, Enter in a row could press it; enterAndEscInARowPressNoButton
        // tests the same by keys.
        QVERIFY(!button->isDefault());
    }

    // A sizable frame; resizing it moves and resizes no control.
    QVERIFY(dialog->minimumSize() != dialog->maximumSize());
    const QRect okBefore = dialog->cmdOK->geometry();
    const QRect lastRowBefore = dialog->txtLanFolder[28]->geometry();
    dialog->resize(dialog->size() + QSize(120, 80));
    QCOMPARE(dialog->size(), QSize(px(7365) + 120, dialog->menuBar()->height() + px(3825) + 80));
    QCOMPARE(dialog->cmdOK->geometry(), okBefore);
    QCOMPARE(dialog->txtLanFolder[28]->geometry(), lastRowBefore);
    // From the enlarged size this goes 80 pixels narrower and 70 lower than at the start, so
    // shrinking is covered too.
    dialog->resize(dialog->size() - QSize(200, 150));
    QCOMPARE(dialog->cmdOK->geometry(), okBefore);
}

// Samples from the three columns, in twips. Rows lie 240 apart from 720 on: row 3 is at 720 + 2 *
// 240 = 1200, row 10 at 720 + 9 * 240 = 2880.
void TestLanguages::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::addRow("the table's rectangle") << "Shape1" << QRect(120, 0, 6975, 3255);
    QTest::addRow("the left heading") << "Label1_0" << QRect(720, 120, 1575, 375);
    QTest::addRow("the Japanese-order heading") << "Label1_1" << QRect(2880, 0, 1815, 495);
    QTest::addRow("the English-order heading") << "Label1_2" << QRect(5400, 0, 1575, 495);
    QTest::addRow("Prog's check box, left column row 1") << "chkLangSet_0" << QRect(240, 720, 735, 255);
    QTest::addRow("Prog's text box, left column row 1") << "txtLanFolder_0" << QRect(1080, 720, 1215, 270);
    QTest::addRow("Engl's check box, left column row 3") << "chkLangSet_2" << QRect(240, 1200, 735, 255);
    QTest::addRow("Ital's check box, left column row 9") << "chkLangSet_8" << QRect(240, 2640, 735, 255);
    QTest::addRow("Ital's text box, left column row 9") << "txtLanFolder_8" << QRect(1080, 2640, 1215, 270);
    QTest::addRow("Us01's check box, middle column row 1") << "chkLangSet_9" << QRect(2520, 720, 735, 255);
    QTest::addRow("Us01's text box, middle column row 1") << "txtLanFolder_9" << QRect(3360, 720, 1215, 270);
    QTest::addRow("Us10's check box, middle column row 10") << "chkLangSet_18" << QRect(2520, 2880, 735, 255);
    QTest::addRow("Us10's text box, middle column row 10") << "txtLanFolder_18" << QRect(3360, 2880, 1215, 270);
    QTest::addRow("Us11's check box, right column row 1") << "chkLangSet_19" << QRect(4920, 720, 735, 255);
    QTest::addRow("Us15's text box, right column row 5") << "txtLanFolder_23" << QRect(5760, 1680, 1215, 270);
    QTest::addRow("Us20's check box, right column row 10") << "chkLangSet_28" << QRect(4920, 2880, 735, 255);
    QTest::addRow("Us20's text box, right column row 10") << "txtLanFolder_28" << QRect(5760, 2880, 1215, 270);
    QTest::addRow("the O.K. button") << "cmdOK" << QRect(4680, 3360, 975, 375);
    QTest::addRow("the Cancel button") << "cmdCancel" << QRect(6000, 3360, 975, 375);
}

void TestLanguages::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    Fixture f;
    f.languages->mnuLangSet_Click();
    frmLanSet* dialog = f.dialog();
    auto* control = dialog->findChild<QWidget*>(name);
    QVERIFY(control);
    // geometry() counts from the parent, so the positions hold only for direct children of the
    // area below the menu bar.
    QCOMPARE(control->parentWidget(), dialog->centralWidget());
    QVERIFY(control->isVisible());
    const qreal dpi = logicalDpiOf(dialog);
    QCOMPARE(control->geometry(), twipsRect(twips.x(), twips.y(), twips.width(), twips.height(), dpi));
}

void TestLanguages::headings_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<Qt::Alignment>("alignment");
    QTest::addRow("the left column's heading") << 0 << "Folder Name" << 12.0 << Qt::Alignment(Qt::AlignLeft);
    QTest::addRow("the middle column's heading") << 1 << "Folder Name (Japanese Order)" << 9.75
                                                 << Qt::Alignment(Qt::AlignHCenter);
    QTest::addRow("the right column's heading") << 2 << "Folder Name (English Order)" << 9.75
                                                << Qt::Alignment(Qt::AlignHCenter);
}

void TestLanguages::headings()
{
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(qreal, pointSize);
    QFETCH(Qt::Alignment, alignment);
    Fixture f;
    const QLabel* label = f.languages->dialog().Label1[static_cast<std::size_t>(index)];
    QCOMPARE(label->objectName(), QStringLiteral("Label1_%1").arg(index));
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->font().family(), kGothicFamily);
    QCOMPARE(label->font().pointSizeF(), pointSize);
    QVERIFY(label->font().bold());
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, alignment);
    QCOMPARE(label->frameShape(), QFrame::Box);
    QCOMPARE(label->lineWidth(), 1);
    QVERIFY(label->wordWrap());
}

void TestLanguages::tableIsDrawnThreePixelsWide()
{
    Fixture f;
    f.languages->mnuLangSet_Click();
    frmLanSet* dialog = f.dialog();
    const qreal dpi = logicalDpiOf(dialog);
    const auto px = [dpi](int twips) { return twipsToPixels(twips, dpi); };
    const QImage client = dialog->centralWidget()->grab().toImage();
    const QColor ink = dialog->palette().color(QPalette::WindowText);
    const QColor paper = dialog->palette().color(QPalette::Window);
    // If both colours were equal, ink and paper could not be told apart below.
    QVERIFY(ink != paper);
    const auto inkAt = [&](int x, int y) { return client.pixelColor(x, y) == ink; };
    const auto paperAt = [&](int x, int y) { return client.pixelColor(x, y) == paper; };

    // Line1 across the headings' foot, at a place between the headings.
    const int x = px(500);
    // At 96 dpi y1 is 40: ink on 39, 40 and 41, paper on 38 and 42, which makes a line of three
    // pixels centred on its place.
    const int y1 = px(600);
    QVERIFY(paperAt(x, y1 - 2) && inkAt(x, y1 - 1) && inkAt(x, y1) && inkAt(x, y1 + 1) && paperAt(x, y1 + 2));
    // Line2 and Line3 between the columns, halfway down.
    const int y = px(2000);
    for (const int lineX : {px(2400), px(4800)})
        QVERIFY(paperAt(lineX - 2, y) && inkAt(lineX - 1, y) && inkAt(lineX, y) && inkAt(lineX + 1, y)
                && paperAt(lineX + 2, y));
    // Shape1's left side, inside its rectangle.
    const int left = px(120);
    // Unlike the rules, the side is not centred on its place: at 96 dpi left is 8 and the ink lies
    // on 8, 9 and 10, all of it inside.
    QVERIFY(paperAt(left - 1, y) && inkAt(left, y) && inkAt(left + 1, y) && inkAt(left + 2, y) && paperAt(left + 3, y));
    // Both ends of each rule lie on it.
    QVERIFY(dialog->Line1->geometry().contains(px(120), y1) && dialog->Line1->geometry().contains(px(7080), y1));
    QVERIFY(dialog->Line2->geometry().contains(px(2400), 0) && dialog->Line2->geometry().contains(px(2400), px(3240)));
    QVERIFY(dialog->Line3->geometry().contains(px(4800), 0) && dialog->Line3->geometry().contains(px(4800), px(3240)));
}

void TestLanguages::tabOrderStartsWithTheButtons()
{
    Fixture f;
    frmLanSet& dialog = f.languages->dialog();
    // The window's focus chain, from the window itself round to it again.
    QList<QWidget*> order;
    // The chain is a ring, so the walk ends when it comes back to the dialog. Widgets that Tab
    // does not stop at are left out.
    for (QWidget* widget = dialog.nextInFocusChain(); widget != &dialog; widget = widget->nextInFocusChain())
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled())
            order << widget;

    // 29 check boxes, 29 text boxes and two buttons make 60.
    QCOMPARE(order.size(), 2 * static_cast<int>(kSlotCount) + 2);
    QCOMPARE(order.at(0), dialog.cmdOK);
    QCOMPARE(order.at(1), dialog.cmdCancel);
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        // indexOf gives -1 for a control outside the chain, so this also asks that it is there.
        // The order among the rows is left open.
        QVERIFY(order.indexOf(dialog.chkLangSet[i]) >= 2);
        QVERIFY(order.indexOf(dialog.txtLanFolder[i]) >= 2);
    }
}

void TestLanguages::enterAndEscInARowPressNoButton()
{
    Fixture f;
    f.languages->mnuLangSet_Click();
    frmLanSet* dialog = f.dialog();
    QSignalSpy okSpy(dialog->cmdOK, &QPushButton::clicked);
    QSignalSpy cancelSpy(dialog->cmdCancel, &QPushButton::clicked);
    // Edits that O.K. would carry over: slot 3 would go out of use and be called "Typed". The
    // checks at the end look for just that.
    dialog->chkLangSet[3]->setChecked(false);
    dialog->txtLanFolder[3]->setText(QStringLiteral("Typed"));

    // The casts give the list one element type; the compiler would not find a common one for a
    // text box and a check box.
    for (QWidget* row : {static_cast<QWidget*>(dialog->txtLanFolder[3]), static_cast<QWidget*>(dialog->chkLangSet[3])}) {
        row->setFocus();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(row, key);
    }
    QCOMPARE(okSpy.count(), 0);
    QCOMPARE(cancelSpy.count(), 0);
    QVERIFY(dialog->isVisible());
    QVERIFY(f.languages->isInUse(3));
    QCOMPARE(f.languages->folderName(3), QStringLiteral("German"));
}

void TestLanguages::dialogGoesWithTheMainWindow()
{
    Fixture f;
    f.languages->mnuLangSet_Click();
    QPointer<frmLanSet> dialog = f.dialog();
    QVERIFY(dialog);
    f.mainWindow.reset();
    QVERIFY(dialog.isNull());
}

void TestLanguages::dialogDoesNotKeepTheProgramRunning()
{
    Fixture f;
    // Shown, because the program ends when the last visible window without a parent closes; the
    // dialog has a parent and does not count.
    f.mainWindow->show();
    f.languages->mnuLangSet_Click();
    QVERIFY(f.dialog()->isVisible());
    // Fires once exec() below is running; closing earlier would come before there was a loop to
    // end.
    QTimer::singleShot(0, f.mainWindow.get(), [&f] { f.mainWindow->close(); });
    // Without it a dialog that keeps the program alive would hang the test. The exit code 1 makes
    // the comparison below fail after five seconds.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    // The program ends when the main window closes, the dialog still open.
    QCOMPARE(QApplication::exec(), 0);
}

void TestLanguages::everyControlHasAnAccessibleName()
{
    Fixture f;
    f.languages->mnuLangSet_Click();
    QStringList names;
    for (QWidget* widget : f.dialog()->centralWidget()->findChildren<QWidget*>()) {
        // QLabel is itself a QFrame and must be let through, since the headings need names.
        if (qobject_cast<QFrame*>(widget) && !qobject_cast<QLabel*>(widget))
            continue; // the rectangle and the rules are drawing only
        // Qt keeps and owns the interface, so it is not deleted here.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(face && !face->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
        names << face->text(QAccessible::Name);
    }
    // Each row is told apart by its slot's name, not by the short caption.
    QVERIFY(names.contains(QStringLiteral("Korean folder name")));
    QVERIFY(names.contains(QStringLiteral("User20 in use")));
}

void TestLanguages::closeFromTheKeyboard_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<bool>("closed");
    const auto keys = [](std::initializer_list<QKeyCombination> list) { return QList<QKeyCombination>(list); };
    const QKeyCombination f10(Qt::Key_F10);
    QTest::addRow("F10, Enter") << keys({f10, QKeyCombination(Qt::Key_Return)}) << true;
    QTest::addRow("F10, keypad Enter") << keys({f10, QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter)}) << true;
    QTest::addRow("F10, Space") << keys({f10, QKeyCombination(Qt::Key_Space)}) << true;
    QTest::addRow("F10, Down, Enter") << keys({f10, QKeyCombination(Qt::Key_Down), QKeyCombination(Qt::Key_Return)}) << true;
    QTest::addRow("F10, C") << keys({f10, QKeyCombination(Qt::Key_C)}) << true;
    QTest::addRow("Alt+C") << keys({QKeyCombination(Qt::ALT, Qt::Key_C)}) << true;
    QTest::addRow("F10, Escape: the row keeps the keys") << keys({f10, QKeyCombination(Qt::Key_Escape)}) << false;
    QTest::addRow("F10 twice: the row keeps the keys") << keys({f10, f10}) << false;
    QTest::addRow("Enter in a row closes nothing") << keys({QKeyCombination(Qt::Key_Return)}) << false;
}

// Keys go to the window as the window system hands them on: through the
// shortcuts, then to whichever control has the focus at that moment.
void TestLanguages::closeFromTheKeyboard()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(bool, closed);
    Fixture f;
    f.languages->mnuLangSet_Click();
    frmLanSet* dialog = f.dialog();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QLineEdit* row = dialog->txtLanFolder[9];
    row->clear();
    row->setFocus();
    QTest::keyClicks(row, QStringLiteral("Typed"));
    // Counts the dialog's accepted signal; closing from the menu must not raise it.
    QSignalSpy applied(dialog, &frmLanSet::accepted);

    // The first key is sent by itself so that the highlight in the bar can be checked before the
    // others follow.
    QTest::keyClick(dialog->windowHandle(), keys.first().key(), keys.first().keyboardModifiers());
    if (keys.first().key() == Qt::Key_F10) {
        QCOMPARE(dialog->menuBar()->activeAction(), dialog->mnuClose);
    }
    for (qsizetype i = 1; i < keys.size(); ++i)
        QTest::keyClick(dialog->windowHandle(), keys[i].key(), keys[i].keyboardModifiers());

    QCOMPARE(dialog->isHidden(), closed);
    QCOMPARE(applied.size(), 0);
    QCOMPARE(row->text(), QStringLiteral("Typed"));
    if (!closed) {
        // Left as it was found: nothing highlighted, the keys back in the row.
        QVERIFY(!dialog->menuBar()->activeAction());
        QCOMPARE(QApplication::focusWidget(), row);
    }
}

namespace {

// The warnings of one category while it lives, then the previous handler back.
class CapturedWarnings final {
public:
    // A Qt message handler is a plain function, so the object reaches it through statics;
    // therefore one object may live at a time. The category is kept as a pointer and must outlive
    // the object, as a string literal does.
    explicit CapturedWarnings(const char* category)
    {
        s_category = category;
        s_texts = &texts;
        // Last, so that the statics are set before the first message can arrive.
        m_previous = qInstallMessageHandler(&CapturedWarnings::handle);
    }
    ~CapturedWarnings()
    {
        // The other way round from the constructor: the handler goes before the list it writes to.
        qInstallMessageHandler(m_previous);
        s_texts = nullptr;
    }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

    QStringList texts;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // Compares the text of the category and not its address. Messages of other categories are
        // dropped here and not passed on to the previous handler.
        if (s_texts && context.category && QLatin1String(context.category) == QLatin1String(s_category))
            *s_texts << QStringLiteral("%1: %2").arg(type == QtWarningMsg ? QStringLiteral("warning") : QStringLiteral("other"), text);
    }
    static inline const char* s_category = nullptr;
    static inline QStringList* s_texts = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

void TestLanguages::missingVoiceFolderIsReportedOnce_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("warnings"); // a text each warning holds, in order

    const QString english = QStringLiteral("make --order english English");
    const QString japanese = QStringLiteral("make --order japanese Japanese");
    QTest::addRow("a missing folder is reported at its first selection only")
        << QStringList{} << QStringList{"choose 2", "choose 2", "choose 2"}
        << QStringList{QStringLiteral("\"English\" does not exist in")};
    // More than the last name has to be remembered: English comes again after Japanese and is
    // still not reported twice.
    QTest::addRow("each missing folder once, however often they alternate")
        << QStringList{} << QStringList{"choose 2", "choose 1", "choose 2", "choose 1"}
        << QStringList{english, japanese};
    QTest::addRow("Korean reads in the Japanese order")
        << QStringList{} << QStringList{"choose 4"} << QStringList{QStringLiteral("make --order japanese Korean")};
    QTest::addRow("a user slot of the English order") << QStringList{} << QStringList{"rename 19 Mine", "choose 19"}
                                                      << QStringList{QStringLiteral("make --order english Mine")};
    QTest::addRow("a folder that exists is not reported") << QStringList{"English"} << QStringList{"choose 2"}
                                                          << QStringList{};
    QTest::addRow("a folder found in another letter case is not reported")
        << QStringList{"english"} << QStringList{"choose 2"} << QStringList{};
    QTest::addRow("a folder inside a folder, found ignoring case")
        << QStringList{"Voices/EN"} << QStringList{"rename 2 voices/en", "choose 2"} << QStringList{};
    QTest::addRow("a file of that name is no folder") << QStringList{} << QStringList{"rename 2 zepa01.ini", "choose 2"}
                                                     << QStringList{QStringLiteral("--order english zepa01.ini")};
    QTest::addRow("a name with blanks is quoted for the shell")
        << QStringList{} << QStringList{"rename 2 My voice", "choose 2"}
        << QStringList{QStringLiteral("make --order english 'My voice'")};
    // The folder English exists, so the first choice is silent; the rename is silent too, and
    // "Gone" is reported when the slot is chosen.
    QTest::addRow("renamed to a missing folder, reported at the next selection")
        << QStringList{"English"} << QStringList{"choose 2", "rename 2 Gone", "choose 2"}
        << QStringList{QStringLiteral("\"Gone\"")};
    QTest::addRow("an empty name is no folder to make") << QStringList{} << QStringList{"rename 2 ", "choose 2"}
                                                        << QStringList{};
}

void TestLanguages::missingVoiceFolderIsReportedOnce()
{
    QFETCH(QStringList, folders);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, warnings);

    // The files and folders have to be there before the first choice, which is when a missing one
    // is reported.
    WorkDir work;
    work.writeFile(QStringLiteral("zepa01.ini"), {});
    for (const QString& folder : folders)
        work.makeFolder(folder);
    Fixture f;
    // Created after the Fixture, so that messages from its construction are not counted.
    CapturedWarnings captured("zepatone.languages");
    for (const QString& step : steps)
        runStep(f, step);

    // Must come first: it keeps captured.texts[i] within the list.
    QCOMPARE(captured.texts.size(), warnings.size());
    for (int i = 0; i < warnings.size(); ++i) {
        const QString& text = captured.texts[i];
        QVERIFY2(text.contains(warnings[i]), qPrintable(text));
        // handle() puts this word before the text for QtWarningMsg and "other" for the rest, so
        // the level is checked as well.
        QVERIFY2(text.startsWith(QLatin1String("warning: ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral(" does not exist in %1").arg(QDir::currentPath())), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("; make it with: zepatone-voice make --order ")), qPrintable(text));
    }
}

QTEST_MAIN(TestLanguages)
#include "test_languages.moc"
