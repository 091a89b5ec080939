/*
 * Drives the real main window through Qt Test and compares it with the tables that describe it,
 * then checks start-up, keyboard use, speaking and the end of the program. Each test builds its
 * own window, so none depends on what another left behind. A window has two states here: as
 * constructed, with every menu item shown and no timer running, and as frmZEPA_Load leaves it; a
 * test calls that first when it needs settings read or ticks started. Sound goes to a recording
 * device, except where a WavMediaDevice runs over a fake output.
 */
#include "app/ControlTable.h"
#include "app/frmZEPA.h"
#include "clock/ClockFace.h"
#include "ui/WindowMetrics.h"
#include "core/TableText.h"
#include "languages/LanguageSlots.h"
#include "core/IntervalTable.h"
#include "schedule/Scheduler.h"
#include "speech/Announcer.h"
#include "speech/WavMediaDevice.h"
#include "speech/WavWriter.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeOutput.h"
#include "tests/support/MessageBoxAnswerer.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/WorkDir.h"
#include "languages/frmLanSet.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Members are built in the order declared and destroyed in reverse, so the work directory, the
// clock and the device are there before the window and outlast it. Keep window last: it is given
// the clock and the device to work with.
struct Fixture {
    // The default date is a Wednesday, which the window title test relies on. It is also not 23
    // January, so start-up brings no greeting box that a test would have to answer.
    explicit Fixture(const QDate& date = QDate(2026, 3, 4))
        : clock(QDateTime(date, QTime(9, 30)))
        , window(std::make_unique<frmZEPA>(clock, device))
    {
    }
    WorkDir workDir;
    FakeClock clock;
    RecordingDevice device;
    std::unique_ptr<frmZEPA> window;
};

// Turns a place given in twips, 1440 to the inch, into pixels at the widget's own resolution, so
// the expected values hold on any screen. At 96 dots per inch 15 twips make a pixel: the client
// area of 2955 by 1800 becomes 197 by 120.
QRect twips(const QWidget* widget, int left, int top, int width, int height)
{
    return twipsRect(left, top, width, height, logicalDpiOf(widget));
}

} // namespace

class TestApp : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the substitutes are registered before the
    // first window chooses its fonts; controlFonts looks them up.
    void initTestCase() { registerJapaneseFontSubstitutes(); }
    void windowFrame();
    void controls_data();
    void controls();
    void controlTableIsWhole();
    void controlFonts_data();
    void controlFonts();
    void menus_data();
    void menus();
    void menuMarksAtCreation();
    void itemsSelectTheirOwnSlotAndInterval();
    void timers();
    void startUpHidesUser00AndStartsTimers();
    void faceRefreshesJustAfterEachSecond_data();
    void faceRefreshesJustAfterEachSecond();
    void greeting_data();
    void greeting();
    void infoBox();
    void everyControlAndItemHasAnAccessibleName();
    void menusOpenFromTheKeyboard_data();
    void menusOpenFromTheKeyboard();
    void escapeGivesTheKeyboardBack_data();
    void escapeGivesTheKeyboardBack();
    void tabReachesTheAlarmControls();
    void endAndCloseEndTheProgram_data();
    void endAndCloseEndTheProgram();
    void endWithAStuckOutput_data();
    void endWithAStuckOutput();
    void timeButtonHiddenWhileSpeaking_data();
    void timeButtonHiddenWhileSpeaking();
};

void TestApp::windowFrame()
{
    Fixture f;
    frmZEPA& w = *f.window;
    // The position is read before show(), because a window manager may move the window once it is
    // on the screen.
    QCOMPARE(w.pos(), twips(&w, 1140, 2265, 0, 0).topLeft());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The client area is all of the window below the menu bar.
    QCOMPARE(w.centralWidget()->size(), twips(&w, 0, 0, 2955, 1800).size());
    QCOMPARE(w.centralWidget()->y(), w.menuBar()->height());
    QCOMPARE(w.height(), w.centralWidget()->height() + w.menuBar()->height());
    // Equal smallest and largest sizes are what keep the user from resizing the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    const QList<QSize> sizes = w.windowIcon().availableSizes();
    QVERIFY(sizes.contains(QSize(32, 32)));
    QVERIFY(sizes.contains(QSize(16, 16)));
}

