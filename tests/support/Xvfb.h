#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// An X server of the test's own on a display it chose itself, ended with it
// (and with the test, however the test ends).
class Xvfb final {
public:
    Xvfb();
    ~Xvfb();

    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Empty when no server could be started.
    [[nodiscard]] const QString& display() const { return m_display; }
    // The server's process.
    [[nodiscard]] qint64 processId() const { return m_server.processId(); }

    // Runs xdotool on this display; what it printed, trimmed.
    QString xdotool(const QStringList& arguments) const;
    // Waits up to ten seconds for a visible window of that class and gives
    // it the keyboard focus; its id, or empty when none appeared.
    QString focusWindow(const QString& windowClass) const;

private:
    QProcess m_server;
    QString m_display;
};
