#pragma once

#include <QProcess>
#include <QString>

// A session bus of the test's own: a dbus-daemon started for it and ended
// with it (however the test ends), so no test reaches the desktop's bus or
// another test's clock.
class PrivateBus final {
public:
    PrivateBus();
    ~PrivateBus();

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    [[nodiscard]] const QString& address() const { return m_address; }
    // The daemon's process.
    [[nodiscard]] qint64 processId() const { return m_daemon.processId(); }

private:
    QProcess m_daemon;
    QString m_address;
};
