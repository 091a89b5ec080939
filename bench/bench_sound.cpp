// The clock as a user runs it, against a real sound server and against
// SDL's disk driver: idle CPU and wake-ups before and after it has spoken,
// beside a bare Qt window; the first sound of announced minutes at the
// sink; press of Time to first sound; a ten-minute clip's start and peak
// memory; the silence between clips.
//
// The sound server is a private PulseAudio with a null sink, in a runtime
// folder of its own, and then, where it is installed, a private PipeWire
// (with pipewire-pulse and wireplumber) in the same way; what reaches the
// sink is read from its monitor with parec. On the disk driver, the output
// file is a pipe read as it is written. Every piece read is stamped with
// the moment it arrived.
//
//   bench_sound [IDLE_SECONDS [MINUTES]]    (defaults 20 and 6)
//
// Each figure is measured in a process of its own (this program, started
// again with a mode), so that CPU, wake-ups and memory are its alone.

#include "app/BusNames.h"
#include "app/frmZEPA.h"
#include "clock/Clock.h"
#include "core/SlotTable.h"
#include "languages/VoiceSelection.h"
#include "speech/Announcer.h"
#include "speech/WavMediaDevice.h"
#include "core/SpokenTime.h"
#include "tests/support/AnsweringClock.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TestWav.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QtEndian>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
constexpr double kBytesPerMs = kRate * kBytesPerFrame / 1000.0;
constexpr int kSoundLevel = 64;
// Clip lengths no multiple of any period of the program.
constexpr int kClipMs = 317;
constexpr const char* kSinkName = "zepa_null";

double msBetween(Steady::time_point a, Steady::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The null sink this process plays to: PULSE_SINK, as the sound library
// reads it.
QByteArray sinkOfThisProcess()
{
    const QByteArray sink = qgetenv("PULSE_SINK");
    return sink.isEmpty() ? QByteArray(kSinkName) : sink;
}

// A dropout is a stutter inside a clip: longer than a sine's passage
// through zero, shorter than any pause a clip holds.
constexpr double kShortestDropoutMs = 2.5;
constexpr double kLongestDropoutMs = 47.0;

int dropoutsIn(const std::vector<double>& gaps)
{
    return int(std::count_if(gaps.begin(), gaps.end(),
                             [](double g) { return g >= kShortestDropoutMs && g <= kLongestDropoutMs; }));
}

// --- what reached the sink ----------------------------------------------

class SinkReader final {
public:
    struct Piece {
        Steady::time_point arrived;
        std::size_t end;
    };

    // On the disk driver the output file is a pipe; with the sound server,
    // parec records the null sink's monitor.
    bool start(bool pulse, const QByteArray& fifo, const QByteArray& sinkName = sinkOfThisProcess())
    {
        int fd = -1;
        if (pulse) {
            int pipeFds[2];
            if (::pipe(pipeFds) != 0)
                return false;
            m_child = ::fork();
            if (m_child == 0) {
                ::dup2(pipeFds[1], 1);
                ::close(pipeFds[0]);
                const std::string device = "--device=" + sinkName.toStdString() + ".monitor";
                ::execlp("parec", "parec", device.c_str(), "--format=s16le", "--rate=48000", "--channels=2",
                         "--latency-msec=2", "--raw", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            ::close(pipeFds[1]);
            fd = pipeFds[0];
        } else {
            // Read and write, so that the driver's every open finds a
            // reader and its close is no end of the stream.
            fd = ::open(fifo.constData(), O_RDWR);
            m_fifo = fifo;
        }
        if (fd < 0)
            return false;
        m_fd = fd;
        m_thread = std::thread([this] { readAll(); });
        return true;
    }

    void stop()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGTERM);
            ::waitpid(m_child, nullptr, 0);
            m_child = -1;
        }
        m_stop = true;
        if (!m_fifo.isEmpty()) {
            // Wakes the reader, which sees it is to stop.
            const int writer = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                // A wake-up that does not get through leaves the reader to
                // its own timeout; nothing more to do about it here.
                if (::write(writer, "\0\0\0\0", 4) < 0) {
                }
                ::close(writer);
            }
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Waits until the reader is handed pieces in quick succession: a null
    // sink that had no client renders ahead in blocks of up to two seconds
    // and takes up a new client's latency only at the end of the block it
    // is in, so a stream that joins before then is not taken from for that
    // long.
    bool waitUntilPaced(Steady::duration limit) const
    {
        const Steady::time_point until = Steady::now() + limit;
        while (Steady::now() < until) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_pieces.size() >= 2 && m_pieces.back().arrived - m_pieces[m_pieces.size() - 2].arrived < Ms(50))
                    return true;
            }
            std::this_thread::sleep_for(Ms(5));
        }
        return false;
    }

    // The first sound reaching the sink after t, and when it arrived.
    [[nodiscard]] std::optional<Steady::time_point> firstSoundAfter(Steady::time_point t, std::size_t* at = nullptr) const
    {
        const std::lock_guard lock(m_mutex);
        const auto piece = std::lower_bound(m_pieces.cbegin(), m_pieces.cend(), t,
                                            [](const Piece& p, Steady::time_point when) { return p.arrived < when; });
        if (piece == m_pieces.cend())
            return std::nullopt;
        // Bytes of the piece before t had already arrived with earlier ones.
        const std::size_t pieceStart = piece == m_pieces.cbegin() ? 0 : std::prev(piece)->end;
        for (std::size_t offset = pieceStart; offset + 2 <= m_bytes.size(); offset += 2) {
            qint16 sample;
            std::memcpy(&sample, m_bytes.data() + offset, 2);
            if (std::abs(int(sample)) > kSoundLevel) {
                if (at)
                    *at = offset - offset % kBytesPerFrame;
                return timeOfLocked(offset);
            }
        }
        return std::nullopt;
    }

    // When the last sound before t reached the sink.
    [[nodiscard]] std::optional<Steady::time_point> lastSoundBefore(Steady::time_point t) const
    {
        const std::lock_guard lock(m_mutex);
        const auto piece = std::lower_bound(m_pieces.cbegin(), m_pieces.cend(), t,
                                            [](const Piece& p, Steady::time_point when) { return p.arrived < when; });
        std::size_t end = piece == m_pieces.cend() ? m_bytes.size() : piece->end;
        for (std::size_t offset = end - end % 2; offset >= 2; offset -= 2) {
            qint16 sample;
            std::memcpy(&sample, m_bytes.data() + offset - 2, 2);
            if (std::abs(int(sample)) > kSoundLevel)
                return timeOfLocked(offset - 2);
        }
        return std::nullopt;
    }

    // Silent runs (in ms) inside the sound of one announcement that starts
    // at a frame offset and lasts `lengthMs` without gaps.
    [[nodiscard]] std::vector<double> gapsFrom(std::size_t offset, double lengthMs) const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<double> gaps;
        const std::size_t end = std::min(m_bytes.size(), offset + std::size_t((lengthMs - 2.0) * kBytesPerMs));
        std::size_t silent = 0;
        for (std::size_t at = offset; at + kBytesPerFrame <= end; at += kBytesPerFrame) {
            bool loud = false;
            for (int c = 0; c < kChannels; ++c) {
                qint16 sample;
                std::memcpy(&sample, m_bytes.data() + at + 2 * c, 2);
                loud = loud || std::abs(int(sample)) > kSoundLevel;
            }
            if (!loud) {
                ++silent;
                continue;
            }
            // Shorter runs are a sine's own passage through zero.
            if (silent * 1000 >= std::size_t(kRate) / 2)
                gaps.push_back(1000.0 * double(silent) / kRate);
            silent = 0;
        }
        return gaps;
    }

