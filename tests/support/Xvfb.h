#pragma once

#include <QProcess>
#include <QString>

// An X server of the test's own on a free display, ended with it.
class Xvfb final {
public:
    Xvfb();
    ~Xvfb();

    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Empty when no server could be started.
    [[nodiscard]] const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};
