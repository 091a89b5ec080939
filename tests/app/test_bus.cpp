/*
 * Checks the clock's D-Bus interface inside one process, against a private bus daemon that the
 * whole run shares. A test makes a Folder with settings, then a RunningClock that loads them and
 * goes on the bus, then a Client with a connection of its own that calls methods and reads
 * properties. The test's thread is also the window's thread, so whatever the clock does in its
 * window waits until events are handled, which is why many checks retry or wait. Sound goes to a
 * RecordingDevice, and the paths it lists show what was spoken. Most tests end by checking that
 * the settings folder is as it was.
 */
#include "app/ClockBus.h"
#include "app/SpeakOnce.h"
#include "app/frmZEPA.h"
#include "core/TableText.h"
#include "core/SlotTable.h"
#include "schedule/QuietHoursDialog.h"
#include "schedule/Scheduler.h"
#include "speech/Announcer.h"
#include "core/SpokenTime.h"
#include "tests/support/FakeClock.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/TestWav.h"
#include "tests/support/WorkDir.h"

#include <QAction>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Each setting is a line with its key and a line with its value, both ended by CR LF. The "before"
// values of the property tests, such as 15min and 07:30, come from here, so a change here must be
// made there too.
const QByteArray kSettings = "*TimeInterval\r\n15min\r\n*JapaoN\r\nJapanese\r\n*EngloN\r\nEnglish\r\n"
                             "*Language\r\nEnglish\r\n*AlrmoN\r\noFF\r\n*AlmTim\r\n07:30\r\n";

// RunningClock and Client both count here, so no two of them get the same connection name.
// connectToBus() returns the existing connection for a name already in use, and a clock and its
// caller would then share one.
int g_connections = 0;

// Finds the position in kIntervalItems by menu name, which is also the index into the window's
// intervalItems.
std::size_t intervalItem(std::string_view menuItem)
{
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
        if (kIntervalItems[i].menuItem == menuItem)
            return i;
    // A name that is not in the table gives the first item and no failure, so callers have to
    // spell the name as the table does.
    return 0;
}

// A clock as main() starts it, with its own connection to the test's bus.
struct RunningClock {
    // The members are built in the order they are declared: clock and device have to exist before
    // the window that is given them, and connectionName before the body uses it.
    RunningClock(const QString& address, const QTime& time = QTime(8, 15, 42))
        : clock(QDateTime(QDate(2026, 3, 4), time))
        , window(clock, device)
        , connectionName(QStringLiteral("clock-%1").arg(++g_connections))
    {
        // The settings are loaded before the bus object is made, so the first property read from
        // outside already sees the restored values. A Folder must therefore exist before a
        // RunningClock is made.
        window.frmZEPA_Load();
        bus = std::make_unique<ClockBus>(window, QDBusConnection::connectToBus(address, connectionName));
    }
    ~RunningClock()
    {
        // The destructor's body runs before the members are destroyed, so without this reset the
        // connection would be dropped while ClockBus was still alive. The next test needs the bus
        // name free again.
        bus.reset();
        QDBusConnection::disconnectFromBus(connectionName);
    }
    RunningClock(const RunningClock&) = delete;
    RunningClock& operator=(const RunningClock&) = delete;

    FakeClock clock;
    RecordingDevice device;
    frmZEPA window;
    QString connectionName;
    std::unique_ptr<ClockBus> bus;
};