void TestApp::controls_data()
{
    QTest::addColumn<int>("index");
    // One row for each control, named after it. The row carries the index, and controls() looks
    // the entry up again. The %s reads up to a zero byte, so the names in the table must be
    // zero-terminated, as string literals are.
    for (std::size_t i = 0; i < kControls.size(); ++i)
        QTest::addRow("%s", kControls[i].name.data()) << static_cast<int>(i);
}

// Each control of the window's table exists as the table places and
// describes it, and under its name as the window's member.
void TestApp::controls()
{
    QFETCH(int, index);
    const ControlItem& item = kControls[static_cast<std::size_t>(index)];
    const QString text = tableText(item.text);

    Fixture f;
    auto* widget = f.window->findChild<QWidget*>(tableText(item.name));
    QVERIFY(widget);
    // The table's left and top count from the parent, as geometry() does, so the parent has to be
    // right before the place can mean anything.
    QCOMPARE(widget->parentWidget()->objectName(), tableText(item.parent));
    QCOMPARE(widget->geometry(), twips(widget, item.left, item.top, item.width, item.height));
    // Hidden at creation means hidden itself, not merely inside a hidden frame.
    QCOMPARE(!widget->isHidden(), item.visible);

    switch (item.kind) {
    case ControlKind::Label: {
        auto* label = qobject_cast<QLabel*>(widget);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 QColor(item.textColour.red, item.textColour.green, item.textColour.blue));
        QCOMPARE(label->autoFillBackground(), !item.transparent);
        // A label that sizes itself to its text stays on one line; one of fixed size has to wrap
        // instead.
        QCOMPARE(label->wordWrap(), !item.autoSize);
        QVERIFY(label->frameShape() == QFrame::Box && label->lineWidth() == 1);
        break;
    }
    case ControlKind::Button: {
        auto* button = qobject_cast<QPushButton*>(widget);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        break;
    }
    case ControlKind::TextBox: {
        auto* edit = qobject_cast<QLineEdit*>(widget);
        QVERIFY(edit);
        QCOMPARE(edit->text(), text);
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
        break;
    }
    case ControlKind::Frame: {
        auto* frame = qobject_cast<QGroupBox*>(widget);
        QVERIFY(frame);
        QCOMPARE(frame->title(), text);
        break;
    }
    }

    // Ties each name to the window's member of that name. A name that is not listed yields a null
    // pointer, which cannot equal the widget found above, so a control added to the table needs an
    // entry here too.
    const QHash<QString, QWidget*> members{
        {"lblAMPM", f.window->lblAMPM},           {"lblTime", f.window->lblTime},
        {"lblLanguage", f.window->lblLanguage},   {"lblTimeInterval", f.window->lblTimeInterval},
        {"cmdNowTime", f.window->cmdNowTime},     {"lblAlarmTime", f.window->lblAlarmTime},
        {"fraAlarmSet", f.window->fraAlarmSet},   {"txtAlarmTime", f.window->txtAlarmTime},
        {"cmdAlrmOK", f.window->cmdAlrmOK},       {"cmdAlarmTest", f.window->cmdAlarmTest},
        {"cmdAlarmStop", f.window->cmdAlarmStop},
    };
    QCOMPARE(members.value(tableText(item.name)), widget);
}

// The table holds every control of the client area, and the Stop button,
// which covers the whole window when the alarm rings, lies on top of them.
void TestApp::controlTableIsWhole()
{
    Fixture f;
    QStringList named;
    // Looks for widgets the table does not know. Those without a name, and the inner ones Qt makes
    // for itself under names beginning with qt_, are not the window's own controls and are passed
    // over.
    for (const QWidget* widget : f.window->centralWidget()->findChildren<QWidget*>())
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
            named << widget->objectName();
    QStringList listed;
    for (const ControlItem& item : kControls)
        listed << tableText(item.name);
    // Sorting takes the order of creation out of the comparison, but a control missing on either
    // side or named twice still shows.
    named.sort();
    listed.sort();
    QCOMPARE(named, listed);
    // Qt draws later children over earlier ones, so the last child is the topmost. The list holds
    // all child objects, not only widgets: anything made after the Stop button as a child of the
    // central widget would fail this check.
    const QObjectList& stacking = f.window->centralWidget()->children();
    QCOMPARE(stacking.last(), f.window->cmdAlarmStop);
}