private:
    [[nodiscard]] Steady::time_point timeOfLocked(std::size_t offset) const
    {
        const auto piece = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), offset,
                                            [](std::size_t o, const Piece& p) { return o < p.end; });
        const double msBeforeArrival = double(piece->end - offset) / kBytesPerMs;
        return piece->arrived - std::chrono::microseconds(std::llround(msBeforeArrival * 1000));
    }

    void readAll()
    {
        std::vector<char> buffer(1 << 14);
        while (!m_stop) {
            const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
            if (n <= 0)
                break;
            const Steady::time_point arrived = Steady::now();
            const std::lock_guard lock(m_mutex);
            m_bytes.insert(m_bytes.end(), buffer.data(), buffer.data() + n);
            m_pieces.push_back({arrived, m_bytes.size()});
        }
    }

    mutable std::mutex m_mutex;
    std::vector<char> m_bytes;
    std::vector<Piece> m_pieces;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    int m_fd = -1;
    pid_t m_child = -1;
    QByteArray m_fifo;
};

// --- the voice and the clock --------------------------------------------

class EnglishVoice final : public VoiceSelection {
public:
    [[nodiscard]] QString voiceFolder() const override { return QStringLiteral("English"); }
    [[nodiscard]] ReadingOrder readingOrder() const override { return ReadingOrder::English; }
};

class OffsetClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(m_offsetMs); }
    void setNow(const QDateTime& wanted) { m_offsetMs = QDateTime::currentDateTime().msecsTo(wanted); }

private:
    qint64 m_offsetMs = 0;
};

void writeEnglishPack(const QString& folder, int clipMs = kClipMs)
{
    QDir().mkpath(folder);
    double tone = 400.0;
    for (const QString& name : requiredFileNames(ReadingOrder::English)) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(toneWav(tone, clipMs, 22050));
        tone = tone >= 2000.0 ? 400.0 : tone + 97.0;
    }
}

// The English slot in use with this folder, the interval and alarm given.
void writeSettings(const QString& interval, const QTime& alarm)
{
    QFile file(QStringLiteral("zepa01.ini"));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QStringList lines{QStringLiteral("*TimeInterval"), interval, QStringLiteral("*EngloN"), QStringLiteral("English"),
                            QStringLiteral("*Language"), QStringLiteral("English"), QStringLiteral("*AlrmoN"),
                            QStringLiteral("oFF"), QStringLiteral("*AlmTim"), alarm.toString(QStringLiteral("HH:mm"))};
    for (const QString& line : lines)
        file.write(line.toLatin1() + "\r\n");
}

QDateTime minuteBeginningIn(const QDateTime& now, qint64 leadMs)
{
    const QDateTime then = now.addMSecs(leadMs);
    const QDateTime nextMinute = QDateTime(then.date(), QTime(then.time().hour(), then.time().minute())).addSecs(60);
    return nextMinute.addMSecs(-leadMs);
}

void figure(const char* key, double value)
{
    std::printf("FIG %s %.3f\n", key, value);
    std::fflush(stdout);
}

long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// --- the modes ------------------------------------------------------------

// The clock's window, silent, presses Time once after speakAfterS seconds.
int runIdleClock(int speakAfterS)
{
    writeEnglishPack(QStringLiteral("English"));
    writeSettings(QStringLiteral("Nothing"), QTime(3, 33));
    SystemClock clock;
    WavMediaDevice device;
    frmZEPA window(clock, device);
    window.frmZEPA_Load();
    window.show();
    QTimer::singleShot(speakAfterS * 1000, &window, [&window] { window.cmdNowTime->click(); });
    return QApplication::exec();
}

// A bare window that shows the time once a second.
int runBareWindow()
{
    QLabel label(QStringLiteral("00:00:00"));
    label.show();
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &label, [&label] { label.setText(QTime::currentTime().toString()); });
    timer.start(1000);
    return QApplication::exec();
}

// Announced minutes at the one-minute interval, each brought near by moving
// the clock's offset; the first sound of each at the sink after its start.
int runOnset(SinkReader* sink, int minutes)
{
    writeEnglishPack(QStringLiteral("English"));
    writeSettings(QStringLiteral("1min"), QTime::currentTime().addSecs(12 * 3600));
    OffsetClock clock;
    if (clock.now().toString(QStringLiteral("MM/dd")) == QLatin1String("01/23"))
        clock.setNow(clock.now().addDays(1));
    std::vector<Steady::time_point> starts;
    std::vector<int> clipsAt; // clips spoken at each minute
    {
        WavMediaDevice device;
        frmZEPA window(clock, device);
        window.frmZEPA_Load();
        window.show();
        std::mt19937 random(20260304);
        std::uniform_int_distribution<int> leadMs(2500, 3499);
        const auto aim = [&] {
            const int lead = leadMs(random);
            clock.setNow(minuteBeginningIn(clock.now(), lead));
            starts.push_back(Steady::now() + Ms(lead));
            const QTime minute = clock.now().addMSecs(lead + 100).time();
            const int hour12 = minute.hour() % 12 == 0 ? 12 : minute.hour() % 12;
            clipsAt.push_back(int(spokenFileNames(ReadingOrder::English, hour12, minute.minute()).size()));
        };
        // The first minute follows a first announcement, so that the device
        // has been used once.
        QTimer::singleShot(0, &window, [&] {
            window.cmdNowTime->click();
            aim();
        });
        QTimer watch;
        watch.setInterval(250);
        QObject::connect(&watch, &QTimer::timeout, &window, [&] {
            if (starts.empty() || Steady::now() < starts.back() + std::chrono::seconds(6))
                return;
            if (int(starts.size()) == minutes) {
                watch.stop();
                QCoreApplication::quit();
                return;
            }
            aim();
        });
        watch.start();
        QApplication::exec();
        window.Timer1->stop();
        window.Timer2->stop();
    }
    if (!sink)
        return 0;
    for (const Steady::time_point& start : starts) {
        std::size_t at = 0;
        const auto heard = sink->firstSoundAfter(start - Ms(1000), &at);
        if (!heard) {
            figure("onset_missing", 1);
            continue;
        }
        figure("onset_ms", msBetween(start, *heard));
        const std::vector<double> gaps = sink->gapsFrom(at, clipsAt[&start - starts.data()] * kClipMs);
        figure("gap_ms", gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
    }
    return 0;
}

// Presses of Time: the first after start, one after a silence longer than
// any rest, and one soon after the previous announcement.
int runPresses(SinkReader& sink)
{
    writeEnglishPack(QStringLiteral("English"));
    class At825 final : public Clock {
    public:
        [[nodiscard]] QDateTime now() const override { return QDateTime(QDate(2026, 3, 4), QTime(8, 25)); }
    } clock;
    EnglishVoice voice;
    WavMediaDevice device;
    Announcer announcer(clock, device, voice);
    const auto press = [&](const char* key) {
        const Steady::time_point clicked = Steady::now();
        announcer.cmdNowTime_Click();
        std::this_thread::sleep_for(Ms(200));
        std::size_t at = 0;
        const auto heard = sink.firstSoundAfter(clicked, &at);
        if (!heard)
            figure("press_silent", 1);
        if (heard) {
            figure(key, msBetween(clicked, *heard));
            const auto gaps = sink.gapsFrom(at, 3 * kClipMs);
            figure("press_gap_ms", gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()));
        }
    };
    std::this_thread::sleep_for(Ms(700));
    press("press_first_ms");
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(Ms(3300));
        press("press_rest_ms");
        std::this_thread::sleep_for(Ms(300));
        press("press_open_ms");
    }
    return 0;
}