// Another program on the same bus.
struct Client {
    // The connection is separate from the clock's, so calls really travel through the daemon.
    explicit Client(const QString& address)
        : name(QStringLiteral("client-%1").arg(++g_connections))
        , bus(QDBusConnection::connectToBus(address, name))
    {
    }
    ~Client() { QDBusConnection::disconnectFromBus(name); }
    // A copy would disconnect the same name in its destructor and cut off the other Client.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Only builds the message; call(), callLater() and getProperty() send it. The interface can be
    // replaced so that the standard properties interface is reached at the same service and path.
    [[nodiscard]] QDBusMessage method(const QString& member, const QString& interface = QString::fromLatin1(kBusInterface)) const
    {
        return QDBusMessage::createMethodCall(QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath), interface, member);
    }
    // Waits without handling events, as a program of its own would; the
    // clock must answer from its bus thread.
    [[nodiscard]] QDBusMessage call(const QString& member, int timeoutMs = 3000) const
    {
        return bus.call(method(member), QDBus::Block, timeoutMs);
    }
    // Sends and returns at once, so the test can go on working in the window's thread while the
    // reply is outstanding. The reply is seen once events are handled.
    [[nodiscard]] QDBusPendingCall callLater(const QString& member) const { return bus.asyncCall(method(member)); }
    // Returns the raw reply, so a refusal can still be told from a value.
    [[nodiscard]] QDBusMessage getProperty(const QString& property) const
    {
        QDBusMessage get = method(QStringLiteral("Get"), QStringLiteral("org.freedesktop.DBus.Properties"));
        get << QString::fromLatin1(kBusInterface) << property;
        return bus.call(get, QDBus::Block, 3000);
    }
    // Gives the value as text, so one column type serves all properties: a bool reads as "true" or
    // "false". A failed read becomes a text holding the error, which then shows up in the failed
    // comparison.
    [[nodiscard]] QString property(const QString& name) const
    {
        const QDBusMessage reply = getProperty(name);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QStringLiteral("<no answer: %1>").arg(reply.errorMessage());
        // Get wraps its result in a D-Bus variant, which has to be unpacked before the value can
        // be turned into text.
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    }

    // Declared before bus, because the connection is opened with this name.
    QString name;
    QDBusConnection bus;
};

// Records the PropertiesChanged signals the clock sends.
class ChangeRecorder final : public QObject {
    Q_OBJECT

public:
    // Holds the latest value for each property. A second signal for the same property replaces the
    // first, so this shows what changed but not how often.
    QVariantMap changed;

public slots:
    // The names in the third argument, properties reported as changed without a value, are not
    // recorded. A test that waits for a value here passes only if the signal carried it.
    void propertiesChanged(const QString& interface, const QVariantMap& properties, const QStringList&)
    {
        if (interface == QLatin1String(kBusInterface))
            changed.insert(properties);
    }
};

// Has to be called before the change under test, since earlier signals are not delivered later.
// The slot runs only while the test handles events, so what was recorded is looked at after a
// wait. Returns false if the subscription could not be made.
[[nodiscard]] bool recordChanges(Client& client, ChangeRecorder& recorder)
{
    return client.bus.connect(QString::fromLatin1(kBusService), QString::fromLatin1(kBusPath),
                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                              &recorder, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
}

// The desktop's notification service, played by the test.
class NotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Keeps the three texts the test compares; the other arguments of Notify() are dropped.
    struct Notice {
        QString appName;
        QString summary;
        QString body;
    };
    QList<Notice> notices;

public slots:
    // Qt derives the D-Bus signature from these parameter types, so they must stay as they are,
    // unnamed ones included, for the clock's call to find this slot.
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int)
    {
        notices.append({appName, summary, body});
        // The id returned is the count so far: 1 for the first notice, 2 for the second, and so
        // never 0.
        return uint(notices.size());
    }
};

// Builds the expected paths with voicePath() and keeps the order of the names, since the order in
// which clips play is part of what is compared.
QStringList pathsIn(const QString& folder, const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names)
        paths << voicePath(folder, name);
    return paths;
}

// Copies just the SpokenTime part of the announcer. Being a copy, it stays as it was when the
// announcer speaks again.
SpokenTime stateOf(const Announcer& announcer)
{
    return static_cast<const SpokenTime&>(announcer);
}

// Compares the fields one by one; a field added to SpokenTime is not compared until it is named
// here.
bool sameState(const SpokenTime& a, const SpokenTime& b)
{
    return a.strNowText == b.strNowText && a.strHourDigits == b.strHourDigits && a.strTensDigit == b.strTensDigit
        && a.strUnitsDigit == b.strUnitsDigit && a.strHourWav == b.strHourWav && a.strTensWav == b.strTensWav
        && a.strUnitsWav == b.strUnitsWav;
}

// A working folder with the settings above and nothing the clock writes.
struct Folder {
    Folder() { work.writeFile(QStringLiteral("zepa01.ini"), kSettings); }
    // The settings must match byte for byte and be the only entry. Hidden entries are listed too,
    // so a temporary or lock file left behind also fails the check.
    [[nodiscard]] bool untouched() const
    {
        return work.readFile(QStringLiteral("zepa01.ini")) == kSettings
            && QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) == QStringList{QStringLiteral("zepa01.ini")};
    }
    WorkDir work;
};