void TestApp::controlFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addRow("lblAMPM") << "lblAMPM" << kMinchoFamily << 14.25 << true << true;
    QTest::addRow("lblTime") << "lblTime" << kMinchoFamily << 24.0 << true << true;
    QTest::addRow("cmdAlarmStop") << "cmdAlarmStop" << kGothicFamily << 20.25 << true << false;
}

void TestApp::controlFonts()
{
    QFETCH(QString, name);
    QFETCH(QString, family);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    Fixture f;
    const QFont font = f.window->findChild<QWidget*>(name)->font();
    // QFont::family() gives the family that was asked for, not the one found on the machine, so
    // this holds even where a substitute is drawn.
    QCOMPARE(font.family(), family);
    QCOMPARE(font.pointSizeF(), points);
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.italic(), italic);
    // Where the named font is missing, its substitute must cover Japanese.
    const QStringList substitutes = QFont::substitutes(family);
    if (!substitutes.isEmpty())
        QVERIFY(QFontDatabase::writingSystems(substitutes.first()).contains(QFontDatabase::Japanese));
}

// An empty menu name stands for the menu bar itself. A separator is listed by its object name
// "sep" and the made-up caption "-", so its place among the items is checked as well.
void TestApp::menus_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("captions");
    QTest::addRow("menu bar") << "" << QStringList{"mnuFile", "mnuLanguage", "mnuSetting"}
                              << QStringList{"File", "Language", "Setting"};
    QTest::addRow("File") << "mnuFile" << QStringList{"mnuLangSet", "mnuSaveSet", "mnuInfo", "sep", "mnuEndSaveSet", "mnuEnd"}
                          << QStringList{"Language Set", "Save Setting", "Info.", "-", "End(Save Setting)", "End"};
    QStringList languageItems{"mnuProgramer", "mnuJapanese", "mnuEnglish", "mnuGerman", "mnuKorean", "mnuChinese",
                              "mnuFrench", "mnuSpanish", "mnuItalian", "mnuUser00"};
    QStringList languageCaptions{"Programer", "Japanese", "English", "German", "Korean", "Chinese",
                                 "French", "Spanish", "Italian", "User00"};
    // The number is padded to two digits with zeros: 1 gives mnuUser01 and 20 gives mnuUser20.
    // With the ten items above, the Language menu has 30.
    for (int i = 1; i <= 20; ++i) {
        languageItems << QStringLiteral("mnuUser%1").arg(i, 2, 10, QLatin1Char('0'));
        languageCaptions << QStringLiteral("User%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    QTest::addRow("Language") << "mnuLanguage" << languageItems << languageCaptions;
    QTest::addRow("Setting") << "mnuSetting" << QStringList{"mnuTimeAnounce", "mnuAlamSet", "quietHoursItem", "chimeItem"}
                             << QStringList{"Time Announce Interval", "Alarm", "Quiet Hours\u2026", "Chime"};
    QTest::addRow("Time Announce Interval")
        << "mnuTimeAnounce"
        << QStringList{"mnuNothing", "mnu0Min", "mnu1Min", "mnu2Min", "mnu5Min", "mnu10Min", "mnu15Min", "mnu30Min"}
        << QStringList{"Nothing", "1hour", "1min", "2min", "5min", "10min", "15min", "30min"};
    QTest::addRow("Alarm") << "mnuAlamSet" << QStringList{"mnuAlarmOn", "mnuAlarmTime"} << QStringList{"AlarmON", "Time"};
}

// Start-up is left out on purpose here: it hides the language slots that are not in use, while
// this test expects every item to be visible and enabled.
void TestApp::menus()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    QFETCH(QStringList, captions);
    Fixture f;
    QList<QAction*> actions;
    if (menu.isEmpty()) {
        actions = f.window->menuBar()->actions();
    } else {
        // A menu is found through the action that opens it, since the action carries the object
        // name.
        auto* item = f.window->findChild<QAction*>(menu);
        QVERIFY(item && item->menu());
        actions = item->menu()->actions();
    }
    QStringList names;
    for (const QAction* action : actions) {
        names << action->objectName();
        QVERIFY2(action->isEnabled() && action->isVisible(), qPrintable(action->objectName()));
    }
    // The whole lists are compared, so a missing, extra or misplaced item fails, not only a wrong
    // name.
    QCOMPARE(names, items);
    QStringList texts;
    for (const QAction* action : actions)
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, captions);
}

