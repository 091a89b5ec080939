/*
 * Builds the clock's main window from tables and fixed names, then hands its widgets, menu items
 * and timers to the objects that do the work. The constructor makes the widgets first, the
 * subsystems on top of them next and the signal connections last, because each stage uses pointers
 * set by the one before. frmZEPA_Load then restores the settings and starts two of the timers,
 * after which ticks and clicks are passed on to the subsystems. Ending by menu or by the title bar
 * runs through mnuEnd_Click, with m_ending keeping the two paths from calling each other in a
 * circle.
 */
#include "app/frmZEPA.h"

#include "app/AppLog.h"
#include "app/ControlTable.h"
#include "app/Icon.h"
#include "clock/Clock.h"
#include "clock/ClockFace.h"
#include "core/TableText.h"
#include "ui/MenuBarKeys.h"
#include "ui/WindowMetrics.h"
#include "languages/LanguageSlots.h"
#include "schedule/Scheduler.h"
#include "settings/SettingsFile.h"
#include "speech/Announcer.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Heads the two message boxes shown from here; the window's own caption is not set from it in the
// constructor.
const QString kTitle = QStringLiteral("Zepatone ver 1.03");

// The client area below the menu bar, in twips.
constexpr int kClientWidth = 2955;
// There are 1440 twips to the inch, so at 96 dpi one pixel is 15 twips and the area of 2955 by
// 1800 comes to 197 by 120 pixels.
constexpr int kClientHeight = 1800;
// The window's starting position, also in twips: 76 pixels from the left and 151 from the top at
// 96 dpi.
constexpr int kLeft = 1140;
constexpr int kTop = 2265;

// Menu items here carry their marks only through the handlers, as the
// settings writer and the tests read them: a checkable QAction would
// otherwise flip its own mark before the handler runs.
template <typename Handler>
void connectClick(QAction* action, Handler handler)
{
    // Qt has already flipped the mark when triggered arrives, and `checked` is the new state. An
    // unmarked item that is clicked arrives with true, is set back to false, and only then does
    // the handler decide. setChecked does not emit triggered, so this cannot call itself.
    QObject::connect(action, &QAction::triggered, action, [action, handler](bool checked) {
        if (action->isCheckable())
            action->setChecked(!checked);
        handler();
    });
}

QAction* addItem(QMenu* menu, std::string_view name, std::string_view caption, bool checkable)
{
    QAction* action = menu->addAction(tableText(caption));
    action->setObjectName(tableText(name));
    action->setCheckable(checkable);
    return action;
}

// Takes plain literals for the items that are not in a table. The explicit string_view arguments
// select the overload above; passing the pointers on unchanged would call this function again.
QAction* addItem(QMenu* menu, const char* name, const char* caption, bool checkable = false)
{
    return addItem(menu, std::string_view(name), std::string_view(caption), checkable);
}

// Makes one widget from its table row. The caller passes the place already scaled to pixels, and
// the object name is what tells the widget apart later.
QWidget* makeControl(const ControlItem& item, QWidget* parent, const QRect& place)
{
    const QString text = tableText(item.text);
    QWidget* control = nullptr;
    switch (item.kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(text, parent);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setAlignment(Qt::AlignCenter);
        // Folder names are shown as typed, never read as markup.
        label->setTextFormat(Qt::PlainText);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(item.textColour.red, item.textColour.green, item.textColour.blue));
        label->setPalette(palette);
        // A transparent label leaves its background unpainted, so its parent shows through.
        label->setAutoFillBackground(!item.transparent);
        // An auto-sized label stays on one line, while the others wrap inside their fixed
        // rectangle.
        label->setWordWrap(!item.autoSize);
        control = label;
        break;
    }
    case ControlKind::Button: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        control = button;
        break;
    }
    case ControlKind::TextBox: {
        auto* edit = new QLineEdit(text, parent);
        edit->setAlignment(Qt::AlignCenter);
        control = edit;
        break;
    }
    case ControlKind::Frame:
        control = new QGroupBox(text, parent);
        break;
    }
    control->setObjectName(tableText(item.name));
    control->setGeometry(place);
    // A child that was not hidden explicitly would appear together with the window when that is
    // first shown.
    if (!item.visible)
        control->hide();
    return control;
}

