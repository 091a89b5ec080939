#pragma once

#include <QString>

// A sound server that takes connections and never answers them: a listening
// Unix socket on which the kernel queues each connection, which no one ever
// accepts. A client's connect succeeds; its first question waits for ever.
class SilentServer final {
public:
    explicit SilentServer(const QString& path);
    ~SilentServer();

    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    [[nodiscard]] bool listening() const { return m_listening; }
    // Where clients reach it, for PULSE_SERVER.
    [[nodiscard]] QString serverAddress() const { return QStringLiteral("unix:") + m_path; }

private:
    QString m_path;
    int m_socket = -1;
    bool m_listening = false;
};
