/*
 * Offers the running clock on the session bus through an endpoint object on a thread of its own,
 * and passes missed alarms to the desktop as notifications. Calls travel from the bus thread to
 * the window's thread as queued lambdas. Values travel the other way: a change signal makes
 * refreshProperties build a snapshot, copy it into the endpoint under a mutex and announce the
 * differences. Construction goes endpoint, thread, object, name; the destructor gives up the name
 * first and deletes the endpoint last.
 */
#include "app/ClockBus.h"

#include "app/AppLog.h"
#include "app/frmZEPA.h"
#include "core/TableText.h"
#include "languages/LanguageSlots.h"
#include "core/ScheduleState.h"
#include "schedule/Scheduler.h"
#include "speech/Announcer.h"

#include <QAction>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

// The object on the bus. It lives on the bus thread, so it answers while
// the window's thread is held by an announcement; it reads the window only
// through what the window's thread hands it.
class ClockBusEndpoint final : public QObject, protected QDBusContext {
    Q_OBJECT
    // kBusInterface; the property calls look the interface up by this name.
    Q_CLASSINFO("D-Bus Interface", "io.github.zepatone.Clock")
    Q_PROPERTY(QString Language READ language)
    Q_PROPERTY(QString Interval READ interval)
    Q_PROPERTY(QString AlarmTime READ alarmTime)
    Q_PROPERTY(QString QuietHours READ quietHours)
    Q_PROPERTY(bool Chime READ chime)

public:
    // windowSide is the context object of the queued calls: its thread runs them, and Qt discards
    // those still pending when it is destroyed. No parent is taken, because an object with a
    // parent cannot be moved to another thread.
    ClockBusEndpoint(const Announcer& announcer, QObject* windowSide, std::function<void()> speak, std::function<void()> stop)
        : m_announcer(announcer)
        , m_windowSide(windowSide)
        , m_speak(std::move(speak))
        , m_stop(std::move(stop))
    {
    }

    void setProperties(const BusProperties& properties)
    {
        const std::lock_guard lock(m_mutex);
        m_properties = properties;
    }

    [[nodiscard]] QString language() const { return properties().language; }
    [[nodiscard]] QString interval() const { return properties().interval; }
    [[nodiscard]] QString alarmTime() const { return properties().alarmTime; }
    [[nodiscard]] QString quietHours() const { return properties().quietHours; }
    [[nodiscard]] bool chime() const { return properties().chime; }

public slots:
    // Passed over while the clock speaks, and while an earlier request
    // waits for the window's thread to speak it.
    Q_SCRIPTABLE void SpeakTime()
    {
        // speaking() is asked first, so a call turned down for that reason leaves the flag alone.
        // exchange sets the flag and tells its old value in one step: of two calls in quick
        // succession the first gets false and goes on, the second gets true and returns.
        if (m_announcer.speaking() || m_requestWaiting.exchange(true)) {
            qCDebug(lcApp) << "SpeakTime passed over: the clock is speaking";
            return;
        }
        QMetaObject::invokeMethod(
            m_windowSide,
            [this] {
                // The flag falls after the speaking, not before, so a call that arrives while
                // m_speak runs is passed over too.
                m_speak();
                m_requestWaiting = false;
            },
            Qt::QueuedConnection);
    }

    // Answered once the alarm is stopped, which is after the announcement
    // in progress, as a press of Stop would be.
    Q_SCRIPTABLE void StopAlarm()
    {
        // Keeps Qt from answering by itself when the slot returns. The reply and the connection
        // are captured now, because message() and connection() are valid only during this call,
        // and the lambda runs later on another thread.
        setDelayedReply(true);
        QMetaObject::invokeMethod(
            m_windowSide,
            [this, reply = message().createReply(), bus = connection()] {
                // Does nothing when no alarm rings; the caller gets its reply all the same.
                m_stop();
                bus.send(reply);
            },
            Qt::QueuedConnection);
    }

private:
    // Copies the whole set under the lock, so a getter on the bus thread gets complete strings
    // even if setProperties runs at the same moment.
    [[nodiscard]] BusProperties properties() const
    {
        const std::lock_guard lock(m_mutex);
        return m_properties;
    }

    const Announcer& m_announcer;
    QObject* m_windowSide;
    const std::function<void()> m_speak;
    const std::function<void()> m_stop;
    // Set on the bus thread and cleared on the window's thread, hence atomic.
    std::atomic<bool> m_requestWaiting = false;
    mutable std::mutex m_mutex;
    BusProperties m_properties;
};

