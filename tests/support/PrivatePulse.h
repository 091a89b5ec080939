#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio server of the test's own, with one null sink, in a runtime
// folder of its own: no test reaches the desktop's server, and what reaches
// the sink can be recorded from its monitor. The server and the recorder end
// with the test, however it ends.
class PrivatePulse final {
public:
    static constexpr const char* kSink = "zepa_test";

    PrivatePulse();
    ~PrivatePulse();

    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    // Empty when the server runs; otherwise why it does not (for a skip).
    [[nodiscard]] const QString& whyNot() const { return m_whyNot; }
    // Where clients reach it ("unix:" and its socket), for PULSE_SERVER.
    [[nodiscard]] QString serverAddress() const;
    // Unset variables of the sound libraries, and the server and sink set.
    [[nodiscard]] QProcessEnvironment clientEnvironment() const;
    // What `pactl list sink-inputs` says of the server's streams now.
    [[nodiscard]] QString sinkInputs() const;
    // What the server wrote to its diagnostics output.
    [[nodiscard]] QString log() const;
    // The server's process.
    [[nodiscard]] qint64 processId() const { return m_server.processId(); }
    // Kills the server, as a crash would end it.
    void stop();

    // Records what reaches the sink to a file of raw 16-bit stereo samples
    // at 48 kHz, until stopRecording.
    [[nodiscard]] bool startRecording(const QString& rawFile);
    void stopRecording();

private:
    QTemporaryDir m_runtime;
    QProcess m_server;
    QProcess m_recorder;
    QString m_whyNot;
};
