// Speaks a three-clip announcement several times through the real media
// device on SDL's disk driver and prints the silence between consecutive
// clips in what reached the output, the process CPU time per second of
// audio, and the time from the click until the first clip is handed to the
// output stream (which takes it at its next period). The same figures are
// printed for a device that starts SDL audio and opens and closes the output
// for every clip.
//
// The kept-open device writes one output file, in which the silence between
// clips is counted in frames. The per-clip device writes a file per clip;
// each is put on the wall clock from the moment its device was opened and
// the disk driver's pace as measured over the kept-open run, good to a
// millisecond or two.
//
//   bench_playback [ANNOUNCEMENTS]     (default 8)

#include "speech/Announcer.h"
#include "core/ClipPlayer.h"
#include "speech/WavMediaDevice.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeVoice.h"
#include "tests/support/TestWav.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kClipMs = 300;
constexpr int kClipsPerAnnouncement = 3;
constexpr auto kPauseBetween = std::chrono::milliseconds(400);

const QDateTime kEightFifteen(QDate(2026, 3, 4), QTime(8, 15));

// The scheduler's own account, exact to the nanosecond (getrusage samples
// at the timer tick, too coarse for a few milliseconds a second).
double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One output file of the disk driver, with the moment its stream started and
// the moment it was closed. The driver paces itself by sleeping, a little
// slower than the nominal rate.
struct Recording {
    std::vector<qint16> samples; // interleaved
    SteadyClock::time_point started;
    SteadyClock::time_point closed;

    [[nodiscard]] qint64 frames() const { return qint64(samples.size()) / PlayerStream::kOutputChannels; }
    [[nodiscard]] bool silentAt(qint64 frame) const
    {
        for (int c = 0; c < PlayerStream::kOutputChannels; ++c)
            if (samples[std::size_t(frame * PlayerStream::kOutputChannels + c)] != 0)
                return false;
        return true;
    }
    // Frames per second over the file's whole life.
    [[nodiscard]] double pace() const
    {
        const double seconds = Seconds(closed - started).count();
        return seconds > 0 && frames() > 0 ? double(frames()) / seconds : PlayerStream::kPreferredRate;
    }
    [[nodiscard]] SteadyClock::time_point when(qint64 frame, double pace) const
    {
        return started + std::chrono::duration_cast<SteadyClock::duration>(Seconds(double(frame) / pace));
    }

    static std::vector<qint16> read(const QString& path)
    {
        QFile file(path);
        std::vector<qint16> samples;
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            samples.resize(std::size_t(bytes.size()) / sizeof(qint16));
            std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
        }
        return samples;
    }
};

// A stretch of sound, frames first to last inclusive.
struct Stretch {
    qint64 first;
    qint64 last;
};

// Runs of sound in a recording, split wherever at least `minSilence` frames
// of exact silence lie between them.
std::vector<Stretch> stretches(const Recording& r, qint64 minSilence)
{
    std::vector<Stretch> found;
    qint64 silence = minSilence;
    for (qint64 f = 0; f < r.frames(); ++f) {
        if (r.silentAt(f)) {
            ++silence;
            continue;
        }
        if (silence >= minSilence || found.empty())
            found.push_back({f, f});
        else
            found.back().last = f;
        silence = 0;
    }
    return found;
}

