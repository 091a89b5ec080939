// The sound server's stream on its own, as a program without the clock
// drives it: against a private PulseAudio with a null sink, started here,
// and against no server at all. Clip lengths are no multiple of the
// stream's request size.

#include "core/ClipPlayer.h"
#include "speech/PulseStream.h"
#include "tests/support/PrivatePulse.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kClipFrames = 11376; // 237 ms

// The reasons the stream gave for going, from the client library's thread.
class LostLog {
public:
    void add(const std::string& why)
    {
        const std::lock_guard lock(m_mutex);
        m_reasons.push_back(why);
    }
    [[nodiscard]] std::vector<std::string> reasons() const
    {
        const std::lock_guard lock(m_mutex);
        return m_reasons;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_reasons;
};

// The test's own PulseAudio, which this process's streams reach through
// PULSE_SERVER while it lives.
class PrivateServer {
public:
    PrivateServer()
    {
        if (!m_pulse.whyNot().isEmpty())
            return;
        qputenv("PULSE_SERVER", m_pulse.serverAddress().toLocal8Bit());
        for (int i = 0; i < 100 && !PulseStream::serverAnswers(100); ++i)
            std::this_thread::sleep_for(50ms);
        m_up = PulseStream::serverAnswers(1000);
    }
    ~PrivateServer() { qunsetenv("PULSE_SERVER"); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    [[nodiscard]] bool up() const { return m_up; }
    PrivatePulse& pulse() { return m_pulse; }

private:
    PrivatePulse m_pulse;
    bool m_up = false;
};

// A tone in one channel, silence in the other.
std::vector<std::int16_t> tone(int frames, int channel)
{
    std::vector<std::int16_t> samples(std::size_t(frames) * kChannels);
    for (int f = 0; f < frames; ++f)
        samples[std::size_t(f) * kChannels + std::size_t(channel)] =
            static_cast<std::int16_t>(std::lround(9000.0 * std::sin(2.0 * std::numbers::pi * 523.0 * f / kRate)));
    return samples;
}

// Opens the stream as the media device does: the ring sized for what the
// stream grants, before the first samples are taken.
bool openLikeTheDevice(PulseStream& stream, ClipQueue& queue, OutputFormat& granted, std::string& error)
{
    return stream.open(PlayerStream::wanted(), queue, [&](const OutputFormat& got) {
        granted = got;
        PlayerStream::fitQueue(queue, got);
    }, error);
}

// Plays one clip through the clock's player, and says how it ended.
ClipQueue::Progress playClip(ClipQueue& queue, const std::vector<std::int16_t>& clip)
{
    ClipPlayer player(queue);
    std::size_t read = 0;
    player.begin([&](std::int16_t* out, std::size_t count) {
        const std::size_t n = std::min(count, clip.size() - read);
        std::copy_n(clip.data() + read, n, out);
        read += n;
        return n;
    }, std::chrono::duration<double>(double(clip.size() / kChannels) / kRate));
    const ClipQueue::Progress progress = player.playOut();
    player.stop();
    return progress;
}

// Frames of the recording in which a channel is heard: those well away
// from silence, which a 9000-high sine leaves less than 1 % of the time.
int heardFrames(const QByteArray& recording, int channel)
{
    int heard = 0;
    const auto* samples = reinterpret_cast<const std::int16_t*>(recording.constData());
    const qsizetype frames = recording.size() / qsizetype(sizeof(std::int16_t) * kChannels);
    for (qsizetype f = 0; f < frames; ++f)
        heard += std::abs(int(samples[f * kChannels + channel])) > 100 ? 1 : 0;
    return heard;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

class TestPulseStream : public QObject {
    Q_OBJECT

private slots:
    void aClipIsPlayedOutAndTheStreamCorksAfterIt();
    void aServerThatGoesIsReportedLostOnce();
    void noServerIsToldPlainly();
};

void TestPulseStream::aClipIsPlayedOutAndTheStreamCorksAfterIt()
{
    PrivateServer server;
    if (!server.up())
        QSKIP("no private PulseAudio could be started here (pulseaudio not installed?)");

    PulseStream stream;
    LostLog lost;
    stream.setLostHandler([&lost](const std::string& why) { lost.add(why); });
    std::vector<std::string> debug;
    stream.setDebugLog([&debug](const std::string& line) { debug.push_back(line); });
    ClipQueue queue;
    OutputFormat granted;
    std::string error;
    QVERIFY2(openLikeTheDevice(stream, queue, granted, error), error.c_str());
    QCOMPARE(granted.rate, kRate);
    QCOMPARE(granted.channels, kChannels);
    QCOMPARE(granted.periodFrames, std::size_t(kRate) * PulseStream::kRequestMs / 1000);
    QVERIFY(stream.everConnected());
    QCOMPARE(debug.size(), std::size_t(1));
    QVERIFY2(debug.front().starts_with("server stream: "), debug.front().c_str());

    // Opened corked, before any sample: the server holds no silence.
    QString inputs = server.pulse().sinkInputs();
    QVERIFY2(inputs.contains(QLatin1String("application.name = \"Zepatone\"")), qPrintable(inputs));
    QVERIFY2(inputs.contains(QLatin1String("media.role = \"event\"")), qPrintable(inputs));
    QVERIFY2(inputs.contains(QLatin1String("Corked: yes")), qPrintable(inputs));

    QTemporaryDir scratch;
    const QString recorded = scratch.filePath(QStringLiteral("heard.raw"));
    QVERIFY(server.pulse().startRecording(recorded));

    QElapsedTimer played;
    played.start();
    QCOMPARE(playClip(queue, tone(kClipFrames, 0)), ClipQueue::Progress::PlayedOut);
    QVERIFY(stream.latencyMs() >= 0.0);
    // Played out is counted when no more than the player's lead is left to
    // reach the server, some of the clip's length after the first samples.
    QVERIFY2(played.elapsed() >= 1000 * kClipFrames / kRate - PulseStream::kServerBufferMs - PlayerStream::kLeadMs - 20,
             qPrintable(QString::number(played.elapsed())));

    // Once all of it was heard and nothing waits, the stream corks again.
    QVERIFY2(waitFor([&] { return server.pulse().sinkInputs().contains(QLatin1String("Corked: yes")); }, 3000ms),
             qPrintable(server.pulse().sinkInputs()));

    // A second clip uncorks it, plays out, and close lets the rest be heard.
    QCOMPARE(playClip(queue, tone(kClipFrames / 3, 1)), ClipQueue::Progress::PlayedOut);
    QElapsedTimer closing;
    closing.start();
    stream.close();
    QVERIFY2(closing.elapsed() < PulseStream::kLongestDrainMs + 300, qPrintable(QString::number(closing.elapsed())));
    QVERIFY(stream.latencyMs() < 0.0);
    inputs = server.pulse().sinkInputs();
    QVERIFY2(!inputs.contains(QLatin1String("Zepatone")), qPrintable(inputs));
    QVERIFY(lost.reasons().empty());

    // Both clips were heard: the first before the stream corked, the
    // second, which the server held when close was called, while close
    // drained it.
    std::this_thread::sleep_for(300ms);
    server.pulse().stopRecording();
    QFile recordedFile(recorded);
    QVERIFY(recordedFile.open(QIODevice::ReadOnly));
    const QByteArray recording = recordedFile.readAll();
    const int first = heardFrames(recording, 0);
    const int second = heardFrames(recording, 1);
    const QString heard = QStringLiteral("%1 of %2 frames and %3 of %4 heard").arg(first).arg(kClipFrames).arg(second).arg(kClipFrames / 3);
    // The monitor of a null sink that was idle misses the first few
    // milliseconds of what starts it.
    QVERIFY2(first > kClipFrames * 80 / 100 && first <= kClipFrames, qPrintable(heard));
    QVERIFY2(second > kClipFrames / 3 * 70 / 100 && second <= kClipFrames / 3, qPrintable(heard));
}

void TestPulseStream::aServerThatGoesIsReportedLostOnce()
{
    PrivateServer server;
    if (!server.up())
        QSKIP("no private PulseAudio could be started here (pulseaudio not installed?)");

    PulseStream stream;
    LostLog lost;
    stream.setLostHandler([&lost](const std::string& why) { lost.add(why); });
    ClipQueue queue;
    OutputFormat granted;
    std::string error;
    QVERIFY2(openLikeTheDevice(stream, queue, granted, error), error.c_str());

    server.pulse().stop();
    QVERIFY(waitFor([&] { return !lost.reasons().empty(); }, 3000ms));
    std::this_thread::sleep_for(300ms);
    const std::vector<std::string> reasons = lost.reasons();
    QCOMPARE(reasons.size(), std::size_t(1));
    QVERIFY2(reasons.front().starts_with("the connection to the sound server ended (")
                 || reasons.front().starts_with("the sound server ended the stream ("),
             reasons.front().c_str());

    // The owner closes it, at once: nothing is left to drain.
    QElapsedTimer closing;
    closing.start();
    stream.close();
    QVERIFY2(closing.elapsed() < 200, qPrintable(QString::number(closing.elapsed())));

    // A server that took a stream is expected back; until then none opens.
    QVERIFY(stream.everConnected());
    QVERIFY(!openLikeTheDevice(stream, queue, granted, error));
    QVERIFY2(error.starts_with("no sound server: "), error.c_str());
    QCOMPARE(lost.reasons().size(), std::size_t(1));
}

void TestPulseStream::noServerIsToldPlainly()
{
    const QTemporaryDir nowhere;
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(nowhere.filePath(QStringLiteral("native"))));

    PulseStream stream;
    LostLog lost;
    stream.setLostHandler([&lost](const std::string& why) { lost.add(why); });
    ClipQueue queue;
    OutputFormat granted;
    std::string error;
    QElapsedTimer opening;
    opening.start();
    QVERIFY(!openLikeTheDevice(stream, queue, granted, error));
    QVERIFY2(opening.elapsed() < PulseStream::kConnectLimitMs, qPrintable(QString::number(opening.elapsed())));
    QVERIFY2(error.starts_with("no sound server: "), error.c_str());
    QVERIFY(!stream.everConnected());
    QVERIFY(stream.latencyMs() < 0.0);
    QVERIFY(!PulseStream::serverAnswers(300));
    stream.close();
    QVERIFY(lost.reasons().empty());
    qunsetenv("PULSE_SERVER");
}

QTEST_GUILESS_MAIN(TestPulseStream)
#include "test_pulse_stream.moc"