// A ten-minute recording as a CD holds it, 44.1 kHz 16-bit stereo (106 MB),
// written a second at a time so that making it costs the process no memory.
bool writeTenMinuteRecording(const QString& path)
{
    constexpr int kRate = 44100;
    constexpr int kChannels = 2;
    constexpr quint32 kDataBytes = 10 * 60 * kRate * kChannels * 2;
    const QByteArray second = toneWav(440.0, 1000, kRate, kChannels).mid(44);
    QByteArray header = toneWav(440.0, 0, kRate, kChannels).left(44);
    qToLittleEndian<quint32>(36 + kDataBytes, header.data() + 4);
    qToLittleEndian<quint32>(kDataBytes, header.data() + 40);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header) != header.size())
        return false;
    for (quint32 written = 0; written < kDataBytes; written += static_cast<quint32>(second.size()))
        if (file.write(second) != second.size())
            return false;
    return true;
}

// A ten-minute clip: press to first sound, and the process's peak memory
// while it plays.
int runLongClip(SinkReader& sink)
{
    QDir().mkpath(QStringLiteral("Long"));
    if (!writeTenMinuteRecording(QStringLiteral("Long/08h.wav")))
        return 1;
    const long rssBefore = peakRssKb();
    WavMediaDevice device;
    std::this_thread::sleep_for(Ms(500));
    const Steady::time_point pressed = Steady::now();
    device.setFileName(QStringLiteral("Long/08h.wav"));
    device.open();
    device.play();
    static_cast<void>(device.mode());
    std::optional<Steady::time_point> heard;
    for (int i = 0; i < 200 && !heard; ++i) {
        std::this_thread::sleep_for(Ms(20));
        heard = sink.firstSoundAfter(pressed);
    }
    // Plays on for a while, the mode read as PlayWav reads it.
    const Steady::time_point until = Steady::now() + std::chrono::seconds(3);
    while (Steady::now() < until && device.mode() == MediaDevice::kModePlaying) {
    }
    figure("long_first_ms", heard ? msBetween(pressed, *heard) : -1.0);
    figure("long_peak_mb", double(peakRssKb()) / 1024.0);
    figure("long_peak_before_mb", double(rssBefore) / 1024.0);
    device.stop();
    device.close();
    return 0;
}

// --- presses at rest and in a burst (the comparison) ----------------------

// The clips of the burst and the rest presses: the length the stutters were
// first counted with.
constexpr int kBurstClipMs = 237;

class At825 final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime(QDate(2026, 3, 4), QTime(8, 25)); }
};

// `count` presses of Time, `everyMs` apart, the announcement of three clips
// each; per press, its first sound at the sink and the dropouts inside it.
int runPressSeries(SinkReader& sink, int count, int everyMs, const char* key)
{
    writeEnglishPack(QStringLiteral("English"), kBurstClipMs);
    At825 clock;
    EnglishVoice voice;
    WavMediaDevice device;
    Announcer announcer(clock, device, voice);
    std::vector<Steady::time_point> clicks;
    std::this_thread::sleep_for(Ms(700));
    Steady::time_point next = Steady::now();
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(next);
        clicks.push_back(Steady::now());
        announcer.cmdNowTime_Click();
        next += Ms(everyMs);
    }
    std::this_thread::sleep_for(Ms(300));
    const std::string first = std::string(key) + "_first_ms";
    const std::string dropouts = std::string(key) + "_dropouts";
    for (const Steady::time_point& clicked : clicks) {
        std::size_t at = 0;
        const auto heard = sink.firstSoundAfter(clicked, &at);
        if (!heard || msBetween(clicked, *heard) > everyMs) {
            figure((std::string(key) + "_silent").c_str(), 1);
            continue;
        }
        figure(first.c_str(), msBetween(clicked, *heard));
        figure(dropouts.c_str(), dropoutsIn(sink.gapsFrom(at, 3 * kBurstClipMs)));
    }
    return 0;
}

int runChild(const QString& mode, const QStringList& args)
{
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    if (mode == QLatin1String("--idle"))
        return runIdleClock(args.value(0).toInt());
    if (mode == QLatin1String("--bare"))
        return runBareWindow();
    // Announced minutes with no reader at the sink, whose own latency would
    // keep the server busy: what the server spends is the clock's.
    if (mode == QLatin1String("--minutes"))
        return runOnset(nullptr, args.value(0).toInt());

    const bool pulse = qgetenv("SDL_AUDIODRIVER") == "pulseaudio";
    const QByteArray fifo = QFile::encodeName(work.filePath(QStringLiteral("output.raw")));
    if (!pulse) {
        ::mkfifo(fifo.constData(), 0600);
        qputenv("SDL_DISKAUDIOFILE", fifo);
    }
    SinkReader sink;
    if (!sink.start(pulse, fifo)) {
        std::fprintf(stderr, "cannot read the sink\n");
        return 1;
    }
    // Measures start once the sink runs at the reader's pace, as a sound
    // server does that is in use; on the disk driver nothing comes before
    // the first open.
    if (pulse && !sink.waitUntilPaced(std::chrono::seconds(5))) {
        std::fprintf(stderr, "the sink gave the reader nothing\n");
        return 1;
    }
    std::this_thread::sleep_for(Ms(300));
    int result = 1;
    if (mode == QLatin1String("--onset"))
        result = runOnset(&sink, args.value(0).toInt());
    else if (mode == QLatin1String("--press"))
        result = runPresses(sink);
    else if (mode == QLatin1String("--long"))
        result = runLongClip(sink);
    else if (mode == QLatin1String("--burst"))
        result = runPressSeries(sink, args.value(0).toInt(), 1000, "burst");
    else if (mode == QLatin1String("--rest"))
        result = runPressSeries(sink, args.value(0).toInt(), 2870, "rest");
    sink.stop();
    return result;
}

// --- the measuring side ---------------------------------------------------

struct Usage {
    double cpuSeconds = 0.0;
    long long switches = 0;
};

// CPU time from the scheduler's own account (nanoseconds), and context
// switches, each thread's wake-ups, summed over the process's threads.
Usage usageOf(qint64 pid)
{
    Usage usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            usage.cpuSeconds += double(schedstat.readAll().split(' ').front().toLongLong()) / 1e9;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                    usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return usage;
}