// The longest runs of exact silence inside a stretch of sound, longest first.
std::vector<qint64> silentRuns(const Recording& r, Stretch within)
{
    std::vector<qint64> runs;
    qint64 run = 0;
    for (qint64 f = within.first; f <= within.last; ++f) {
        if (r.silentAt(f)) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    std::sort(runs.begin(), runs.end(), std::greater<>());
    return runs;
}

double ms(SteadyClock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    std::vector<double> gapsMs;   // one per pair of consecutive clips
    double mainThreadCpuPerAudioSecond = 0.0;
    std::vector<double> handedMs; // click to first clip queued, one per announcement, the first one cold
    double cpuPerAudioSecond = 0.0;
    double idleCpuPerSecond = -1.0;
    double pace = PlayerStream::kPreferredRate;
};

// Passes every operation on and notes when each PLAY returned.
class PlayTimes final : public MediaDevice {
public:
    explicit PlayTimes(MediaDevice& device)
        : m_device(device)
    {
    }

    void setFileName(const QString& path) override { m_device.setFileName(path); }
    void open() override { m_device.open(); }
    void play() override
    {
        m_device.play();
        played.push_back(SteadyClock::now());
    }
    [[nodiscard]] int mode() override { return m_device.mode(); }
    void stop() override { m_device.stop(); }
    void close() override { m_device.close(); }

    std::vector<SteadyClock::time_point> played;

private:
    MediaDevice& m_device;
};

void printRow(const char* what, const std::vector<double>& kept, const std::vector<double>& perClip, bool skipFirst = false)
{
    auto summary = [skipFirst](std::vector<double> v) {
        if (skipFirst && !v.empty())
            v.erase(v.begin());
        if (v.empty())
            return std::string("     n/a");
        std::sort(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, "%7.2f / %7.2f / %7.2f", v.front(), v[v.size() / 2], v.back());
        return std::string(text);
    };
    std::printf("%-34s %-28s %-28s\n", what, summary(kept).c_str(), summary(perClip).c_str());
}

// Presses Time the given number of times, a pause between, and notes the
// CPU each press took and how soon its first clip was queued. Returns when
// each press came.
std::vector<SteadyClock::time_point> announce(Announcer& announcer, const std::vector<SteadyClock::time_point>& played,
                                              int announcements, Figures& figures)
{
    std::vector<SteadyClock::time_point> clicks;
    double cpu = 0.0;
    double mainCpu = 0.0;
    for (int i = 0; i < announcements; ++i) {
        if (i > 0)
            std::this_thread::sleep_for(kPauseBetween);
        clicks.push_back(SteadyClock::now());
        const double before = cpuSeconds();
        const double mainBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        announcer.cmdNowTime_Click();
        cpu += cpuSeconds() - before;
        mainCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainBefore;
        if (played.size() == std::size_t((i + 1) * kClipsPerAnnouncement))
            figures.handedMs.push_back(ms(played[std::size_t(i * kClipsPerAnnouncement)] - clicks.back()));
    }
    const double audioSeconds = announcements * kClipsPerAnnouncement * kClipMs / 1000.0;
    figures.cpuPerAudioSecond = cpu / audioSeconds;
    figures.mainThreadCpuPerAudioSecond = mainCpu / audioSeconds;
    return clicks;
}

// The device kept open for the whole run: one output file.
Figures runKeptOpen(const QString& dir, int announcements)
{
    const QString output = dir + QStringLiteral("/kept-open.raw");
    qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));

    Figures figures;
    std::vector<SteadyClock::time_point> clicks;
    Recording recording;
    {
        const FakeClock clock(kEightFifteen);
        const FakeVoice voice;
        WavMediaDevice sdl;
        PlayTimes device(sdl);
        Announcer announcer(clock, device, voice);

        // The device opens its output at the first OPEN, inside the first click.
        recording.started = SteadyClock::now();
        clicks = announce(announcer, device.played, announcements, figures);

        // The output left running with nothing to play.
        const double idleBefore = cpuSeconds();
        const auto idleStart = SteadyClock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        figures.idleCpuPerSecond = (cpuSeconds() - idleBefore) / Seconds(SteadyClock::now() - idleStart).count();
    }
    recording.closed = SteadyClock::now();
    recording.samples = Recording::read(output);

    figures.pace = recording.pace();
    const qint64 pauseFrames = PlayerStream::kPreferredRate / 10;
    const std::vector<Stretch> spoken = stretches(recording, pauseFrames);
    for (std::size_t i = 0; i < spoken.size() && i < clicks.size(); ++i) {
        const std::vector<qint64> runs = silentRuns(recording, spoken[i]);
        for (int gap = 0; gap < kClipsPerAnnouncement - 1; ++gap)
            figures.gapsMs.push_back(gap < int(runs.size()) ? 1000.0 * double(runs[std::size_t(gap)]) / PlayerStream::kPreferredRate : 0.0);
    }
    if (spoken.size() != clicks.size())
        std::printf("warning: kept-open output holds %zu announcements, not %zu\n", spoken.size(), clicks.size());
    return figures;
}

// A fresh device for every clip, each writing its own output file.
class DevicePerClip final : public MediaDevice {
public:
    explicit DevicePerClip(QString dir)
        : m_dir(std::move(dir))
    {
    }