// The timer is returned stopped, and repeats at the interval once started.
QTimer* makeTimer(QObject* parent, const char* name, int intervalMs)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(intervalMs);
    // A precise timer fires once, late, after the thread was held by an
    // announcement, and never replays the periods it missed.
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
}

} // namespace

frmZEPA::frmZEPA(const Clock& clock, MediaDevice& mmctlWavFile, QWidget* parent)
    : QMainWindow(parent)
    , m_clock(clock)
    , m_mmctlWavFile(mmctlWavFile)
{
    setObjectName(QStringLiteral("frmZEPA"));
    // CustomizeWindowHint switches off the default title bar set, so only the buttons listed here
    // are asked for. There is no maximize button, in keeping with the fixed size set below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(programIcon());
    // The layout in twips was drawn for the classic 8-point dialog font;
    // larger desktop defaults would clip the label texts.
    QFont windowFont = font();
    windowFont.setPointSizeF(8.25);
    setFont(windowFont);

    createControls();
    createMenus();
    createTimers();

    const qreal dpi = logicalDpiOf(this);
    const int clientWidth = twipsToPixels(kClientWidth, dpi);
    const int clientHeight = twipsToPixels(kClientHeight, dpi);
    centralWidget()->setFixedSize(clientWidth, clientHeight);
    // Measured after createMenus, since the height depends on the menus and on the font set above.
    // A result of zero or less means no usable height for that width, and the size hint is taken
    // instead.
    const int menuHeight = menuBar()->heightForWidth(clientWidth);
    setFixedSize(clientWidth, clientHeight + (menuHeight > 0 ? menuHeight : menuBar()->sizeHint().height()));
    move(twipsToPixels(kLeft, dpi), twipsToPixels(kTop, dpi));

    // The order follows the references: the announcer needs the languages, the scheduler needs the
    // announcer and the face, and the settings need the languages and the scheduler. The members
    // are declared in the same order, so they are destroyed in reverse and none outlives what it
    // refers to.
    m_face = std::make_unique<ClockFace>(m_clock, lblAMPM, lblTime, this);
    m_languages = std::make_unique<LanguageSlots>(languageItems, lblLanguage, this);
    m_announcer = std::make_unique<Announcer>(m_clock, m_mmctlWavFile, *m_languages);
    // These are copies of the pointers, so all of them must have been set by the three create
    // functions before this point.
    ScheduleControls controls;
    controls.window = this;
    controls.Timer2 = Timer2;
    controls.tmrAlarmInt = tmrAlarmInt;
    controls.lblTimeInterval = lblTimeInterval;
    controls.intervalItems = intervalItems;
    controls.mnuAlarmOn = mnuAlarmOn;
    controls.mnuAlarmTime = mnuAlarmTime;
    controls.fraAlarmSet = fraAlarmSet;
    controls.txtAlarmTime = txtAlarmTime;
    controls.lblAlarmTime = lblAlarmTime;
    controls.cmdAlarmStop = cmdAlarmStop;
    controls.cmdNowTime = cmdNowTime;
    controls.quietHoursItem = quietHoursItem;
    controls.chimeItem = chimeItem;
    m_scheduler = std::make_unique<Scheduler>(m_clock, *m_announcer, *m_face, controls);
    m_settings = std::make_unique<SettingsFile>(*m_languages, *m_scheduler, this);

    // Must follow the subsystems, because it connects to signals of the announcer object itself.
    connectHandlers();
    createKeyboardAccess();
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares. The subsystems go first; the child widgets are deleted afterwards by the base class,
// so they still exist while the subsystems are destroyed.
frmZEPA::~frmZEPA() = default;

void frmZEPA::createControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    const qreal dpi = logicalDpiOf(this);
    const auto place = [dpi](int left, int top, int width, int height) {
        return twipsRect(left, top, width, height, dpi);
    };

    // Maps each name to its widget, starting with the client area. A row's parent must therefore
    // be the client or stand earlier in kControls, or the lookup gives null.
    QHash<QString, QWidget*> made{{tableText(kClientName), client}};
    for (const ControlItem& item : kControls) {
        QWidget* parent = made.value(tableText(item.parent));
        Q_ASSERT(parent);
        made.insert(tableText(item.name), makeControl(item, parent, place(item.left, item.top, item.width, item.height)));
    }
    // Fills a member by name, taking the wanted widget type from the member itself. A misspelt
    // name or a wrong type gives null, which the assertion catches in debug builds only.
    const auto control = [&made]<typename Widget>(Widget*& member, const char* name) {
        member = qobject_cast<Widget*>(made.value(QString::fromLatin1(name)));
        Q_ASSERT(member);
    };
    control(lblAMPM, "lblAMPM");
    control(lblTime, "lblTime");
    control(lblLanguage, "lblLanguage");
    control(lblTimeInterval, "lblTimeInterval");
    control(cmdNowTime, "cmdNowTime");
    control(lblAlarmTime, "lblAlarmTime");
    control(fraAlarmSet, "fraAlarmSet");
    control(txtAlarmTime, "txtAlarmTime");
    control(cmdAlrmOK, "cmdAlrmOK");
    control(cmdAlarmTest, "cmdAlarmTest");
    control(cmdAlarmStop, "cmdAlarmStop");

    lblAMPM->setFont(japaneseFont(kMinchoFamily, 14.25, true, true));
    lblTime->setFont(japaneseFont(kMinchoFamily, 24, true, true));
    cmdAlarmStop->setFont(japaneseFont(kGothicFamily, 20.25, true));
}