void TestApp::menuMarksAtCreation()
{
    Fixture f;
    QStringList marked;
    for (const QAction* action : f.window->findChildren<QAction*>())
        if (action->isChecked())
            marked << action->objectName();
    // The search covers the actions of the whole window, so this also says that no interval and no
    // alarm item is marked before start-up.
    QCOMPARE(marked, QStringList{"mnuProgramer"});
}

void TestApp::itemsSelectTheirOwnSlotAndInterval()
{
    Fixture f;
    const LanguageSlots& languages = f.window->languages();
    // Last to first, so that each item triggered carries no mark yet.
    for (int i = static_cast<int>(kSlotCount) - 1; i >= 0; --i) {
        const LanguageSlot& slot = kSlots[static_cast<std::size_t>(i)];
        auto* item = f.window->findChild<QAction*>(tableText(slot.menuItem));
        QVERIFY(item);
        item->trigger();
        QCOMPARE(languages.selectedSlot(), i);
        QCOMPARE(languages.strLangFolder, tableText(slot.builtInName));
    }
    // The index is unsigned, so it is tested before it is lowered: the body runs from size - 1
    // down to 0. A condition of i >= 0 would always be true and the loop would run past the start
    // of the table.
    for (std::size_t i = kIntervalItems.size(); i-- > 0;) {
        auto* item = f.window->findChild<QAction*>(tableText(kIntervalItems[i].menuItem));
        QVERIFY(item);
        item->trigger();
        QVERIFY(item->isChecked());
        QCOMPARE(f.window->scheduler().state().intInterval, kIntervalItems[i].minutes);
        QCOMPARE(f.window->lblTimeInterval->text(), QStringLiteral("Time Interval  ") + tableText(kIntervalItems[i].caption));
    }
}

void TestApp::timers()
{
    Fixture f;
    QCOMPARE(f.window->Timer1->interval(), 1000);
    QCOMPARE(f.window->Timer2->interval(), 1000);
    QCOMPARE(f.window->tmrAlarmInt->interval(), 1000);
    for (const QTimer* timer : {f.window->Timer1, f.window->Timer2, f.window->tmrAlarmInt}) {
        // Qt's default coarse timers may be off by 5%, which is 50 ms in a second; the clock face
        // aims its ticks to the millisecond.
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        QVERIFY2(!timer->isActive(), "no tick before start-up has run");
    }
}

// No settings file is written here, so start-up finds no user languages and must hide and disable
// all of their items.
void TestApp::startUpHidesUser00AndStartsTimers()
{
    Fixture f;
    f.window->frmZEPA_Load();
    QVERIFY(!f.window->mnuUser00->isVisible());
    QVERIFY(!f.window->mnuUser00->isEnabled());
    for (QAction* item : f.window->languageItems)
        QVERIFY(!item->isVisible() && !item->isEnabled());
    QCOMPARE(f.window->windowTitle(), QStringLiteral("March 04(Wed)"));
    QVERIFY(f.window->Timer1->isActive());
    QVERIFY(f.window->Timer2->isActive());
    // This timer belongs to the ringing alarm, so start-up must leave it alone while the other two
    // begin to tick.
    QVERIFY(!f.window->tmrAlarmInt->isActive());
}

// The rows put the tick near both ends of a second and in its middle, where a wrong remainder
// would show.
void TestApp::faceRefreshesJustAfterEachSecond_data()
{
    QTest::addColumn<int>("msIntoSecond");
    QTest::addRow("a tick early in its second") << 3;
    QTest::addRow("a tick in the middle of its second") << 437;
    QTest::addRow("a tick late in its second") << 996;
}

void TestApp::faceRefreshesJustAfterEachSecond()
{
    QFETCH(int, msIntoSecond);
    Fixture f;
    f.window->frmZEPA_Load();
    // The first tick comes at once and shows the time.
    QCOMPARE(f.window->Timer1->interval(), 0);
    // Nothing has run the event loop yet, so the first tick is still waiting and will read this
    // time. QTRY_COMPARE then runs the loop until the label has changed.
    f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(9, 30, 7, msIntoSecond)));
    QTRY_COMPARE(f.window->lblTime->text(), QStringLiteral("09:30:07"));
    // Each tick aims the next just after the coming whole second.
    QCOMPARE(f.window->Timer1->interval(), 1000 - msIntoSecond + ClockFace::kRefreshAfterSecondMs);
    QVERIFY(f.window->Timer1->isActive());
}