// The ways in which the announcement already under way can have been started, one for each data
// row of speakTimeWhileSpeakingIsPassedOver().
enum class Start { TimeButton, IntervalRule, AlarmRepeat, BusCall };

} // namespace

class TestBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void speakTimeDoesWhatTimeDoes_data();
    void speakTimeDoesWhatTimeDoes();
    void speakTimeWhileSpeakingIsPassedOver_data();
    void speakTimeWhileSpeakingIsPassedOver();
    void stopAlarm_data();
    void stopAlarm();
    void propertiesFollowTheMenus_data();
    void propertiesFollowTheMenus();
    void alarmTimeChangesOnlyAsTheLabelDoes();
    void propertiesCannotBeSet();
    void missedAlarmIsToldOnTheDesktop_data();
    void missedAlarmIsToldOnTheDesktop();
    void secondClockRunsWithoutTheName();
    void noSessionBusIsToldOnce();
    void speakOnceAsksTheRunningClock();
    void speakOnceWithoutAClock_data();
    void speakOnceWithoutAClock();

private:
    // One daemon serves all tests in turn. They follow each other on the same bus name, so each
    // clock must have let go of it before the next one starts.
    std::unique_ptr<PrivateBus> m_bus;
    QString m_address;
};

void TestBus::initTestCase()
{
    m_bus = std::make_unique<PrivateBus>();
    m_address = m_bus->address();
    // A skip in initTestCase() skips the whole run, so the tests below can rely on a usable
    // address.
    if (m_address.isEmpty())
        QSKIP("dbus-daemon could not be started");
}

void TestBus::speakTimeDoesWhatTimeDoes_data()
{
    // slot is an index into languageItems, where 1 is Japanese and 2 is English.
    QTest::addColumn<int>("slot");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("English at 8:15") << 2 << QTime(8, 15, 42) << pathsIn(QStringLiteral("English"), {"08h.wav", "15m.wav"});
    // At minute 0 a clip of its own follows the hour: 12:00 is 12h.wav, then oclock.wav. Hours are
    // spoken on a twelve-hour dial, so 20:05 in the next row starts with 08h.wav.
    QTest::addRow("English at noon") << 2 << QTime(12, 0, 3) << pathsIn(QStringLiteral("English"), {"12h.wav", "oclock.wav"});
    QTest::addRow("Japanese at 20:05") << 1 << QTime(20, 5, 0) << pathsIn(QStringLiteral("Japanese"), {"08h.wav", "05m.wav"});
}

