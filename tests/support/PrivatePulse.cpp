/*
 * Runs a pulseaudio with one null sink and a Unix socket in a temporary folder, with parec and
 * pactl as its clients. The constructor returns once the socket file exists, or else leaves the
 * reason in m_whyNot. Socket, log and runtime paths all come from m_runtime, and clientEnvironment
 * is what points parec and pactl at this server. Recording needs a running server; stop kills only
 * the server and leaves a recorder to stopRecording or the destructor.
 */
#include "tests/support/PrivatePulse.h"

#include "tests/support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// Sends SIGTERM first and kills after three seconds, so it can block for about six in all. A
// process that never started or has already ended is left alone, so the destructor can call it
// whatever came before.
void end(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

PrivatePulse::PrivatePulse()
{
    const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    // parec is looked for too, although only startRecording runs it, so that a missing recorder
    // shows in whyNot before a test begins.
    if (pulse.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        m_whyNot = QStringLiteral("pulseaudio and parec are not installed");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The server looks for its runtime files and the user's settings under these, so all three
    // lead to the temporary folder.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_runtime.path());
    env.insert(QStringLiteral("HOME"), m_runtime.path());
    m_server.setProcessEnvironment(env);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.setStandardErrorFile(m_runtime.filePath(QStringLiteral("server.log")));
    endWithThisProcess(m_server);
    // No configuration but these modules: no card, no other client's
    // server, nothing remembered between runs.
    m_server.start(pulse, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                           QStringLiteral("--use-pid-file=no"), QStringLiteral("-F"), QStringLiteral("/dev/null"),
                           QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=%1 rate=48000 channels=2").arg(QLatin1String(kSink)),
                           QStringLiteral("-L"),
                           QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(m_runtime.filePath(QStringLiteral("native")))});
    if (!m_server.waitForStarted(5000)) {
        m_whyNot = QStringLiteral("pulseaudio did not start");
        return;
    }
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(m_runtime.filePath(QStringLiteral("native"))) && !deadline.hasExpired()
           && m_server.state() == QProcess::Running)
        QThread::msleep(20);
    // The loop can also end without a socket, so the file is looked for once more; a server that
    // made none is ended here, with whyNot set.
    if (!QFile::exists(m_runtime.filePath(QStringLiteral("native")))) {
        m_whyNot = QStringLiteral("pulseaudio made no socket: %1").arg(log());
        end(m_server);
    }
}

PrivatePulse::~PrivatePulse()
{
    // The recorder is a client of the server, so it is ended first.
    end(m_recorder);
    end(m_server);
}

QString PrivatePulse::serverAddress() const
{
    return QStringLiteral("unix:") + m_runtime.filePath(QStringLiteral("native"));
}

QProcessEnvironment PrivatePulse::clientEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A driver name inherited from the caller could send SDL to some other backend than this
    // server.
    env.remove(QStringLiteral("SDL_AUDIODRIVER"));
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    env.insert(QStringLiteral("PULSE_SINK"), QLatin1String(kSink));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_runtime.path());
    return env;
}

QString PrivatePulse::sinkInputs() const
{
    QProcess pactl;
    pactl.setProcessEnvironment(clientEnvironment());
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000))
        return QStringLiteral("(pactl did not answer)");
    return QString::fromUtf8(pactl.readAllStandardOutput());
}

QString PrivatePulse::log() const
{
    QFile file(m_runtime.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

void PrivatePulse::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.kill();
    m_server.waitForFinished(3000);
}

bool PrivatePulse::startRecording(const QString& rawFile)
{
    m_recorder.setProcessEnvironment(clientEnvironment());
    m_recorder.setStandardOutputFile(rawFile);
    endWithThisProcess(m_recorder);
    m_recorder.start(QStringLiteral("parec"), {QStringLiteral("--device=%1.monitor").arg(QLatin1String(kSink)),
                                              QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                              QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
    if (!m_recorder.waitForStarted(5000))
        return false;
    // The recording is under way once the monitor hands its first samples.
    const QDeadlineTimer deadline(5000);
    // parec writes straight to the file, so its size shows when samples arrive. After a false
    // result the recorder may still run, until stopRecording or the destructor.
    while (QFile(rawFile).size() == 0 && !deadline.hasExpired() && m_recorder.state() == QProcess::Running)
        QThread::msleep(10);
    return QFile(rawFile).size() > 0;
}

void PrivatePulse::stopRecording()
{
    end(m_recorder);
}