// The same, summed over the processes of a server of several.
Usage usageOf(const std::vector<qint64>& pids)
{
    Usage usage;
    for (const qint64 pid : pids) {
        const Usage one = usageOf(pid);
        usage.cpuSeconds += one.cpuSeconds;
        usage.switches += one.switches;
    }
    return usage;
}

std::multimap<std::string, double> runMode(const QStringList& args, const QProcessEnvironment& env,
                                           const QString& program = QCoreApplication::applicationFilePath())
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(program, args);
    child.waitForFinished(20 * 60 * 1000);
    std::multimap<std::string, double> figures;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "FIG")
            figures.emplace(parts[1].toStdString(), parts[2].toDouble());
    }
    return figures;
}

std::string summary(const std::multimap<std::string, double>& figures, const std::string& key)
{
    std::vector<double> v;
    for (auto [it, end] = figures.equal_range(key); it != end; ++it)
        v.push_back(it->second);
    if (v.empty())
        return "n/a";
    std::sort(v.begin(), v.end());
    char text[96];
    if (v.size() == 1)
        std::snprintf(text, sizeof text, "%.1f", v.front());
    else
        std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f (n=%zu)", v.front(), v[v.size() / 2], v.back(), v.size());
    return text;
}

struct Column {
    std::string name;
    std::map<std::string, std::string> cells;
};

Column measure(const char* name, const QProcessEnvironment& env, const std::vector<qint64>& serverPids, int idleSeconds,
               int minutes)
{
    Column column{name, {}};
    char text[160];

    // Idle: the clock and a bare window side by side, before and after the
    // clock has spoken once.
    const int settle = 4;
    QProcess clockProcess;
    QProcess bare;
    clockProcess.setProcessEnvironment(env);
    bare.setProcessEnvironment(env);
    const int speakAt = settle + idleSeconds + 1;
    clockProcess.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--idle"), QString::number(speakAt)});
    bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")});
    clockProcess.waitForStarted();
    bare.waitForStarted();
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const Usage clockA = usageOf(clockProcess.processId());
    const Usage bareA = usageOf(bare.processId());
    const Usage serverA = usageOf(serverPids);
    const auto t0 = Steady::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double s0 = std::chrono::duration<double>(Steady::now() - t0).count();
    const Usage clockB = usageOf(clockProcess.processId());
    const Usage bareB = usageOf(bare.processId());
    const Usage serverB = usageOf(serverPids);
    // It speaks at speakAt; 6 s later it has long finished, and an output
    // that rests has rested (threads that end meanwhile would take their
    // counts with them).
    std::this_thread::sleep_for(std::chrono::seconds(speakAt - settle - idleSeconds + 6));
    const Usage clockC = usageOf(clockProcess.processId());
    const Usage bareC = usageOf(bare.processId());
    const Usage serverC = usageOf(serverPids);
    const auto t1 = Steady::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double s1 = std::chrono::duration<double>(Steady::now() - t1).count();
    const Usage clockD = usageOf(clockProcess.processId());
    const Usage bareD = usageOf(bare.processId());
    const Usage serverD = usageOf(serverPids);
    clockProcess.kill();
    bare.kill();
    clockProcess.waitForFinished();
    bare.waitForFinished();

    const auto cpu60 = [](const Usage& a, const Usage& b, double s) { return (b.cpuSeconds - a.cpuSeconds) * 60.0 / s; };
    const auto wake = [](const Usage& a, const Usage& b, double s) { return double(b.switches - a.switches) / s; };
    std::snprintf(text, sizeof text, "clock %.3f s + server %.3f s before; clock %.3f s + server %.3f s after; bare window %.3f s",
                  cpu60(clockA, clockB, s0), cpu60(serverA, serverB, s0), cpu60(clockC, clockD, s1), cpu60(serverC, serverD, s1),
                  cpu60(bareC, bareD, s1));
    column.cells["idle CPU per 60 s"] = text;
    std::snprintf(text, sizeof text, "bare window before %.3f s", cpu60(bareA, bareB, s0));
    column.cells["idle CPU per 60 s"] += std::string(" (") + text + ")";
    std::snprintf(text, sizeof text, "clock %.1f/s before, %.1f/s after (server %.1f/s, %.1f/s); bare window %.1f/s",
                  wake(clockA, clockB, s0), wake(clockC, clockD, s1), wake(serverA, serverB, s0), wake(serverC, serverD, s1),
                  wake(bareC, bareD, s1));
    column.cells["wake-ups, idle"] = text;

    const auto onset = runMode({QStringLiteral("--onset"), QString::number(minutes)}, env);
    column.cells["first sound of an announced minute, ms"] = summary(onset, "onset_ms");
    const auto presses = runMode({QStringLiteral("--press")}, env);
    column.cells["press to first sound, first press, ms"] = summary(presses, "press_first_ms");
    column.cells["press to first sound, after 3.3 s silence, ms"] = summary(presses, "press_rest_ms");
    column.cells["press to first sound, 0.3 s after the last, ms"] = summary(presses, "press_open_ms");
    column.cells["presses with no sound at the sink"] = std::to_string(presses.count("press_silent"));
    std::multimap<std::string, double> gaps;
    for (const auto& [k, v] : onset)
        if (k == "gap_ms")
            gaps.emplace("gap", v);
    for (const auto& [k, v] : presses)
        if (k == "press_gap_ms")
            gaps.emplace("gap", v);
    column.cells["longest silence between clips, ms"] = summary(gaps, "gap");
    const auto longClip = runMode({QStringLiteral("--long")}, env);
    column.cells["10-minute clip: press to first sound, ms"] = summary(longClip, "long_first_ms");
    column.cells["10-minute clip: peak memory, MB"] = summary(longClip, "long_peak_mb");
    return column;
}

// --- private sound servers --------------------------------------------------

// A sound server of this program's own, in a runtime folder of its own,
// serving the PulseAudio protocol at address() to the clients given it in
// PULSE_SERVER; no other server on the machine is reached, and none of
// this one's processes outlives it, nor this program.
class PrivateServer final {
public:
    explicit PrivateServer(std::string name)
        : m_name(std::move(name))
    {
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    ~PrivateServer() { stop(); }

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] QString runtime() const { return m_runtime.path(); }
    [[nodiscard]] QString address() const { return m_address; }
    void setAddress(const QString& address) { m_address = address; }
    // The processes whose CPU time and wake-ups are the server's.
    [[nodiscard]] const std::vector<qint64>& pids() const { return m_pids; }