void frmZEPA::createMenus()
{
    mnuFile = menuBar()->addMenu(QStringLiteral("File"));
    // The menu's action carries the plain name and the menu itself the same name with "Menu"
    // added, so that a search by object name can tell them apart.
    mnuFile->menuAction()->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->setObjectName(QStringLiteral("mnuFileMenu"));
    mnuLangSet = addItem(mnuFile, "mnuLangSet", "Language Set");
    mnuSaveSet = addItem(mnuFile, "mnuSaveSet", "Save Setting");
    mnuInfo = addItem(mnuFile, "mnuInfo", "Info.");
    mnuFile->addSeparator()->setObjectName(QStringLiteral("sep"));
    mnuEndSaveSet = addItem(mnuFile, "mnuEndSaveSet", "End(Save Setting)");
    mnuEnd = addItem(mnuFile, "mnuEnd", "End");

    mnuLanguage = menuBar()->addMenu(QStringLiteral("Language"));
    mnuLanguage->menuAction()->setObjectName(QStringLiteral("mnuLanguage"));
    mnuLanguage->setObjectName(QStringLiteral("mnuLanguageMenu"));
    for (const LanguageSlot& slot : kSlots) {
        if (slot.index == kUser00Position)
            mnuUser00 = addItem(mnuLanguage, kUser00MenuItem, kUser00Caption, false);
        // Stored by the slot's own index, not by its place in the loop. connectHandlers passes the
        // same index to selectSlot, so the two must agree.
        languageItems[static_cast<std::size_t>(slot.index)] = addItem(mnuLanguage, slot.menuItem, slot.builtInName, true);
    }
    languageItems[0]->setChecked(true);

    mnuSetting = menuBar()->addMenu(QStringLiteral("Setting"));
    mnuSetting->menuAction()->setObjectName(QStringLiteral("mnuSetting"));
    mnuSetting->setObjectName(QStringLiteral("mnuSettingMenu"));
    mnuTimeAnounce = mnuSetting->addMenu(QStringLiteral("Time Announce Interval"));
    mnuTimeAnounce->menuAction()->setObjectName(QStringLiteral("mnuTimeAnounce"));
    mnuTimeAnounce->setObjectName(QStringLiteral("mnuTimeAnounceMenu"));
    // The position in kIntervalItems is also the number later given to selectInterval, so the
    // array keeps the table's order.
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
        intervalItems[i] = addItem(mnuTimeAnounce, kIntervalItems[i].menuItem, kIntervalItems[i].caption, true);
    mnuAlamSet = mnuSetting->addMenu(QStringLiteral("Alarm"));
    mnuAlamSet->menuAction()->setObjectName(QStringLiteral("mnuAlamSet"));
    mnuAlamSet->setObjectName(QStringLiteral("mnuAlamSetMenu"));
    mnuAlarmOn = addItem(mnuAlamSet, "mnuAlarmOn", "AlarmON", true);
    mnuAlarmTime = addItem(mnuAlamSet, "mnuAlarmTime", "Time");
    // The quiet hours' caption shows them; the scheduler sets it.
    quietHoursItem = addItem(mnuSetting, "quietHoursItem", "Quiet Hours\u2026");
    chimeItem = addItem(mnuSetting, "chimeItem", "Chime", true);
}