// The dates that must not greet each miss by one part: 22 January has the right month and the
// wrong day, 23 February the right day and the wrong month. The leap year row guards against
// counting days of the year.
void TestApp::greeting_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("greets");
    QTest::addRow("23 January") << QDate(2027, 1, 23) << true;
    QTest::addRow("23 January of a leap year") << QDate(2028, 1, 23) << true;
    QTest::addRow("22 January") << QDate(2027, 1, 22) << false;
    QTest::addRow("23 February") << QDate(2027, 2, 23) << false;
    QTest::addRow("1 March") << QDate(2027, 3, 1) << false;
}

void TestApp::greeting()
{
    QFETCH(QDate, date);
    QFETCH(bool, greets);
    Fixture f(date);
    // The answerer has to be in place before start-up, because a modal box holds its caller until
    // something closes it.
    MessageBoxAnswerer answerer(f.window.get());
    f.window->frmZEPA_Load();
    f.window->show();
    // Gives a box that comes late the time to appear, so that an empty list means no greeting
    // rather than not yet.
    QTest::qWait(100);
    if (!greets) {
        QVERIFY(answerer.seen.isEmpty());
        return;
    }
    // A failed QCOMPARE returns from the test, so first() is not reached on an empty list.
    QCOMPARE(answerer.seen.size(), 1);
    const auto& box = answerer.seen.first();
    QCOMPARE(box.title, QStringLiteral("Zepatone ver 1.03"));
    QCOMPARE(box.text, QStringLiteral("It is Quilla's birthday, today."));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttonCount, 1);
    QVERIFY2(!box.windowVisibleMeanwhile, "the greeting comes before the window is shown");
}

void TestApp::infoBox()
{
    Fixture f;
    f.window->frmZEPA_Load();
    MessageBoxAnswerer answerer;
    f.window->mnuInfo->trigger();
    // The count is right as soon as trigger() returns, without a wait: the box was shown and
    // answered inside the call.
    QCOMPARE(answerer.seen.size(), 1);
    const auto& box = answerer.seen.first();
    QCOMPARE(box.title, QStringLiteral("Zepatone ver 1.03"));
    QCOMPARE(box.icon, QMessageBox::Information);
    QCOMPARE(box.buttonCount, 1);
    const QStringList lines = box.text.split(QLatin1Char('\n'));
    // The number of lines is settled first, since the checks below index all three.
    QCOMPARE(lines.size(), 3);
    // Who made the program, then how to reach them.
    QVERIFY2(lines[0].contains(QLatin1String(ZEPA_MAKERS)), qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(QLatin1String(ZEPA_CONTACT)), qPrintable(lines[1]));
    QVERIFY(lines[1].startsWith(QLatin1Char('(')) && lines[1].endsWith(QLatin1Char(')')));
    QVERIFY(lines[2].startsWith(QLatin1Char('(')) && lines[2].endsWith(QLatin1Char(')')));
}

void TestApp::everyControlAndItemHasAnAccessibleName()
{
    Fixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    // This takes in the unnamed widgets that controlTableIsWhole passes over: a screen reader may
    // come upon any of them.
    for (QWidget* widget : f.window->centralWidget()->findChildren<QWidget*>()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        QVERIFY2(face, qPrintable(widget->objectName()));
        QVERIFY2(!face->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
    }
    for (QMenu* menu : f.window->findChildren<QMenu*>()) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(face);
        // The children of a menu's accessible interface are its items, those that open submenus
        // included. A separator has nothing to read out, so it may stay without a name.
        for (int i = 0; i < face->childCount(); ++i) {
            QAccessibleInterface* item = face->child(i);
            if (item->role() == QAccessible::Separator)
                continue;
            QVERIFY2(!item->text(QAccessible::Name).isEmpty(), qPrintable(menu->objectName()));
        }
    }
}