    void setFileName(const QString& path) override { m_fileName = path; }
    void open() override
    {
        const QString output = m_dir + QStringLiteral("/per-clip-%1.raw").arg(m_outputs.size(), 3, 10, QLatin1Char('0'));
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
        m_outputs.push_back(output);
        recordings.emplace_back();
        recordings.back().started = SteadyClock::now();
        m_device = std::make_unique<WavMediaDevice>();
        m_device->setFileName(m_fileName);
        m_device->open();
    }
    void play() override
    {
        m_device->play();
        played.push_back(SteadyClock::now());
    }
    [[nodiscard]] int mode() override { return m_device->mode(); }
    void stop() override { m_device->stop(); }
    void close() override
    {
        m_device->close();
        m_device.reset();
        recordings.back().closed = SteadyClock::now();
        recordings.back().samples = Recording::read(m_outputs.back());
    }

    std::vector<Recording> recordings;
    std::vector<SteadyClock::time_point> played;

private:
    QString m_dir;
    QString m_fileName;
    std::vector<QString> m_outputs;
    std::unique_ptr<WavMediaDevice> m_device;
};

Figures runPerClip(const QString& dir, int announcements, double pace)
{
    Figures figures;
    const FakeClock clock(kEightFifteen);
    const FakeVoice voice;
    DevicePerClip device(dir);
    Announcer announcer(clock, device, voice);

    announce(announcer, device.played, announcements, figures);

    for (int i = 0; i < announcements; ++i) {
        std::vector<SteadyClock::time_point> starts;
        std::vector<SteadyClock::time_point> ends;
        for (int c = 0; c < kClipsPerAnnouncement; ++c) {
            const Recording& r = device.recordings[std::size_t(i * kClipsPerAnnouncement + c)];
            const std::vector<Stretch> sound = stretches(r, r.frames() + 1);
            if (sound.empty())
                continue;
            starts.push_back(r.when(sound.front().first, pace));
            ends.push_back(r.when(sound.back().last + 1, pace));
        }
        for (std::size_t c = 1; c < starts.size(); ++c)
            figures.gapsMs.push_back(std::max(0.0, ms(starts[c] - ends[c - 1])));
    }
    return figures;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("SDL_AUDIODRIVER", "disk");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int announcements = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QDir().mkpath(QStringLiteral("Voice"));
    const struct {
        const char* name;
        double tone;
    } clips[] = {{"Voice/08h.wav", 500.0}, {"Voice/10.wav", 1000.0}, {"Voice/05m.wav", 2000.0}};
    for (const auto& clip : clips) {
        QFile file(QString::fromLatin1(clip.name));
        if (!file.open(QIODevice::WriteOnly) || file.write(toneWav(clip.tone, kClipMs, 22050)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", clip.name);
            return 1;
        }
    }

    const Figures kept = runKeptOpen(work.path(), announcements);
    const Figures perClip = runPerClip(work.path(), announcements, kept.pace);

    std::printf("%d announcements of %d clips of %d ms (22050 Hz mono to %d Hz stereo), SDL disk driver, output period %d ms\n",
                announcements, kClipsPerAnnouncement, kClipMs, PlayerStream::kPreferredRate, PlayerStream::kPeriodMs);
    std::printf("figures are min / median / max\n\n");
    std::printf("%-34s %-28s %-28s\n", "", "output kept open", "output opened per clip");
    printRow("silence between clips, ms", kept.gapsMs, perClip.gapsMs);
    printRow("click to first clip queued, first", {kept.handedMs.front()}, {perClip.handedMs.front()});
    printRow("click to first clip queued, later", kept.handedMs, perClip.handedMs, true);
    std::printf("%-34s %7.4f %28.4f\n", "CPU s per s of audio", kept.cpuPerAudioSecond, perClip.cpuPerAudioSecond);
    std::printf("%-34s %7.4f %28.4f\n", "  of it the calling thread", kept.mainThreadCpuPerAudioSecond, perClip.mainThreadCpuPerAudioSecond);
    std::printf("%-34s %7.4f\n", "CPU s per s, output open and idle", kept.idleCpuPerSecond);
    std::printf("%-34s %7.0f frames/s (nominal %d)\n", "disk driver pace", kept.pace, PlayerStream::kPreferredRate);
    std::printf("\nThe output takes a queued clip at its next period, at most %d ms later.\n", PlayerStream::kPeriodMs);
    std::printf("targets: silence <= 5 ms; CPU <= 0.02 s per s; first sound within 50 ms plus the output's buffer\n");
    return 0;
}