// Each early return leaves a state the destructor can take apart: without a connection there is
// neither endpoint nor thread; after a refused registration both exist, but m_holdsName stays
// false and the refresh signals stay unconnected.
ClockBus::ClockBus(frmZEPA& window, QDBusConnection connection)
    : m_window(window)
    , m_connection(std::move(connection))
{
    if (!m_connection.isConnected()) {
        qCInfo(lcApp).noquote() << "No session bus; the clock runs without offering itself there:"
                                << m_connection.lastError().message();
        return;
    }

    // A missed alarm is told on the desktop whether or not this clock holds
    // the name: it is this clock's alarm that was missed.
    connect(&window.scheduler(), &Scheduler::alarmMissed, this, &ClockBus::tellDesktop);

    m_endpoint = new ClockBusEndpoint(
        window.announcer(), this, [this] { m_window.announcer().cmdNowTime_Click(); },
        [this] {
            // The ringing is tested when the queued call runs, not when it arrived, so an alarm
            // that ended in between gets no click.
            Scheduler& scheduler = m_window.scheduler();
            if (scheduler.isAlarmRinging())
                scheduler.cmdAlarmStop_Click();
        });
    // Fills the endpoint before a caller can reach it. m_holdsName is still false, so no signal
    // goes out.
    refreshProperties();
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("bus"));
    // Qt runs the slots a bus call reaches on the thread the object lives on, so the move and the
    // start come before the registration lets calls in.
    m_endpoint->moveToThread(m_thread.get());
    m_thread->start();

    const QString path = QString::fromLatin1(kBusPath);
    if (!m_connection.registerObject(path, QString::fromLatin1(kBusInterface), m_endpoint,
                                     QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties)) {
        qCInfo(lcApp).noquote() << "The clock could not offer itself on the session bus:" << m_connection.lastError().message();
        return;
    }
    // Claimed after the object is registered, so a caller that sees the name finds the object
    // behind it.
    if (!m_connection.registerService(QString::fromLatin1(kBusService))) {
        qCInfo(lcApp).noquote() << "Another clock holds" << kBusService << "on the session bus; this one runs without it.";
        m_connection.unregisterObject(path);
        return;
    }
    m_holdsName = true;

    // One choice of language can change more than one item, as one is checked and another
    // unchecked; the comparison with m_last in refreshProperties drops the repeats.
    for (QAction* item : window.languageItems)
        connect(item, &QAction::changed, this, &ClockBus::refreshProperties);
    connect(&window.scheduler(), &Scheduler::stateChanged, this, &ClockBus::refreshProperties);
}

ClockBus::~ClockBus()
{
    if (m_holdsName)
        m_connection.unregisterService(QString::fromLatin1(kBusService));
    if (m_endpoint)
        m_connection.unregisterObject(QString::fromLatin1(kBusPath));
    // The thread must have ended before the endpoint is deleted from this one, or a slot could
    // still be running on it.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
    }
    delete m_endpoint;
}

void ClockBus::tellDesktop(const QString& text)
{
    QDBusMessage notify = QDBusMessage::createMethodCall(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                                                         QString::fromLatin1(kNotificationsService), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("zepatone")},
                            {QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}};
    // The message's signature follows from the C++ types, so the casts matter: Notify takes an
    // unsigned id and a signed timeout, and the urgency hint is a byte. The id 0 replaces no
    // earlier notification, and -1 leaves the duration to the desktop.
    notify << QStringLiteral("Zepatone") << uint(0) << QStringLiteral("zepatone") << QStringLiteral("Alarm missed") << text
           << QStringList() << hints << int(-1);
    // Not waited for: a desktop without a notification service answers
    // with an error, and the warning has been written all the same.
    if (!m_connection.send(notify))
        qCDebug(lcApp) << "the missed alarm could not be told on the desktop:" << m_connection.lastError().message();
}

// Needs m_endpoint, so it is first called once the endpoint exists.
void ClockBus::refreshProperties()
{
    LanguageSlots& languages = m_window.languages();
    const ScheduleState& schedule = m_window.scheduler().state();
    BusProperties now;
    // A negative selectedSlot() is read as slot 0.
    now.language = languages.folderName(std::max(languages.selectedSlot(), 0));
    now.interval = intervalName(schedule);
    now.alarmTime = schedule.strAlarmTime;
    now.quietHours = schedule.quietHours ? QString::fromStdString(schedule.quietHours->text()) : QString();
    now.chime = schedule.chimeOn;
    if (now == m_last)
        return;

    // Holds just the differences: with the chime switched on and nothing else altered, its one
    // entry is Chime with true.
    QVariantMap changed;
    if (now.language != m_last.language)
        changed.insert(QStringLiteral("Language"), now.language);
    if (now.interval != m_last.interval)
        changed.insert(QStringLiteral("Interval"), now.interval);
    if (now.alarmTime != m_last.alarmTime)
        changed.insert(QStringLiteral("AlarmTime"), now.alarmTime);
    if (now.quietHours != m_last.quietHours)
        changed.insert(QStringLiteral("QuietHours"), now.quietHours);
    if (now.chime != m_last.chime)
        changed.insert(QStringLiteral("Chime"), now.chime);
    m_last = now;
    // Stored before the signal is sent, so a client that reads back on the signal gets the new
    // value.
    m_endpoint->setProperties(now);
    if (!m_holdsName)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kBusPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The empty list is the place for properties announced without their value; here each change
    // carries its own.
    signal << QString::fromLatin1(kBusInterface) << changed << QStringList();
    m_connection.send(signal);
}

#include "ClockBus.moc"