void frmZEPA::createTimers()
{
    // All three are made stopped. frmZEPA_Load starts Timer1 and Timer2, while tmrAlarmInt is
    // handed to the scheduler and is only stopped from this window.
    Timer1 = makeTimer(this, "Timer1", 1000);
    Timer2 = makeTimer(this, "Timer2", 1000);
    tmrAlarmInt = makeTimer(this, "tmrAlarmInt", 1000);
}

void frmZEPA::connectHandlers()
{
    // frmZEPA_Load starts Timer1 with an interval of 0, which a QTimer would go on repeating, so
    // each tick has to set the time of the next one.
    connect(Timer1, &QTimer::timeout, this, [this] {
        // Re-aimed before the face is drawn, as the scheduler tick is.
        m_face->startAtNextSecond(Timer1);
        m_face->Timer1_Tick();
    });
    connect(Timer2, &QTimer::timeout, this, [this] { m_scheduler->Timer2_Tick(); });
    connect(tmrAlarmInt, &QTimer::timeout, this, [this] { m_scheduler->tmrAlarmInt_Tick(); });

    connect(cmdNowTime, &QPushButton::clicked, this, [this] { m_announcer->cmdNowTime_Click(); });
    // The Time button is hidden while the clock speaks, whoever asked it to.
    connect(m_announcer.get(), &Announcer::speakingStarted, cmdNowTime, &QWidget::hide);
    connect(m_announcer.get(), &Announcer::speakingDone, cmdNowTime, &QWidget::show);
    connect(cmdAlrmOK, &QPushButton::clicked, this, [this] { m_scheduler->cmdAlrmOK_Click(); });
    connect(cmdAlarmStop, &QPushButton::clicked, this, [this] { m_scheduler->cmdAlarmStop_Click(); });
    connect(cmdAlarmTest, &QPushButton::clicked, this, [this] { m_scheduler->cmdAlarmTest_Click(); });

    connectClick(mnuLangSet, [this] { m_languages->mnuLangSet_Click(); });
    // Not checkable, so it needs no mark put back. The result is dropped here; mnuEndSaveSet_Click
    // is the caller that acts on it.
    connect(mnuSaveSet, &QAction::triggered, this, [this] { static_cast<void>(m_settings->mnuSaveSet_Click()); });
    connectClick(mnuInfo, [this] { mnuInfo_Click(); });
    connectClick(mnuEndSaveSet, [this] { mnuEndSaveSet_Click(); });
    connectClick(mnuEnd, [this] { mnuEnd_Click(); });

    // The item tables name the handlers: mnuEnglish_Click is the selection
    // of the slot whose item is mnuEnglish, mnu15Min_Click the choice of the
    // interval whose item is mnu15Min.
    for (std::size_t i = 0; i < kSlotCount; ++i)
        connectClick(languageItems[i], [this, i] { m_languages->selectSlot(static_cast<int>(i)); });
    // The index is captured by value, since the loop variable is gone by the time an item is
    // clicked.
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
        connectClick(intervalItems[i], [this, i] { m_scheduler->selectInterval(i); });
    connectClick(mnuAlarmOn, [this] { m_scheduler->mnuAlarmOn_Click(); });
    connectClick(mnuAlarmTime, [this] { m_scheduler->mnuAlarmTime_Click(); });
    connectClick(quietHoursItem, [this] { m_scheduler->quietHoursItem_Click(); });
    connectClick(chimeItem, [this] { m_scheduler->chimeItem_Click(); });
}