    // The environment of the server's own processes: its folder for every
    // place a server keeps state or looks for a peer, no display, and buses
    // that do not exist, so that nothing reaches a session of the machine.
    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys())
            if (key.startsWith(QLatin1String("PULSE_")) || key.startsWith(QLatin1String("PIPEWIRE_"))
                || key.startsWith(QLatin1String("WIREPLUMBER_")) || key.startsWith(QLatin1String("SPA_")))
                env.remove(key);
        const QString runtime = m_runtime.path();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("HOME"), runtime);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), runtime + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), runtime + QStringLiteral("/data"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-session-bus").arg(runtime));
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-system-bus").arg(runtime));
        return env;
    }

    // Starts one of the server's processes, its error output to a log in
    // the runtime folder; it is sent SIGTERM should this program end first.
    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(logOf(program));
        const pid_t parent = ::getpid();
        process->setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
        });
        process->start(program, arguments);
        if (!process->waitForStarted(5000))
            return false;
        m_pids.push_back(process->processId());
        m_processes.push_back(std::move(process));
        return true;
    }

    // Whether every process started is still there.
    [[nodiscard]] bool running() const
    {
        return std::all_of(m_processes.begin(), m_processes.end(), [](const std::unique_ptr<QProcess>& p) { return runs(*p); });
    }

    // The last line each process logged, for a server that did not come up.
    [[nodiscard]] std::string lastLogLines() const
    {
        std::string text;
        for (const auto& process : m_processes) {
            QFile log(logOf(process->program()));
            if (!log.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
            text += "\n    " + QFileInfo(process->program()).fileName().toStdString()
                    + (runs(*process) ? " (running): " : " (ended): ") + lines.back().toStdString();
        }
        return text;
    }

    // Ends the processes, the last started first, each given 5 s to go.
    void stop()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
            QProcess& process = **it;
            if (process.state() == QProcess::NotRunning)
                continue;
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
        m_processes.clear();
        m_pids.clear();
    }

private:
    // With no event loop running here, a process's end is taken up only
    // when asked for.
    static bool runs(QProcess& process) { return !process.waitForFinished(0) && process.state() == QProcess::Running; }

    [[nodiscard]] QString logOf(const QString& program) const
    {
        return m_runtime.filePath(QFileInfo(program).fileName() + QStringLiteral(".log"));
    }

    std::string m_name;
    QTemporaryDir m_runtime;
    QString m_address;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::vector<qint64> m_pids;
};

// Waits until `path` exists or `limit` has passed.
bool waitForFile(const QString& path, Steady::duration limit)
{
    const Steady::time_point until = Steady::now() + limit;
    while (!QFile::exists(path) && Steady::now() < until)
        std::this_thread::sleep_for(Ms(50));
    return QFile::exists(path);
}

// Runs a short command to its end, bounded by a timeout; its output, or
// nothing when it failed or did not end in time.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& env)
{
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    if (!tool.waitForFinished(5000)) {
        tool.kill();
        tool.waitForFinished(5000);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

bool installed(std::initializer_list<const char*> programs)
{
    return std::all_of(programs.begin(), programs.end(),
                       [](const char* p) { return !QStandardPaths::findExecutable(QLatin1String(p)).isEmpty(); });
}

// The environment of a client of the server, playing to `sink`.
QProcessEnvironment pulseEnvironment(const PrivateServer& server, const QString& sink)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("pulseaudio"));
    env.insert(QStringLiteral("PULSE_SERVER"), server.address());
    env.insert(QStringLiteral("PULSE_SINK"), sink);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), server.runtime());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), server.runtime());
    env.insert(QStringLiteral("HOME"), server.runtime());
    return env;
}

// The server's own name and version, as it tells them to a client.
std::string serverIdentity(const PrivateServer& server)
{
    const auto info = runTool(QStringLiteral("pactl"), {QStringLiteral("info")}, pulseEnvironment(server, QLatin1String(kSinkName)));
    if (!info)
        return server.name();
    QByteArray name;
    QByteArray version;
    for (const QByteArray& line : info->split('\n')) {
        if (line.startsWith("Server Name:"))
            name = line.mid(12).trimmed();
        if (line.startsWith("Server Version:"))
            version = line.mid(15).trimmed();
    }
    return name.isEmpty() ? server.name() : (name + " " + version).toStdString();
}

constexpr int kSinkRate = 48000;

// A PulseAudio with the null sinks given.
bool startPulse(PrivateServer& server, const QStringList& sinks = {QLatin1String(kSinkName)})
{
    if (!installed({"pulseaudio", "parec"}))
        return false;
    const QString runtime = server.runtime();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime);
    env.insert(QStringLiteral("HOME"), runtime);
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--use-pid-file=no"), QStringLiteral("-F"), QStringLiteral("/dev/null")};
    for (const QString& sink : sinks)
        arguments << QStringLiteral("-L") << QStringLiteral("module-null-sink sink_name=%1 rate=%2 channels=2").arg(sink).arg(kSinkRate);
    arguments << QStringLiteral("-L") << QStringLiteral("module-native-protocol-unix socket=%1/native auth-anonymous=1").arg(runtime);
    if (!server.start(QStringLiteral("pulseaudio"), arguments, env))
        return false;
    server.setAddress(QStringLiteral("unix:%1/native").arg(runtime));
    return waitForFile(runtime + QStringLiteral("/native"), std::chrono::seconds(5));
}

// The session manager's setup: the defaults of its own, less every device
// monitor (ALSA, Bluetooth, cameras) and the portal, which needs a session
// bus, and with no stream sent anywhere but where it asks to go.
constexpr const char* kWirePlumberMain = R"(load_module("metadata")
default_access.properties["enable-flatpak-portal"] = false
default_access.enable()
device_defaults.enable()
stream_defaults.properties["restore-props"] = false
stream_defaults.properties["restore-target"] = false
stream_defaults.enable()
load_script("intended-roles.lua")
load_script("suspend-node.lua")
)";

// PipeWire with its PulseAudio server (pipewire-pulse) and its session
// manager (wireplumber), on their own settings but for the devices, with
// the null sinks given, loaded through the PulseAudio side as a client of
// a PulseAudio would.
bool startPipeWire(PrivateServer& server, const QStringList& sinks)
{
    if (!installed({"pipewire", "pipewire-pulse", "wireplumber", "pactl", "parec"}))
        return false;
    const QString runtime = server.runtime();
    const QDir config(runtime + QStringLiteral("/config/wireplumber"));
    // The session manager's files of these names stand in for its own.
    for (const auto& [folder, text] : {std::pair{QStringLiteral("main.lua.d"), kWirePlumberMain},
                                       std::pair{QStringLiteral("bluetooth.lua.d"), ""}}) {
        config.mkpath(folder);
        QFile file(config.filePath(folder + QStringLiteral("/90-enable-all.lua")));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != qint64(std::strlen(text)))
            return false;
    }
    QProcessEnvironment env = server.environment();
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
    if (!server.start(QStringLiteral("pipewire"), {}, env) || !waitForFile(runtime + QStringLiteral("/pipewire-0"), std::chrono::seconds(5)))
        return false;
    if (!server.start(QStringLiteral("pipewire-pulse"), {}, env) || !server.start(QStringLiteral("wireplumber"), {}, env)
        || !waitForFile(runtime + QStringLiteral("/pulse/native"), std::chrono::seconds(5)))
        return false;
    server.setAddress(QStringLiteral("unix:%1/pulse/native").arg(runtime));
    const QProcessEnvironment client = pulseEnvironment(server, QLatin1String(kSinkName));
    for (const QString& sink : sinks)
        if (!runTool(QStringLiteral("pactl"),
                     {QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=%1").arg(sink),
                      QStringLiteral("rate=%1").arg(kSinkRate), QStringLiteral("channels=2")},
                     client))
            return false;
    // The session manager links streams to sinks: it is at work once it
    // has chosen one of the sinks as the default.
    const Steady::time_point until = Steady::now() + std::chrono::seconds(10);
    while (Steady::now() < until && server.running()) {
        const auto sink = runTool(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")}, client);
        if (sink && sinks.contains(QString::fromUtf8(sink->trimmed())))
            return true;
        std::this_thread::sleep_for(Ms(100));
    }
    return false;
}