void TestApp::menusOpenFromTheKeyboard_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QByteArray>("settings"); // zepa01.ini before start-up; none without it
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("highlighted"); // the item Enter then chooses
    QTest::addRow("F10") << QKeyCombination(Qt::Key_F10) << QByteArray() << "mnuFile" << "mnuLangSet";
    QTest::addRow("Alt+F") << QKeyCombination(Qt::ALT, Qt::Key_F) << QByteArray() << "mnuFile" << "mnuLangSet";
    // Without start-up every slot is still shown, so the first item, Programer, gets the
    // highlight.
    QTest::addRow("Alt+L before start-up") << QKeyCombination(Qt::ALT, Qt::Key_L) << QByteArray() << "mnuLanguage"
                                           << "mnuProgramer";
    // These settings put German and Italian in use. The highlight has to pass the hidden items at
    // the top of the menu and land on German, the first one shown.
    QTest::addRow("Alt+L past the slots out of use")
        << QKeyCombination(Qt::ALT, Qt::Key_L) << QByteArray("*GermoN\r\nGerman\r\n*ItaloN\r\nItalian\r\n")
        << "mnuLanguage" << "mnuGerman";
    QTest::addRow("Alt+S, onto a submenu") << QKeyCombination(Qt::ALT, Qt::Key_S) << QByteArray() << "mnuSetting"
                                           << "mnuTimeAnounce";
}

void TestApp::menusOpenFromTheKeyboard()
{
    QFETCH(QKeyCombination, key);
    QFETCH(QByteArray, settings);
    QFETCH(QString, menu);
    QFETCH(QString, highlighted);
    Fixture f;
    // Start-up runs only for rows with settings; the others test the menus as constructed.
    if (!settings.isEmpty()) {
        f.workDir.writeFile(QStringLiteral("zepa01.ini"), settings);
        f.window->frmZEPA_Load();
    }
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // The key goes to the native window, not to a chosen widget, so Qt's own dispatch decides
    // which menu answers it, as with a real key press.
    QTest::keyClick(f.window->windowHandle(), key.key(), key.keyboardModifiers());
    QAction* active = f.window->menuBar()->activeAction();
    QVERIFY(active);
    QCOMPARE(active->objectName(), menu);
    QVERIFY(active->menu()->isVisible());
    QAction* item = active->menu()->activeAction();
    QVERIFY2(item, "no item is highlighted");
    QCOMPARE(item->objectName(), highlighted);
    // A highlighted submenu stays shut until Enter or Right opens it.
    if (item->menu())
        QVERIFY(!item->menu()->isVisible());

    // Enter alone chooses it: an item runs, a submenu opens.
    QSignalSpy chosen(item, &QAction::triggered);
    QTest::keyClick(active->menu(), Qt::Key_Return);
    if (QMenu* submenu = item->menu()) {
        QVERIFY(submenu->isVisible());
        // The submenu closes before its parent, so no popup is left holding the keyboard when the
        // window is destroyed.
        submenu->close();
        active->menu()->close();
    } else {
        QCOMPARE(chosen.size(), 1);
    }
    // The F10 and Alt+F rows choose Language Set, which can leave the language dialog open.
    f.window->languages().closeDialog();
}

void TestApp::escapeGivesTheKeyboardBack_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys"); // the last one is Escape
    QTest::addColumn<bool>("withLanguages");         // a zepa01.ini that puts slots in use
    const QKeyCombination escape(Qt::Key_Escape);
    QTest::addRow("F10, Escape") << QList<QKeyCombination>{QKeyCombination(Qt::Key_F10), escape} << true;
    QTest::addRow("Alt+S, Escape") << QList<QKeyCombination>{QKeyCombination(Qt::ALT, Qt::Key_S), escape} << true;
    // Right opens the highlighted submenu, so this row needs two Escapes: one to shut the submenu
    // and one to leave the menu.
    QTest::addRow("Alt+S, Right, Escape, Escape")
        << QList<QKeyCombination>{QKeyCombination(Qt::ALT, Qt::Key_S), QKeyCombination(Qt::Key_Right), escape, escape} << true;
    // Language Set has no submenu, so Right moves on to the Language menu instead, and a single
    // Escape must be enough.
    QTest::addRow("Alt+F, Right to the next menu, Escape")
        << QList<QKeyCombination>{QKeyCombination(Qt::ALT, Qt::Key_F), QKeyCombination(Qt::Key_Right), escape} << true;
    QTest::addRow("Alt+L on an empty menu, Escape") << QList<QKeyCombination>{QKeyCombination(Qt::ALT, Qt::Key_L), escape} << false;
}