void frmZEPA::createKeyboardAccess()
{
    // Labels and buttons are announced by their texts; the alarm time box
    // has no text of its own to be known by.
    txtAlarmTime->setAccessibleName(QStringLiteral("Alarm time"));
    txtAlarmTime->setAccessibleDescription(QStringLiteral("Hour and minute in 24-hour style, for example 8:00"));
    lblAMPM->setAccessibleDescription(QStringLiteral("AM or PM"));
    lblTime->setAccessibleDescription(QStringLiteral("The time on the 12-hour dial"));
    lblLanguage->setAccessibleDescription(QStringLiteral("The language the time is spoken in"));
    lblTimeInterval->setAccessibleDescription(QStringLiteral("How often the time is spoken"));
    cmdNowTime->setAccessibleDescription(QStringLiteral("Speaks the time now"));
    cmdAlarmStop->setAccessibleDescription(QStringLiteral("Stops the ringing alarm"));

    // The menu captions carry no mnemonics, so the menus get keys of their
    // own: F10 opens the first menu, Alt with a menu's initial opens it.
    auto* menuKeys = new MenuBarKeys(this);
    // The keys are the initials of File, Language and Setting, so a renamed menu needs its key
    // changed here too.
    menuKeys->addItemKey(mnuFile->menuAction(), Qt::Key_F);
    menuKeys->addItemKey(mnuLanguage->menuAction(), Qt::Key_L);
    menuKeys->addItemKey(mnuSetting->menuAction(), Qt::Key_S);
}

void frmZEPA::frmZEPA_Load()
{
    // The month and day are padded to two digits and the year is left out, so this matches 23
    // January of every year. The date comes from m_clock, which lets a test choose it.
    if (m_clock.now().date().toString(QStringLiteral("MM/dd")) == QLatin1String("01/23")) {
        QMessageBox greeting(QMessageBox::Information, kTitle, QStringLiteral("It is Quilla's birthday, today."),
                             QMessageBox::Ok);
        // Runs its own event loop until the box is closed, which is why the timers are started
        // only at the end of this function.
        greeting.exec();
    }
    qCDebug(lcApp) << "starting in" << QDir::currentPath();
    m_scheduler->startUp();
    m_face->ShowDateCaption();
    m_languages->HideAllLanguages();
    // Runs after the scheduler's start-up and HideAllLanguages, so neither of them can undo what
    // the settings restore.
    m_settings->readSettings();
    mnuUser00->setEnabled(false);
    mnuUser00->setVisible(false);

    // Ticks that fell due during start-up (while the greeting waited) are
    // not handled before it has ended.
    // The face shows the time at once, then refreshes on each second.
    Timer1->start(0);
    // Keeps the 1000 ms interval from makeTimer, so its first tick is due a second from now.
    Timer2->start();
}

void frmZEPA::mnuInfo_Click()
{
    // The two macros must be string literals, because they are joined to their neighbours at
    // compile time.
    QMessageBox info(QMessageBox::Information, kTitle,
                     QStringLiteral("Zepatone, made by the " ZEPA_MAKERS "\n"
                                    "(write to them at " ZEPA_CONTACT ")\n"
                                    "(a clock that tells the time aloud from one folder of recordings per language)"),
                     QMessageBox::Ok, this);
    info.exec();
}

void frmZEPA::mnuEnd_Click()
{
    // Set before close(), which calls closeEvent directly. With the flag still false, closeEvent
    // would call back into this function.
    m_ending = true;
    Timer1->stop();
    Timer2->stop();
    tmrAlarmInt->stop();
    m_languages->closeDialog();
    close();
    // Leaves the event loop even if another window is still open.
    QCoreApplication::quit();
}

void frmZEPA::mnuEndSaveSet_Click()
{
    // A failed save has told the user why; ending now would lose the settings.
    if (m_settings->mnuSaveSet_Click())
        mnuEnd_Click();
}

// Closing from the title bar ends the program just as the End item does, without saving the
// settings. When the End item came first, m_ending is already true and the event is simply
// accepted.
void frmZEPA::closeEvent(QCloseEvent* event)
{
    if (!m_ending)
        mnuEnd_Click();
    event->accept();
}