// Speaks the same time twice, first through the bus and then with the Time button, and requires
// the same clips and the same announcer state from both.
void TestBus::speakTimeDoesWhatTimeDoes()
{
    QFETCH(int, slot);
    QFETCH(QTime, time);
    QFETCH(QStringList, expected);

    Folder folder;
    RunningClock clock(m_address, time);
    QVERIFY(clock.bus->holdsName());
    clock.window.languageItems[static_cast<std::size_t>(slot)]->trigger();
    Client client(m_address);

    const QDBusMessage reply = client.call(QStringLiteral("SpeakTime"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The reply does not wait for the speaking, which happens in this thread once events are
    // handled; hence the retry here and the plain comparison after the click below.
    QTRY_COMPARE(clock.device.played, expected);
    QVERIFY(!clock.window.cmdNowTime->isHidden());
    const SpokenTime afterCall = stateOf(clock.window.announcer());

    clock.device.played.clear();
    // Emptied so that the state comparison proves the click filled it in again; text left over
    // from the call would match without that.
    clock.window.announcer().strNowText.clear();
    clock.window.cmdNowTime->click();
    QCOMPARE(clock.device.played, expected);
    QVERIFY(sameState(afterCall, stateOf(clock.window.announcer())));
    QVERIFY(folder.untouched());
}

void TestBus::speakTimeWhileSpeakingIsPassedOver_data()
{
    QTest::addColumn<Start>("start");

    QTest::addRow("a press of Time") << Start::TimeButton;
    QTest::addRow("an announced minute") << Start::IntervalRule;
    QTest::addRow("an alarm repeat") << Start::AlarmRepeat;
    QTest::addRow("an earlier call") << Start::BusCall;
}

// Makes a second request from within the first announcement, then checks that it was answered,
// that nothing was added or queued, and that a later request speaks normally. 8:15:00 falls on the
// 15min interval, which the announced-minute row needs.
void TestBus::speakTimeWhileSpeakingIsPassedOver()
{
    QFETCH(Start, start);

    Folder folder;
    RunningClock clock(m_address, QTime(8, 15, 0));
    Client client(m_address);
    const QStringList once = pathsIn(QStringLiteral("English"), {"08h.wav", "15m.wav"});

    // While the first clip plays the window's thread is held; the calls
    // made then must be answered all the same, and change nothing.
    QDBusMessage duringCall;
    // Both results start out empty, so the comparisons below also fail if the callback never got
    // to make its calls.
    QString languageDuring;
    // Runs for each clip played, but acts on the first one only. The list is not cleared, so the
    // second announcement, clips 3 and 4, makes no calls from here.
    clock.device.setOnPlay([&](const QString&) {
        if (clock.device.played.size() != 1)
            return;
        duringCall = client.call(QStringLiteral("SpeakTime"));
        languageDuring = client.property(QStringLiteral("Language"));
    });

    switch (start) {
    case Start::TimeButton:
        clock.window.cmdNowTime->click();
        break;
    case Start::IntervalRule:
        clock.window.scheduler().Timer2_Tick();
        break;
    case Start::AlarmRepeat:
        clock.window.scheduler().tmrAlarmInt_Tick();
        break;
    case Start::BusCall:
        // The reply arrives while this thread is still blocked; the announcement itself begins
        // when QTRY_COMPARE below handles events.
        QCOMPARE(client.call(QStringLiteral("SpeakTime")).type(), QDBusMessage::ReplyMessage);
        break;
    }
    QTRY_COMPARE(clock.device.played, once);
    QCOMPARE(duringCall.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(languageDuring, QStringLiteral("English"));

    // Whatever the call left waiting would run now.
    QTest::qWait(300);
    QCOMPARE(clock.device.played, once);

    // Once the clock is silent again, a call speaks.
    QCOMPARE(client.call(QStringLiteral("SpeakTime")).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(clock.device.played, once + once);
    QVERIFY(folder.untouched());
}

void TestBus::stopAlarm_data()
{
    QTest::addColumn<bool>("ringing");
    QTest::addColumn<bool>("callWhileSpeaking");

    QTest::addRow("after the first repeat") << true << false;
    QTest::addRow("during the first repeat") << true << true;
    QTest::addRow("with no alarm ringing") << false << false;
}

// Calls StopAlarm at three moments: after a repeat, in the middle of one, and with no alarm
// ringing, where the call must still succeed and change nothing.
void TestBus::stopAlarm()
{
    QFETCH(bool, ringing);
    QFETCH(bool, callWhileSpeaking);

    Folder folder;
    RunningClock clock(m_address, QTime(7, 30, 4));
    Client client(m_address);
    Scheduler& scheduler = clock.window.scheduler();
    const QStringList once = pathsIn(QStringLiteral("English"), {"07h.wav", "30.wav"});

    // QDBusPendingCall has no default constructor, so it starts from a completed call. In each
    // data row either the callback or the line after the if block puts the real call in its place.
    QDBusPendingCall stop = QDBusPendingCall::fromCompletedCall(QDBusMessage());
    if (ringing) {
        // At 7:30:04 this tick starts the repeat timer. The repeat itself is called by hand below,
        // so the test does not depend on the timer's interval.
        scheduler.Timer2_Tick();
        QVERIFY(clock.window.tmrAlarmInt->isActive());
        if (callWhileSpeaking)
            clock.device.setOnPlay([&](const QString&) {
                // Sent from within the first clip without waiting for the answer, so the repeat
                // goes on while the request is pending.
                if (clock.device.played.size() == 1)
                    stop = client.callLater(QStringLiteral("StopAlarm"));
            });
        scheduler.tmrAlarmInt_Tick();
        // Both clips are there even when the request came during the first: the stop does not cut
        // an announcement short.
        QCOMPARE(clock.device.played, once);
        // The repeat has counted; Stop has not been handled yet.
        QCOMPARE(scheduler.state().intAlarmCount, 1);
        QVERIFY(!clock.window.cmdAlarmStop->isHidden());
    }
    if (!callWhileSpeaking)
        stop = client.callLater(QStringLiteral("StopAlarm"));

    // Handling events here lets the clock carry out the request. The checks that follow do not
    // wait, so the alarm has to be stopped by the time the reply is seen.
    QTRY_VERIFY(stop.isFinished());
    QVERIFY2(!stop.isError(), qPrintable(stop.error().message()));
    QVERIFY(!clock.window.tmrAlarmInt->isActive());
    QVERIFY(clock.window.cmdAlarmStop->isHidden());
    QCOMPARE(scheduler.state().intAlarmCount, 0);
    QCOMPARE(clock.device.played, ringing ? once : QStringList());
    QVERIFY(folder.untouched());
}

void TestBus::propertiesFollowTheMenus_data()
{
    // Names what the test operates. cmdAlrmOK and quietHoursItem get steps of their own; the other
    // names are looked up as the object names of menu actions.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::addRow("choosing Japanese") << "mnuJapanese" << "Language" << "English" << "Japanese";
    QTest::addRow("choosing 5min") << "mnu5Min" << "Interval" << "15min" << "5min";
    QTest::addRow("choosing Nothing") << "mnuNothing" << "Interval" << "15min" << "Nothing";
    QTest::addRow("O.K. on 6:45") << "cmdAlrmOK" << "AlarmTime" << "07:30" << "06:45";
    // An empty text means that no quiet hours are set. The test only ticks the box, so 22:00-07:00
    // is what the dialog holds when it opens.
    QTest::addRow("quiet hours taken in their dialog") << "quietHoursItem" << "QuietHours" << "" << "22:00-07:00";
    QTest::addRow("switching the chime on") << "chimeItem" << "Chime" << "false" << "true";
}

void TestBus::propertiesFollowTheMenus()
{
    QFETCH(QString, change);
    QFETCH(QString, property);
    QFETCH(QString, before);
    QFETCH(QString, after);

    Folder folder;
    RunningClock clock(m_address);
    Client client(m_address);
    ChangeRecorder recorder;
    // Subscribed before anything is changed, so that no signal is missed.
    QVERIFY(recordChanges(client, recorder));
    QCOMPARE(client.property(property), before);

    if (change == QLatin1String("cmdAlrmOK")) {
        clock.window.mnuAlarmTime->trigger();
        // Typed without a leading zero; the property is expected as 06:45.
        clock.window.txtAlarmTime->setText(QStringLiteral("6:45"));
        clock.window.cmdAlrmOK->click();
    } else if (change == QLatin1String("quietHoursItem")) {
        clock.window.quietHoursItem->trigger();
        QuietHoursDialog* dialog = clock.window.scheduler().quietHoursDialog();
        QVERIFY(dialog);
        dialog->quietHoursBox->setChecked(true);
        // Nothing changes before O.K.
        QTest::qWait(250);
        QCOMPARE(client.property(property), before);
        QVERIFY(recorder.changed.isEmpty());
        dialog->okButton->click();
    } else {
        auto* item = clock.window.findChild<QAction*>(change);
        // A misspelt object name gives a null pointer, which is caught here instead of crashing on
        // the next line.
        QVERIFY(item);
        item->trigger();
    }

    // The property must be right as soon as the change has been made, so it is read once without a
    // retry. The signal has to come through the daemon and be handled as an event, so the next
    // check does retry.
    QCOMPARE(client.property(property), after);
    QTRY_COMPARE(recorder.changed.value(property).toString(), after);
    // Nothing else was told to have changed.
    QCOMPARE(recorder.changed.keys(), QStringList{property});
    QVERIFY(folder.untouched());
}

// The label shows the alarm time as last confirmed; the property is the
// same, and neither follows the keys typed in the open frame.
void TestBus::alarmTimeChangesOnlyAsTheLabelDoes()
{
    Folder folder;
    RunningClock clock(m_address);
    Client client(m_address);
    ChangeRecorder recorder;
    QVERIFY(recordChanges(client, recorder));
    frmZEPA& w = clock.window;
    QLineEdit* box = w.txtAlarmTime;
    // Sends real key events, as a user's typing would. Selecting everything first makes the keys
    // replace the old text; otherwise "6:45" would be added to what is there.
    const auto type = [box](const QString& keys) {
        box->selectAll();
        QTest::keyClicks(box, keys);
    };
    // The property and the label agree, and a change was told only when
    // told is set; a signal would have arrived within the wait.
    const auto expect = [&](const QString& alarmTime, bool told) {
        QTest::qWait(250);
        QCOMPARE(client.property(QStringLiteral("AlarmTime")), alarmTime);
        QCOMPARE(w.lblAlarmTime->text(), QStringLiteral("alarm ") + alarmTime);
        QCOMPARE(recorder.changed.contains(QStringLiteral("AlarmTime")), told);
        if (told)
            QCOMPARE(recorder.changed.value(QStringLiteral("AlarmTime")).toString(), alarmTime);
        // Cleared so that the next step sees only signals caused after this one.
        recorder.changed.clear();
    };

    // Restored from the settings file.
    expect(QStringLiteral("07:30"), false);

    w.mnuAlarmTime->trigger();
    // An unfinished time must stay in the box as typed and must not reach the property or the
    // label.
    type(QStringLiteral("6:4"));
    QCOMPARE(box->text(), QStringLiteral("6:4"));
    expect(QStringLiteral("07:30"), false);
    type(QStringLiteral("6:45"));
    expect(QStringLiteral("07:30"), false);
    w.cmdAlrmOK->click();
    expect(QStringLiteral("06:45"), true);

    // Switched on with the frame open takes the typed time, as the label does.
    w.mnuAlarmTime->trigger();
    type(QStringLiteral("9:15"));
    expect(QStringLiteral("06:45"), false);
    w.mnuAlarmOn->trigger();
    expect(QStringLiteral("09:15"), true);

    // O.K. on a text that is no time keeps the time in effect, and says nothing.
    type(QStringLiteral("9:7x"));
    expect(QStringLiteral("09:15"), false);
    w.cmdAlrmOK->click();
    // The box gets back the text as it was accepted, 9:15, while the property and the label show
    // it with two digits for the hour, 09:15.
    QCOMPARE(box->text(), QStringLiteral("9:15"));
    expect(QStringLiteral("09:15"), false);
    QVERIFY(folder.untouched());
}

void TestBus::missedAlarmIsToldOnTheDesktop_data()
{
    QTest::addColumn<bool>("serviceThere");
    QTest::addRow("with a notification service") << true;
    QTest::addRow("without one") << false;
}

// Lets the alarm minute pass between two ticks and checks that the clock tells of it once and does
// not ring late, and that it keeps working where no one takes the notification.
void TestBus::missedAlarmIsToldOnTheDesktop()
{
    QFETCH(bool, serviceThere);
    const QString text = QStringLiteral("The alarm at 07:30 was missed while the computer was asleep.");
    Folder folder;
    Client desktop(m_address);
    NotificationService service;
    if (serviceThere) {
        // The object is registered before the service name, so that whoever finds the name also
        // finds the object behind it.
        QVERIFY(desktop.bus.registerObject(QString::fromLatin1(kNotificationsPath), &service, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.bus.registerService(QString::fromLatin1(kNotificationsService)));
    }
    RunningClock clock(m_address, QTime(7, 29, 50));
    Scheduler& scheduler = clock.window.scheduler();
    // This tick, at 7:29:50, gives the clock a last moment before the alarm. The jump of 300
    // seconds then leads to 7:34:50, so 7:30 lies between the two ticks.
    scheduler.Timer2_Tick();

    // Stopped for five minutes across the alarm minute.
    clock.clock.set(clock.clock.now().addSecs(300));
    // Expects the warning in both rows, with or without a notification service, and fails the test
    // if it does not come.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(text));
    scheduler.Timer2_Tick();
    clock.clock.advanceMs(1000);
    // Another tick one second later must not tell of the same alarm again; the count after the
    // wait below shows that.
    scheduler.Timer2_Tick();

    QVERIFY(!clock.window.tmrAlarmInt->isActive());
    if (serviceThere) {
        QTRY_COMPARE(service.notices.size(), 1);
        QCOMPARE(service.notices[0].appName, QStringLiteral("Zepatone"));
        QCOMPARE(service.notices[0].summary, QStringLiteral("Alarm missed"));
        QCOMPARE(service.notices[0].body, text);
        QTest::qWait(200);
        QCOMPARE(service.notices.size(), 1);
        desktop.bus.unregisterService(QString::fromLatin1(kNotificationsService));
        desktop.bus.unregisterObject(QString::fromLatin1(kNotificationsPath));
    } else {
        // The clock goes on answering on the bus.
        QCOMPARE(desktop.property(QStringLiteral("AlarmTime")), QStringLiteral("07:30"));
    }
    QVERIFY(folder.untouched());
}

void TestBus::propertiesCannotBeSet()
{
    Folder folder;
    RunningClock clock(m_address);
    Client client(m_address);

    for (const QString& property : {QStringLiteral("Language"), QStringLiteral("Interval"), QStringLiteral("AlarmTime"),
                                    QStringLiteral("QuietHours"), QStringLiteral("Chime")}) {
        QDBusMessage set = client.method(QStringLiteral("Set"), QStringLiteral("org.freedesktop.DBus.Properties"));
        // Set takes the interface, the property and the value wrapped in a variant. 06:00 is a
        // valid time, so AlarmTime is not refused for a malformed value.
        set << QString::fromLatin1(kBusInterface) << property << QVariant::fromValue(QDBusVariant(QStringLiteral("06:00")));
        const QDBusMessage reply = client.bus.call(set, QDBus::Block, 3000);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }
    QCOMPARE(client.property(QStringLiteral("AlarmTime")), QStringLiteral("07:30"));
    QCOMPARE(clock.window.txtAlarmTime->text(), QStringLiteral("07:30"));
    QVERIFY(folder.untouched());
}

void TestBus::secondClockRunsWithoutTheName()
{
    Folder folder;
    // On the heap so that it can be ended in the middle of the test while the second clock lives
    // on.
    auto first = std::make_unique<RunningClock>(m_address);
    // Has to come before the second clock is made, because the message is written while its
    // ClockBus is being constructed.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("Another clock holds")));
    RunningClock second(m_address);
    QVERIFY(first->bus->holdsName());
    QVERIFY(!second.bus->holdsName());

    Client client(m_address);
    QCOMPARE(client.call(QStringLiteral("SpeakTime")).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(!first->device.played.isEmpty());
    // Gives the second clock time to speak if the call had reached it as well.
    QTest::qWait(200);
    QVERIFY(second.device.played.isEmpty());

    // The second clock works as before.
    second.window.cmdNowTime->click();
    QCOMPARE(second.device.played, first->device.played);

    // The name goes with the clock that held it.
    first.reset();
    // The name must become free: the second clock does not take it over when the first one goes.
    QTRY_VERIFY(!client.bus.interface()->isServiceRegistered(QString::fromLatin1(kBusService)));
    QVERIFY(folder.untouched());
}

namespace {

// Global because a Qt message handler is a plain function and cannot carry a pointer to a test's
// own list.
QStringList g_appMessages;

void recordAppMessages(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // The category may be null, so it is tested first. Messages of other categories are dropped,
    // not passed on to the previous handler.
    if (context.category && QByteArray(context.category) == "zepatone.app")
        g_appMessages << message;
}

} // namespace

// Runs a window whose bus connection fails and uses it normally. The changes of language and
// interval would be announced on a bus; here they must add no further message.
void TestBus::noSessionBusIsToldOnce()
{
    Folder folder;
    g_appMessages.clear();
    // Installed before the window is made, and put back only after the inner block has destroyed
    // the window and the bus object, so messages from starting up and closing down count too.
    const QtMessageHandler previous = qInstallMessageHandler(recordAppMessages);
    {
        FakeClock fakeClock(QDateTime(QDate(2026, 3, 4), QTime(8, 15)));
        RecordingDevice device;
        frmZEPA window(fakeClock, device);
        window.frmZEPA_Load();
        const QString name = QStringLiteral("nobus");
        const ClockBus bus(window, QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zepatone-bus"), name));
        QVERIFY(!bus.holdsName());

        window.cmdNowTime->click();
        window.languageItems[1]->trigger();
        window.intervalItems[intervalItem("mnu5Min")]->trigger();
        window.cmdNowTime->click();
        // The same 8:15 in both reading orders: English has one clip for 15 minutes, Japanese says
        // ten and then five.
        QCOMPARE(device.played, pathsIn(QStringLiteral("English"), {"08h.wav", "15m.wav"})
                                    + pathsIn(QStringLiteral("Japanese"), {"08h.wav", "10.wav", "05m.wav"}));
        QDBusConnection::disconnectFromBus(name);
    }
    qInstallMessageHandler(previous);
    QCOMPARE(g_appMessages.size(), 1);
    QVERIFY2(g_appMessages.constFirst().contains(QLatin1String("No session bus")), qPrintable(g_appMessages.constFirst()));
    QVERIFY(folder.untouched());
}

void TestBus::speakOnceAsksTheRunningClock()
{
    Folder folder;
    RunningClock clock(m_address);
    Client client(m_address);
    // Set to 9:45 while the running clock is at 8:15, so the clips show whose time was spoken.
    FakeClock here(QDateTime(QDate(2026, 3, 4), QTime(9, 45)));
    RecordingDevice device;

    const SpeakOnceResult result = speakOnce(client.bus, device, here);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.message.isEmpty());
    QTRY_COMPARE(clock.device.played, pathsIn(QStringLiteral("English"), {"08h.wav", "15m.wav"}));
    QVERIFY(device.played.isEmpty());
    QVERIFY(folder.untouched());
}

void TestBus::speakOnceWithoutAClock_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("voiceFolders"); // made with every file 8:15 is spoken with
    QTest::addColumn<QStringList>("expected");     // empty: nothing to speak

    const QStringList english{"08h.wav", "15m.wav"};
    const QStringList japanese{"08h.wav", "10.wav", "05m.wav"};
    const QStringList all{"English", "Japanese", "MyVoice", "User01", "Programer"};
    QTest::addRow("English chosen") << kSettings << all << pathsIn("English", english);
    // The settings are taken in order: slot 11 is first named MyVoice, so the language User11 then
    // leads to the folder MyVoice. In the next row the language comes before its slot is named,
    // and the folder stays User01.
    QTest::addRow("a user slot under its own name")
        << QByteArray("*Us11oN\r\nMyVoice\r\n*Language\r\nUser11\r\n") << all << pathsIn("MyVoice", english);
    QTest::addRow("the language named before its slot keeps the built-in name")
        << QByteArray("*Language\r\nUser01\r\n*Us01oN\r\nMyVoice\r\n") << all << pathsIn("User01", japanese);
    // Names are matched with their case: "english" is not "English", and the choice falls to
    // Programer, which is read in the Japanese order.
    QTest::addRow("no built-in name chooses Programer")
        << QByteArray("*EngloN\r\nEnglish\r\n*Language\r\nenglish\r\n") << all << pathsIn("Programer", japanese);
    QTest::addRow("no language pair") << QByteArray("*EngloN\r\nEnglish\r\n") << all << QStringList();
    QTest::addRow("no settings file") << QByteArray() << all << QStringList();
    QTest::addRow("the voice folder is missing") << kSettings << QStringList{"Japanese"} << QStringList();
}

void TestBus::speakOnceWithoutAClock()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, voiceFolders);
    QFETCH(QStringList, expected);

    WorkDir work;
    // Empty settings mean no file at all, not an empty file.
    if (!settings.isEmpty())
        work.writeFile(QStringLiteral("zepa01.ini"), settings);
    int tone = 0;
    // 15m.wav only where the English order reads it: in a folder of the
    // Japanese order it is the whole-minute clip that 8:15 would be said with.
    const QStringList japaneseOrder{"Japanese", "User01", "Programer"};
    for (const QString& voice : voiceFolders)
        for (const char* name : {"08h.wav", "10.wav", "05m.wav", "15m.wav"})
            if (!japaneseOrder.contains(voice) || QLatin1String(name) != QLatin1String("15m.wav"))
                work.writeFile(voice + QLatin1Char('/') + QLatin1String(name), toneWav(300 + 50 * ++tone, 60));
    const QStringList before = QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // A bus with no clock on it.
    Client client(m_address);
    // 20:15 needs the same clips as 8:15, since the hour is spoken on a twelve-hour dial.
    FakeClock here(QDateTime(QDate(2026, 3, 4), QTime(20, 15, 59)));
    RecordingDevice device;
    const SpeakOnceResult result = speakOnce(client.bus, device, here);

    QCOMPARE(device.played, expected);
    // Having nothing to speak is a failure with exit code 1 and a message; after speaking, the
    // code is 0 and the message is empty.
    QCOMPARE(result.exitCode, expected.isEmpty() ? 1 : 0);
    QCOMPARE(result.message.isEmpty(), !expected.isEmpty());
    QCOMPARE(work.readFile(QStringLiteral("zepa01.ini")), settings);
    // Catches a settings file or folder created by the attempt, above all in the row that starts
    // without settings.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// The clock's window is made of widgets, so the test needs a full GUI application object.
QTEST_MAIN(TestBus)
#include "test_bus.moc"