// --- before and after, side by side ---------------------------------------
//
//   bench_sound compare OTHER_BENCH_SOUND [RUNS]
//
// Runs this build and another (its bench_sound, beside its zepatone) against
// one private PulseAudio, each on a null sink of its own, with paplay on two
// more: presses at rest, `zepatone --speak` beside paplay, the server's CPU
// per announcement at the one-minute interval, and the dropouts inside clips
// of both clocks and of paplay at the same time under the same load. Then,
// where PipeWire is installed, the figures of a start (presses at rest,
// announced minutes, --speak beside paplay) again on a private PipeWire.

constexpr const char* kOtherSink = "zepa_other";
constexpr const char* kPaplaySink = "zepa_paplay";
constexpr const char* kStreamSink = "zepa_stream";
constexpr int kBurstPresses = 25;

using Figures = std::multimap<std::string, double>;

Figures parseFigures(const QByteArray& output)
{
    Figures figures;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "FIG")
            figures.emplace(parts[1].toStdString(), parts[2].toDouble());
    }
    return figures;
}

struct Build {
    std::string name;
    QString bench;
    QString clock;
    QString sink;
};

// Drops per minute of speech.
double perMinute(int dropouts, double speechMs)
{
    return speechMs > 0.0 ? dropouts * 60000.0 / speechMs : 0.0;
}

// Plays `path` to a sink with paplay and returns at once.
std::unique_ptr<QProcess> startPaplay(const QProcessEnvironment& env, const QString& sink, const QString& path)
{
    auto paplay = std::make_unique<QProcess>();
    paplay->setProcessEnvironment(env);
    paplay->start(QStringLiteral("paplay"), {QStringLiteral("--device=%1").arg(sink), path});
    return paplay;
}

// Which figures a server is measured for.
enum class Figured {
    All,
    StartsOnly, // presses at rest, announced minutes and --speak
};