// One Escape out of a menu leaves the bar: no menu is open, nothing of the
// bar is highlighted, and Time has the keyboard with its focus shown.
void TestApp::escapeGivesTheKeyboardBack()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(bool, withLanguages);
    Fixture f;
    if (withLanguages)
        f.workDir.writeFile(QStringLiteral("zepa01.ini"), "*EngloN\r\nEnglish\r\n*Language\r\nEnglish\r\n");
    f.window->frmZEPA_Load();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // The attribute must be absent at first, or finding it at the end would prove nothing about
    // the keys.
    QVERIFY(!f.window->testAttribute(Qt::WA_KeyboardFocusChange));
    for (const QKeyCombination key : keys) {
        // The receiver is looked up anew for every key, because each key may open or shut a popup.
        // An open popup takes the keyboard before the focus widget does.
        QWidget* receiver = QApplication::activePopupWidget();
        if (!receiver)
            receiver = QApplication::focusWidget();
        QVERIFY(receiver);
        QTest::keyClick(receiver, key.key(), key.keyboardModifiers());
    }
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(!f.window->menuBar()->activeAction());
    QCOMPARE(QApplication::focusWidget(), f.window->cmdNowTime);
    // Qt styles use this attribute to decide whether to draw the focus frame; without it Time
    // would have the focus but not show it.
    QVERIFY(f.window->testAttribute(Qt::WA_KeyboardFocusChange));
}

void TestApp::tabReachesTheAlarmControls()
{
    Fixture f;
    f.window->frmZEPA_Load();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QCOMPARE(QApplication::focusWidget(), f.window->cmdNowTime);

    // The item brings up the alarm frame, and only then can Tab reach the controls in it: hidden
    // widgets are left out of the tab order.
    f.window->mnuAlarmTime->trigger();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.window->txtAlarmTime);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.window->cmdAlrmOK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(f.window->fraAlarmSet->isHidden());

    // The ringing alarm gives Stop the focus, and stopping it hands the
    // focus back to Time.
    f.window->cmdNowTime->setFocus();
    // click() presses an enabled button even when it is not visible, so this does not depend on
    // the alarm frame being open.
    f.window->cmdAlarmTest->click();
    QCOMPARE(QApplication::focusWidget(), f.window->cmdAlarmStop);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!f.window->tmrAlarmInt->isActive());
    QCOMPARE(QApplication::focusWidget(), f.window->cmdNowTime);
}

void TestApp::endAndCloseEndTheProgram_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("File > End") << "end";
    QTest::addRow("the window's close command") << "close";
    QTest::addRow("close while the language dialog exists hidden") << "close with dialog";
}

void TestApp::endAndCloseEndTheProgram()
{
    QFETCH(QString, how);
    Fixture f;
    f.workDir.writeFile(QStringLiteral("zepa01.ini"), "*TimeInterval\r\n1min\r\n");
    // The file is read back as the yardstick for the end: ending without saving must leave it byte
    // for byte the same.
    const QByteArray before = f.workDir.readFile(QStringLiteral("zepa01.ini"));
    f.window->frmZEPA_Load();
    f.window->show();
    // Asking for the dialog creates it without showing it. Hidden or not, it must neither keep the
    // program alive nor outlive the closing.
    if (how.contains(QLatin1String("dialog")))
        static_cast<void>(f.window->languages().dialog());
    // The end is asked for from inside the event loop, because a quit that comes before exec() has
    // no effect. The locals captured by reference stay valid, since exec() runs within this
    // function.
    QTimer::singleShot(50, f.window.get(), [&] {
        if (how == QLatin1String("end"))
            f.window->mnuEnd->trigger();
        else
            f.window->close();
    });
    // A watchdog: if nothing ends the loop, the test fails instead of hanging.
    bool timedOut = false;
    QTimer::singleShot(5000, qApp, [&] { timedOut = true; QCoreApplication::exit(1); });
    // An ordinary end gives 0, while the watchdog leaves with 1, so a program that had to be
    // stopped fails right here.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!timedOut);
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->Timer1->isActive());
    QVERIFY(!f.window->Timer2->isActive());
    QVERIFY(f.window->languages().existingDialog() == nullptr);
    QCOMPARE(f.workDir.readFile(QStringLiteral("zepa01.ini")), before);
}

