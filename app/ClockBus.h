#pragma once

#include "app/BusNames.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

class ClockBusEndpoint;
class frmZEPA;
class QThread;


// What the bus reads of the clock.
struct BusProperties {
    QString language;  // the caption of the selected slot's menu item
    QString interval;  // the interval as the settings file names it: "15min", "Nothing", ...
    QString alarmTime; // the confirmed "hh:mm" the label shows; empty until one is confirmed
    QString quietHours; // "22:00-07:00"; empty while they are off
    bool chime = false;

    friend bool operator==(const BusProperties&, const BusProperties&) = default;
};

// The desktop's notification service, told of a missed alarm.
inline constexpr char kNotificationsService[] = "org.freedesktop.Notifications";
inline constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";

// The running clock as it offers itself on the bus: SpeakTime() does what
// a press of Time does, StopAlarm() what Stop does, and five read-only
// properties tell the selected language's caption, the interval, the alarm
// time, the quiet hours and whether the chime is on. SpeakTime() speaks in
// the quiet hours too, without the chime, as the Time button does. Nothing offered changes a setting or the settings file.
//
// The calls are taken on a thread of their own, because the window's thread
// is held while the clock speaks: a SpeakTime() that arrives then is passed
// over, as a press of the hidden Time button would be, instead of waiting
// to speak the time once more afterwards. What a call does to the window
// runs on the window's thread.
class ClockBus final : public QObject {
    Q_OBJECT

public:
    // A connection that is not connected, or a name that another clock
    // already holds, leaves the clock as it is without the offer; either is
    // told once in the diagnostics.
    ClockBus(frmZEPA& window, QDBusConnection connection);
    ~ClockBus() override;

    ClockBus(const ClockBus&) = delete;
    ClockBus& operator=(const ClockBus&) = delete;

    [[nodiscard]] bool holdsName() const { return m_holdsName; }

private:
    void refreshProperties();
    void tellDesktop(const QString& text);

    frmZEPA& m_window;
    QDBusConnection m_connection;
    std::unique_ptr<QThread> m_thread;
    ClockBusEndpoint* m_endpoint = nullptr; // lives on m_thread
    bool m_holdsName = false;
    BusProperties m_last;
};