void compareBuilds(const std::vector<Build>& builds, const PrivateServer& server, int runs, Figured figured)
{
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    writeEnglishPack(QStringLiteral("English"), kBurstClipMs);
    writeSettings(QStringLiteral("Nothing"), QTime(3, 33));
    {
        QFile clip(QStringLiteral("announcement.wav"));
        if (clip.open(QIODevice::WriteOnly))
            clip.write(toneWav(700.0, 3 * kBurstClipMs, 22050));
        QFile stream(QStringLiteral("stream.wav"));
        if (stream.open(QIODevice::WriteOnly))
            stream.write(toneWav(500.0, (kBurstPresses + 3) * 1000, 22050));
    }
    const QProcessEnvironment paplayEnv = pulseEnvironment(server, QLatin1String(kPaplaySink));
    std::map<std::string, std::vector<std::string>> rows; // row -> cells, in column order
    std::vector<std::string> rowOrder;
    const auto cell = [&](const std::string& row, const std::string& text) {
        if (!rows.count(row))
            rowOrder.push_back(row);
        rows[row].push_back(text);
    };
    std::vector<std::string> columns;
    for (const Build& build : builds)
        columns.push_back(build.name);
    columns.push_back("paplay");

    // Presses of Time with the output at rest (closed).
    for (const Build& build : builds) {
        Figures rest;
        for (int r = 0; r < runs; ++r)
            for (const auto& f : runMode({QStringLiteral("--rest"), QStringLiteral("12")}, pulseEnvironment(server, build.sink), build.bench))
                rest.insert(f);
        cell("press of Time, output at rest -> first sound, ms", summary(rest, "rest_first_ms"));
    }
    cell("press of Time, output at rest -> first sound, ms", "-");

    // Announced minutes: first sound after the minute's start.
    for (const Build& build : builds) {
        const Figures onset = runMode({QStringLiteral("--onset"), QString::number(6)}, pulseEnvironment(server, build.sink), build.bench);
        cell("announced minute -> first sound, ms", summary(onset, "onset_ms"));
    }
    cell("announced minute -> first sound, ms", "-");

    // zepatone --speak, no clock on the bus, beside paplay of its first clip.
    {
        SinkReader sink;
        if (sink.start(true, {}, kSinkName) && sink.waitUntilPaced(std::chrono::seconds(5))) {
            std::map<std::string, Figures> speak;
            for (int r = 0; r < 4 * runs; ++r) {
                for (const Build& build : builds) {
                    QProcessEnvironment env = pulseEnvironment(server, QLatin1String(kSinkName));
                    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/no-bus").arg(server.runtime()));
                    QProcess once;
                    once.setProcessEnvironment(env);
                    once.setWorkingDirectory(work.path());
                    const Steady::time_point started = Steady::now();
                    once.start(build.clock, {QStringLiteral("--speak")});
                    once.waitForFinished(20000);
                    const Steady::time_point ended = Steady::now();
                    std::this_thread::sleep_for(Ms(300));
                    const auto first = sink.firstSoundAfter(started);
                    const auto last = sink.lastSoundBefore(ended);
                    if (first && last && *first < ended) {
                        speak[build.name].emplace("first", msBetween(started, *first));
                        speak[build.name].emplace("end", msBetween(*last, ended));
                    }
                    std::this_thread::sleep_for(Ms(1700));
                }
                const Steady::time_point started = Steady::now();
                auto paplay = startPaplay(pulseEnvironment(server, QLatin1String(kSinkName)), QLatin1String(kSinkName),
                                          QStringLiteral("English/08h.wav"));
                paplay->waitForFinished(20000);
                const Steady::time_point ended = Steady::now();
                std::this_thread::sleep_for(Ms(300));
                const auto first = sink.firstSoundAfter(started);
                const auto last = sink.lastSoundBefore(ended);
                if (first && last && *first < ended) {
                    speak["paplay"].emplace("first", msBetween(started, *first));
                    speak["paplay"].emplace("end", msBetween(*last, ended));
                }
                std::this_thread::sleep_for(Ms(1700));
            }
            for (const std::string& column : columns) {
                cell("--speak (paplay: its first clip) -> first sound, ms", summary(speak[column], "first"));
                cell("--speak: process end after its last sound, ms", summary(speak[column], "end"));
            }
        } else {
            std::printf("skipped --speak: the sink gave the reader nothing\n");
        }
        sink.stop();
    }

    // zepatone --speak with a clock on the bus (a stand-in that takes the
    // call at once) and a sound server that takes the connection and never
    // answers: the clock on the bus speaks, so nothing waits for the server.
    if (figured == Figured::All) {
        PrivateBus bus;
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("bench-clock"));
        AnsweringClock clock;
        const SilentServer silent(QDir(work.path()).filePath(QStringLiteral("silent-server")));
        if (!bus.address().isEmpty() && connection.isConnected() && silent.listening()
            && connection.registerVirtualObject(QLatin1String(kBusPath), &clock)
            && connection.registerService(QLatin1String(kBusService))) {
            for (const Build& build : builds) {
                Figures handedOver;
                for (int r = 0; r < 4 * runs; ++r) {
                    QProcessEnvironment env = pulseEnvironment(server, QLatin1String(kSinkName));
                    env.insert(QStringLiteral("PULSE_SERVER"), silent.serverAddress());
                    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
                    QProcess once;
                    once.setProcessEnvironment(env);
                    once.setWorkingDirectory(work.path());
                    QEventLoop loop;
                    QObject::connect(&once, &QProcess::finished, &loop, &QEventLoop::quit);
                    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
                    const int callsBefore = clock.calls();
                    const Steady::time_point started = Steady::now();
                    once.start(build.clock, {QStringLiteral("--speak")});
                    loop.exec();
                    const Steady::time_point ended = Steady::now();
                    if (once.state() != QProcess::NotRunning) {
                        once.kill();
                        once.waitForFinished();
                    } else if (once.exitCode() == 0 && clock.calls() == callsBefore + 1) {
                        handedOver.emplace("done", msBetween(started, ended));
                    }
                }
                cell("--speak, a clock on the bus, a server that never answers -> done, ms", summary(handedOver, "done"));
            }
            cell("--speak, a clock on the bus, a server that never answers -> done, ms", "-");
        } else {
            std::printf("skipped --speak with a clock on the bus: no private bus or silent server here\n");
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("bench-clock"));
    }

    // The server's CPU per announcement at the one-minute interval, and
    // the same span with no client at all.
    if (figured == Figured::All) {
        constexpr int kMinutes = 5;
        for (const Build& build : builds) {
            const Usage before = usageOf(server.pids());
            const Steady::time_point started = Steady::now();
            runMode({QStringLiteral("--minutes"), QString::number(kMinutes)}, pulseEnvironment(server, build.sink), build.bench);
            const double seconds = std::chrono::duration<double>(Steady::now() - started).count();
            const Usage after = usageOf(server.pids());
            std::this_thread::sleep_for(std::chrono::seconds(2));
            const Usage idleBefore = usageOf(server.pids());
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            const Usage idleAfter = usageOf(server.pids());
            char text[160];
            // One press and kMinutes announced minutes.
            std::snprintf(text, sizeof text, "%.1f (idle server over the same %.0f s: %.1f in all)",
                          (after.cpuSeconds - before.cpuSeconds) * 1000.0 / (kMinutes + 1), seconds,
                          (idleAfter.cpuSeconds - idleBefore.cpuSeconds) * 1000.0);
            cell("server CPU per announcement, interval 1min, ms", text);
        }
        cell("server CPU per announcement, interval 1min, ms", "-");
    }

    // Under load: both clocks, paplay per clip and one continuous paplay
    // stream at the same time.
    const int cores = int(std::thread::hardware_concurrency());
    const bool haveStress = !QStandardPaths::findExecutable(QStringLiteral("stress-ng")).isEmpty();
    std::vector<int> loads;
    if (figured == Figured::All)
        loads = {0, cores, 2 * cores};
    if (!haveStress && !loads.empty())
        std::printf("stress-ng is not installed: the loads are busy loops of this program\n");
    for (const int load : loads) {
        std::map<std::string, std::vector<double>> perRun; // dropouts per minute of speech, per run
        std::map<std::string, int> announcements;           // heard, over all runs
        int silent = 0;
        int streamDropouts = 0;
        for (int r = 0; r < runs; ++r) {
            QProcess stress;
            std::atomic<bool> stopBusy = false;
            std::vector<std::thread> busy;
            const auto bound = std::chrono::seconds(kBurstPresses + 20);
            if (load > 0 && haveStress) {
                stress.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QString::number(load), QStringLiteral("--timeout"),
                                                           QStringLiteral("%1s").arg(bound.count()), QStringLiteral("--quiet")});
            } else if (load > 0) {
                for (int i = 0; i < load; ++i)
                    busy.emplace_back([&stopBusy, until = Steady::now() + bound] {
                        volatile unsigned long spin = 0;
                        while (!stopBusy && Steady::now() < until)
                            spin = spin + 1;
                    });
            }
            std::this_thread::sleep_for(Ms(1500));
            SinkReader paplaySink;
            SinkReader streamSink;
            paplaySink.start(true, {}, kPaplaySink);
            streamSink.start(true, {}, kStreamSink);
            paplaySink.waitUntilPaced(std::chrono::seconds(5));
            streamSink.waitUntilPaced(std::chrono::seconds(5));
            std::vector<std::unique_ptr<QProcess>> clocks;
            for (const Build& build : builds) {
                clocks.push_back(std::make_unique<QProcess>());
                clocks.back()->setProcessEnvironment(pulseEnvironment(server, build.sink));
                clocks.back()->start(build.bench, {QStringLiteral("--burst"), QString::number(kBurstPresses)});
            }
            const Steady::time_point streamStarted = Steady::now();
            auto stream = startPaplay(paplayEnv, QLatin1String(kStreamSink), QStringLiteral("stream.wav"));
            // The clocks press their first Time about a second after they
            // start; paplay plays its clips at the same pace.
            std::this_thread::sleep_for(Ms(1000));
            std::vector<std::unique_ptr<QProcess>> players;
            std::vector<Steady::time_point> playedAt;
            Steady::time_point next = Steady::now();
            for (int i = 0; i < kBurstPresses; ++i) {
                std::this_thread::sleep_until(next);
                playedAt.push_back(Steady::now());
                players.push_back(startPaplay(paplayEnv, QLatin1String(kPaplaySink), QStringLiteral("announcement.wav")));
                next += Ms(1000);
            }
            for (std::size_t b = 0; b < builds.size(); ++b) {
                clocks[b]->waitForFinished(5 * 60 * 1000);
                const Figures figures = parseFigures(clocks[b]->readAllStandardOutput());
                int dropouts = 0;
                for (auto [it, end] = figures.equal_range("burst_dropouts"); it != end; ++it)
                    dropouts += int(it->second);
                silent += int(figures.count("burst_silent"));
                const auto heard = figures.count("burst_first_ms");
                announcements[builds[b].name] += int(heard);
                if (heard > 0)
                    perRun[builds[b].name].push_back(perMinute(dropouts, double(heard) * 3 * kBurstClipMs));
            }
            for (auto& player : players)
                player->waitForFinished(10000);
            stream->kill();
            stream->waitForFinished(5000);
            stopBusy = true;
            for (std::thread& t : busy)
                t.join();
            if (stress.state() != QProcess::NotRunning) {
                stress.terminate();
                if (!stress.waitForFinished(5000)) {
                    stress.kill();
                    stress.waitForFinished(5000);
                }
            }
            int dropouts = 0;
            int heard = 0;
            for (const Steady::time_point& t : playedAt) {
                std::size_t at = 0;
                const auto first = paplaySink.firstSoundAfter(t, &at);
                if (!first || msBetween(t, *first) > 900.0)
                    continue;
                ++heard;
                dropouts += dropoutsIn(paplaySink.gapsFrom(at, 3 * kBurstClipMs));
            }
            announcements["paplay"] += heard;
            if (heard > 0)
                perRun["paplay"].push_back(perMinute(dropouts, heard * 3.0 * kBurstClipMs));
            std::size_t at = 0;
            if (streamSink.firstSoundAfter(streamStarted, &at))
                streamDropouts += dropoutsIn(streamSink.gapsFrom(at, kBurstPresses * 1000.0));
            else
                streamDropouts = -1000000;
            paplaySink.stop();
            streamSink.stop();
        }
        const std::string row = load == 0 ? std::string("dropouts per minute of speech, idle")
                                           : "dropouts per minute of speech, " + std::string(haveStress ? "stress-ng --cpu " : "busy loops: ")
                                                 + std::to_string(load);
        for (const std::string& column : columns) {
            Figures f;
            for (const double v : perRun[column])
                f.emplace("d", v);
            std::string text = summary(f, "d") + ", " + std::to_string(announcements[column]) + " announcements heard";
            if (column == "paplay")
                text += streamDropouts < 0 ? "; continuous stream not heard" : "; continuous stream: " + std::to_string(streamDropouts) + " in all";
            cell(row, text);
        }
        if (silent > 0)
            std::printf("%s: %d presses of the clocks not heard within a second\n", row.c_str(), silent);
    }

    std::printf("\n%s, a private server with null sinks (to its clients: %s):\n", server.name().c_str(),
                serverIdentity(server).c_str());
    std::printf("clips of %d ms, 22050 Hz mono, %d runs; figures of several runs are min / median / max\n", kBurstClipMs, runs);
    if (figured == Figured::All)
        std::printf("a dropout is %.1f-%.0f ms of silence inside a clip; %d presses of Time a second apart per run\n",
                    kShortestDropoutMs, kLongestDropoutMs, kBurstPresses);
    else
        std::printf("the server's CPU and the dropouts under load are measured on the first server only\n");
    std::printf("\n");
    for (const std::string& row : rowOrder) {
        std::printf("%s\n", row.c_str());
        for (std::size_t c = 0; c < columns.size() && c < rows[row].size(); ++c)
            std::printf("    %-8s %s\n", columns[c].c_str(), rows[row][c].c_str());
    }
    // The next server's figures take minutes more.
    std::fflush(stdout);
}