void TestApp::endWithAStuckOutput_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("End") << "mnuEnd";
    QTest::addRow("End(Save Setting)") << "mnuEndSaveSet";
    QTest::addRow("the window's close command") << "close";
}

// The sound system stops answering while the output is open: the program
// still ends within 3 s, the settings saved first where asked.
void TestApp::endWithAStuckOutput()
{
    QFETCH(QString, how);
    WorkDir work;
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
    // The control is shared, so the test can still steer the fake output after the device has
    // taken ownership of it.
    auto control = std::make_shared<FakeOutput::Control>();
    auto device = std::make_unique<WavMediaDevice>(std::make_unique<FakeOutput>(control));
    auto window = std::make_unique<frmZEPA>(clock, *device);
    window->frmZEPA_Load();
    window->show();
    // The samples are interleaved, so this is a tenth of a second for one channel and less for
    // more: a rate of 48000 would give 4800 values, or 2400 frames in stereo.
    const std::vector<std::int16_t> samples(FakeOutput::kRate / 10, 1234);
    work.writeFile(QStringLiteral("clip.wav"), pcm16Wav(samples, FakeOutput::kRate, FakeOutput::kChannels));
    PlayWav(*device, QStringLiteral("clip.wav"));
    // The device keeps its output open for kRestMs, 1500 ms, after a clip, so it is still open now
    // and when the end is asked for 20 ms into the loop.
    QVERIFY(device->outputOpen());
    control->taking = false;
    control->blockClose = true;

    QElapsedTimer ending;
    QTimer::singleShot(20, window.get(), [&] {
        // The measurement starts with the request to end, so neither the playing nor the 20 ms
        // wait counts.
        ending.start();
        if (how == QLatin1String("close"))
            window->close();
        else
            window->findChild<QAction*>(how)->trigger();
    });
    bool timedOut = false;
    QTimer::singleShot(10000, qApp, [&] { timedOut = true; QCoreApplication::exit(1); });
    QCOMPARE(QApplication::exec(), 0);
    // As main() ends: the window goes, then the device.
    window.reset();
    // The device's destructor waits at most kLongestCloseMs, 1000 ms, for the blocked output,
    // which leaves 2000 of the 3000 ms for everything else.
    device.reset();
    const qint64 endMs = ending.elapsed();
    // Released only after the time is taken, so the whole shutdown is measured against a blocked
    // output, and before the checks below, since a failing one returns at once.
    control->release();
    QVERIFY(!timedOut);
    QVERIFY2(endMs <= 3000, qPrintable(QString::number(endMs)));
    // The test wrote no settings file itself, so the file's existence alone tells whether the
    // program saved.
    QCOMPARE(QFile::exists(QStringLiteral("zepa01.ini")), how == QLatin1String("mnuEndSaveSet"));
}

void TestApp::timeButtonHiddenWhileSpeaking_data()
{
    QTest::addColumn<bool>("byTheButton");
    QTest::addRow("the Time button pressed") << true;
    QTest::addRow("the announcement asked for by the scheduler or the bus") << false;
}

// The announcement tells the window that it speaks and that it is done; the
// window hides the Time button in between, whoever asked it to speak.
void TestApp::timeButtonHiddenWhileSpeaking()
{
    QFETCH(bool, byTheButton);

    Fixture f;
    frmZEPA& w = *f.window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QList<bool> visibleDuringClip;
    // The callback notes whether the button is visible at the moment a clip is played, the one
    // time the hidden state can be seen from here: by the time the call below returns, the button
    // is back.
    f.device.setOnPlay([&](const QString&) { visibleDuringClip << w.cmdNowTime->isVisible(); });

    QVERIFY(w.cmdNowTime->isVisible());
    if (byTheButton)
        w.cmdNowTime->click();
    else
        w.announcer().cmdNowTime_Click();

    // Two empty lists would compare equal, so an announcement that played nothing has to fail here
    // first.
    QVERIFY(!visibleDuringClip.isEmpty());
    // Every entry must be false: after three clips the list expected is false, false, false.
    QCOMPARE(visibleDuringClip, QList<bool>(visibleDuringClip.size(), false));
    QVERIFY(w.cmdNowTime->isVisible());
}

// Makes main() with an application object and runs the private slots in the order declared, each
// once for every row of its _data function. The include after it is needed because a class with
// Q_OBJECT is defined in a source file.
QTEST_MAIN(TestApp)
#include "test_app.moc"