int compareMain(const QStringList& args)
{
    const QString other = args.value(0);
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
    if (other.isEmpty() || !QFileInfo(other).isExecutable()) {
        std::fprintf(stderr, "usage: bench_sound compare OTHER_BENCH_SOUND [RUNS]\n");
        return 2;
    }
    const auto clockBeside = [](const QString& bench) { return QFileInfo(bench).absoluteDir().filePath(QStringLiteral("zepatone")); };
    const QString self = QCoreApplication::applicationFilePath();
    const std::vector<Build> builds{{"before", QFileInfo(other).absoluteFilePath(), clockBeside(other), QLatin1String(kOtherSink)},
                                    {"after", self, clockBeside(self), QLatin1String(kSinkName)}};
    const QStringList sinks{QLatin1String(kSinkName), QLatin1String(kOtherSink), QLatin1String(kPaplaySink),
                            QLatin1String(kStreamSink)};
    // One server at a time, each stopped before the next starts.
    {
        PrivateServer pulse("PulseAudio");
        if (startPulse(pulse, sinks)) {
            // The readers of this process (parec) play no part of the clock.
            qputenv("PULSE_SERVER", pulse.address().toLocal8Bit());
            compareBuilds(builds, pulse, runs, Figured::All);
        } else {
            std::printf("skipped: no pulseaudio and parec here to run a private sound server with null sinks\n");
        }
    }
    if (!installed({"pipewire", "pipewire-pulse", "wireplumber"})) {
        std::printf("skipped PipeWire: pipewire, pipewire-pulse and wireplumber are not all installed here\n");
        return 0;
    }
    PrivateServer pipewire("PipeWire");
    if (!startPipeWire(pipewire, sinks)) {
        std::printf("skipped PipeWire: it did not come up with its null sinks%s\n", pipewire.lastLogLines().c_str());
        return 0;
    }
    qputenv("PULSE_SERVER", pipewire.address().toLocal8Bit());
    compareBuilds(builds, pipewire, runs, Figured::StartsOnly);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.front().startsWith(QLatin1String("--")))
        return runChild(args.front(), args.mid(1));
    if (!args.isEmpty() && args.front() == QLatin1String("compare"))
        return compareMain(args.mid(1));

    const int idleSeconds = args.size() > 0 ? std::max(5, args[0].toInt()) : 20;
    const int minutes = args.size() > 1 ? std::max(2, args[1].toInt()) : 6;

    std::vector<Column> columns;
    {
        PrivateServer pulse("PulseAudio");
        if (startPulse(pulse))
            columns.push_back(measure("PulseAudio, null sink", pulseEnvironment(pulse, QLatin1String(kSinkName)), pulse.pids(),
                                      idleSeconds, minutes));
        else
            std::printf("skipped: no pulseaudio and parec here to run a private sound server with a null sink\n");
    }
    if (installed({"pipewire", "pipewire-pulse", "wireplumber"})) {
        // Its server's figures are those of all three processes.
        PrivateServer pipewire("PipeWire");
        if (startPipeWire(pipewire, {QLatin1String(kSinkName)}))
            columns.push_back(measure("PipeWire, null sink", pulseEnvironment(pipewire, QLatin1String(kSinkName)), pipewire.pids(),
                                      idleSeconds, minutes));
        else
            std::printf("skipped PipeWire: it did not come up with its null sink%s\n", pipewire.lastLogLines().c_str());
    } else {
        std::printf("skipped PipeWire: pipewire, pipewire-pulse and wireplumber are not all installed here\n");
    }
    QProcessEnvironment disk = QProcessEnvironment::systemEnvironment();
    disk.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    disk.insert(QStringLiteral("SDL_DISKAUDIOFILE"), QStringLiteral("/dev/null"));
    columns.push_back(measure("SDL disk driver", disk, {}, idleSeconds, minutes));

    std::printf("clips of %d ms, 22050 Hz mono; idle windows of %d s scaled to 60 s; %d announced minutes\n", kClipMs,
                idleSeconds, minutes);
    std::printf("figures of several runs are min / median / max\n\n");
    for (const char* row : {"idle CPU per 60 s", "wake-ups, idle", "first sound of an announced minute, ms",
                            "press to first sound, first press, ms", "press to first sound, after 3.3 s silence, ms",
                            "press to first sound, 0.3 s after the last, ms", "presses with no sound at the sink",
                            "10-minute clip: press to first sound, ms",
                            "10-minute clip: peak memory, MB", "longest silence between clips, ms"}) {
        std::printf("%s\n", row);
        for (const Column& column : columns)
            std::printf("    %-22s %s\n", column.name.c_str(), column.cells.count(row) ? column.cells.at(row).c_str() : "n/a");
    }
    return 0;
}
