/*
 * Plays one clip at a time through an output stream that a thread of its own opens and closes.
 * Shared holds the stream, the sample queue and the state both threads see; Impl adds what belongs
 * to the caller's thread. open waits for the output and gets the file's stream, play starts the
 * clip on the queue, and mode must then be called repeatedly, since it also refills the queue.
 * stop and close end the clip but leave the output open until it has rested. A lost output reaches
 * mode through the queue and ends the clip.
 */
#include "speech/WavMediaDevice.h"

#include "core/ClipQueue.h"
#include "core/PathLookup.h"
#include "speech/SystemOutput.h"
#include "speech/SoundOutput.h"
#include "speech/SpeechLog.h"
#include "core/WavDecoder.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcSpeech, "zepatone.speech", QtWarningMsg)

namespace {

using SteadyClock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr int kModeNotReady = 524;
constexpr int kModeStopped = 525;

// The mode stops reading playing kLongestOverrun past a clip's length;
// the device, when it is destroyed, waits at most kLongestDrain for what it
// has queued.
constexpr auto kLongestOverrun = PlayerStream::kLongestOverrun;
constexpr int kRingMs = PlayerStream::kRingMs;
constexpr auto kLongestDrain = PlayerStream::kLongestDrain;
constexpr std::size_t kStepSamples = PlayerStream::kStepSamples;

double msSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The state the device shares with its output thread. The thread holds it
// too, so that a thread stuck in the sound library can be left behind.
struct Shared {
    enum class State { Closed, Opening, Open, Closing };

    explicit Shared(std::unique_ptr<SoundOutput> out)
        : output(std::move(out))
    {
        output->setLostHandler([this](const QString& why) { outputGone(why); });
    }

    void run();
    void outputGone(const QString& why);

    std::unique_ptr<SoundOutput> output;
    ClipQueue queue;

    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Closed;
    OutputFormat format;
    // Set by the caller's thread; run clears it once an attempt has ended, well or badly. Closed
    // with this false therefore tells a waiting outputReady that the attempt failed.
    bool wantOpen = false;
    bool givenUp = false; // an OPEN waited for this attempt in vain
    bool lost = false;    // the open output stopped taking samples, or went
    QString lostWhy;      // what the output said when it went
    QString lastLossWhy;  // the same, kept after the output was closed
    bool quit = false;
    bool finished = false;
    bool warned = false;
    QString openError; // why the last attempt to open failed
    SteadyClock::time_point lostAt{};
};

// The output's own thread (or the sound library's) says the stream has
// gone: a clip under way ends now, and the output is closed, so that the
// next clip opens afresh.
void Shared::outputGone(const QString& why)
{
    {
        const std::lock_guard lock(mutex);
        // While Closing or Closed the stream is being given up anyway. Opening counts, because a
        // stream can die before open returns; run then finds lost set as soon as the state is
        // Open, and closes it.
        if (state != State::Open && state != State::Opening)
            return;
        lost = true;
        lostWhy = why;
        lastLossWhy = why;
        changed.notify_all();
    }
    queue.outputLost();
}

// Once past prime, holds the mutex except while waiting, draining or inside the output's open and
// close. Those may block for long, and the caller's thread must be able to read the state
// meanwhile.
void Shared::run()
{
    // The sound library's first start in a process can take most of a
    // second (loading, connecting); taken here, it costs no clip.
    output->prime();
    std::unique_lock lock(mutex);
    while (!quit) {
        if (state == State::Closed && wantOpen) {
            state = State::Opening;
            lock.unlock();
            const OutputFormat wanted{WavMediaDevice::kPreferredRate, WavMediaDevice::kOutputChannels,
                                      static_cast<std::size_t>(WavMediaDevice::kPreferredRate * WavMediaDevice::kPeriodMs / 1000)};
            OutputFormat obtained;
            QString error;
            const auto started = SteadyClock::now();
            // The callback runs inside open, before samples are taken, so the queue knows its
            // format by the first render.
            const bool opened = output->open(wanted, queue, [this, &obtained](const OutputFormat& got) {
                obtained = got;
                const auto channels = static_cast<std::size_t>(got.channels);
                // Sizes are in samples, not frames: 480 frames of two channels make a period of
                // 960, and at 48000 Hz the ring gets 96 samples for each millisecond of kRingMs.
                queue.setFormat(got.channels, got.periodFrames * channels,
                                static_cast<std::size_t>(got.rate) * kRingMs / 1000 * channels);
            }, error);
            lock.lock();
            wantOpen = false;
            givenUp = false;
            if (opened) {
                state = State::Open;
                format = obtained;
                queue.keepAwake(SteadyClock::now());
                warned = false;
                qCDebug(lcSpeech, "output open: %d Hz, %d channels, %zu frames a period, in %.1f ms", obtained.rate,
                        obtained.channels, obtained.periodFrames, msSince(started));
            } else {
                state = State::Closed;
                openError = error.simplified();
                if (!warned)
                    qCWarning(lcSpeech).noquote() << "No sound output could be opened; the clock is silent until one can:"
                                                  << error;
                warned = true;
            }
            changed.notify_all();
            continue;
        }
        if (state == State::Open && (lost || queue.mayRest(SteadyClock::now(), Ms(WavMediaDevice::kRestMs)))) {
            state = State::Closing;
            const bool wasLost = lost;
            // close may join the sound library's thread, and that thread may be inside outputGone
            // waiting for this mutex; holding it here would lock both for good.
            lock.unlock();
            output->close();
            lock.lock();
            state = State::Closed;
            lost = false;
            givenUp = false;
            if (wasLost)
                qCDebug(lcSpeech).noquote() << "output lost and closed:" << (lostWhy.isEmpty() ? QStringLiteral("it stopped taking samples") : lostWhy);
            else
                qCDebug(lcSpeech, "output closed to rest");
            lostWhy.clear();
            changed.notify_all();
            continue;
        }
        if (state == State::Open)
            changed.wait_until(lock, queue.restDue(Ms(WavMediaDevice::kRestMs)));
        else
            changed.wait(lock);
    }
    if (state == State::Open) {
        state = State::Closing;
        // Impl's destructor needs the mutex back when its wait runs out; holding it through the
        // drain would keep the destructor past kLongestCloseMs.
        lock.unlock();
        // Lets the end of the last clip be heard.
        const auto until = SteadyClock::now() + kLongestDrain;
        while (!lost && !queue.drained() && SteadyClock::now() < until)
            std::this_thread::sleep_for(Ms(WavMediaDevice::kPeriodMs / 2));
        // An output that knows its latency plays out what it holds as it
        // closes; the others are given two periods.
        if (output->latencyMs() < 0.0)
            std::this_thread::sleep_for(Ms(2 * WavMediaDevice::kPeriodMs));
        output->close();
        lock.lock();
        state = State::Closed;
    }
    finished = true;
    changed.notify_all();
}

// Devices whose output thread was stuck in the sound library when they were
// destroyed. Kept reachable and never freed: the thread may still use them
// until the process ends.
std::vector<std::shared_ptr<Shared>>* abandoned = nullptr;

// A stream that warmUp opened ahead of its clip. Size and time of change are kept so that a file
// replaced since then is not played from the old stream.
struct Prepared {
    QString path;
    qint64 size = 0;
    QDateTime modified;
    int rate = 0;
    int channels = 0;
    SteadyClock::time_point at;
    std::unique_ptr<WavStream> stream;
};

} // namespace

struct WavMediaDevice::Impl {
    explicit Impl(std::unique_ptr<SoundOutput> output)
        : shared(std::make_shared<Shared>(std::move(output)))
    {
        // The thread gets its own shared_ptr, so Shared stays alive if the destructor has to leave
        // the thread behind.
        thread = std::thread([state = shared] { state->run(); });
    }

    ~Impl()
    {
        std::unique_lock lock(shared->mutex);
        shared->quit = true;
        shared->changed.notify_all();
        const bool done = shared->changed.wait_for(lock, Ms(kLongestCloseMs), [this] { return shared->finished; });
        lock.unlock();
        if (done) {
            thread.join();
            return;
        }
        qCDebug(lcSpeech, "the sound library does not let go of the output; left behind");
        thread.detach();
        if (!abandoned)
            abandoned = new std::vector<std::shared_ptr<Shared>>;
        abandoned->push_back(shared);
    }

    // The output, open and taking samples, or nothing: waits for it at most
    // kOpenWaitMs, and not at all for an attempt that an earlier OPEN
    // already waited for in vain. Says why when there is none.
    bool outputReady(OutputFormat& format, QString& why)
    {
        std::unique_lock lock(shared->mutex);
        const auto now = SteadyClock::now();
        if (shared->state == Shared::State::Open && !shared->lost) {
            shared->queue.keepAwake(now);
            format = shared->format;
            return true;
        }
        if (now < shared->lostAt + Ms(kQuietAfterLossMs)) {
            why = QStringLiteral("the sound output was lost a moment ago");
            return false;
        }
        // A request made while the output is Closing stays pending; run takes it up once the state
        // is Closed.
        if (!shared->wantOpen && shared->state != Shared::State::Opening) {
            shared->wantOpen = true;
            shared->givenUp = false;
            shared->changed.notify_all();
        }
        // Set when an earlier call's wait ran out. Without it each clip of an announcement would
        // wait kOpenWaitMs again while one slow attempt goes on.
        if (shared->givenUp) {
            why = QStringLiteral("the sound output is not ready yet");
            return false;
        }
        // Ends early when the output is open or the attempt has failed; false means that time ran
        // out with the attempt still going.
        const bool ready = shared->changed.wait_until(lock, now + Ms(kOpenWaitMs), [this] {
            return (shared->state == Shared::State::Open && !shared->lost)
                || (shared->state == Shared::State::Closed && !shared->wantOpen);
        });
        if (ready && shared->state == Shared::State::Open) {
            shared->queue.keepAwake(SteadyClock::now());
            format = shared->format;
            return true;
        }
        if (!ready) {
            shared->givenUp = true;
            why = QStringLiteral("the sound output was not ready in %1 ms").arg(kOpenWaitMs);
            qCDebug(lcSpeech, "output not ready after %d ms", kOpenWaitMs);
        } else {
            why = QStringLiteral("no sound output could be opened: %1").arg(shared->openError);
        }
        return false;
    }

    void markLost()
    {
        const std::lock_guard lock(shared->mutex);
        // An output that said it went may be closed already.
        if (shared->state == Shared::State::Open || shared->state == Shared::State::Opening)
            shared->lost = true;
        // Set even if run has closed the output already, so that the quiet time begins in either
        // case.
        shared->lostAt = SteadyClock::now();
        shared->changed.notify_all();
    }

    // run sleeps until a rest time worked out beforehand. Stopping a clip can change that time, so
    // run is woken to work it out anew.
    void wakeOutputThread()
    {
        const std::lock_guard lock(shared->mutex);
        shared->changed.notify_all();
    }

    std::unique_ptr<WavStream> takePrepared(const QString& path, const OutputFormat& format)
    {
        const QFileInfo info(path);
        std::unique_ptr<WavStream> stream;
        // A match is moved out and its entry erased, so a prepared stream serves one open. The
        // loop has to stop there, as erase invalidates the iterator.
        for (auto it = prepared.begin(); it != prepared.end(); ++it)
            if (it->path == path && it->rate == format.rate && it->channels == format.channels && it->size == info.size()
                && it->modified == info.lastModified()) {
                stream = std::move(it->stream);
                prepared.erase(it);
                break;
            }
        // Unused preparations do not hold their files for long.
        const auto stale = SteadyClock::now() - Ms(kWarmUpHoldMs);
        std::erase_if(prepared, [stale](const Prepared& p) { return p.at < stale; });
        return stream;
    }

    // Writes what the ring has room for; ends the clip when the file has.
    void topUp()
    {
        while (opened && !streamEnded) {
            const std::size_t room = shared->queue.room();
            // Room for less than a quarter of a step is left for a later call, which saves many
            // tiny reads.
            if (room < kStepSamples / 4)
                return;
            const std::size_t n = opened->read(scratch.data(), std::min(room, scratch.size()));
            // Nothing read counts as the end of the file. endClip lets the queue tell a clip that
            // has played out from one that is short of data.
            if (n == 0) {
                streamEnded = true;
                shared->queue.endClip();
                return;
            }
            static_cast<void>(shared->queue.write(scratch.data(), n));
        }
    }

    std::shared_ptr<Shared> shared;
    std::thread thread;

    QString fileName;
    QString openedPath;
    std::unique_ptr<WavStream> opened;
    std::vector<Prepared> prepared;
    std::vector<std::int16_t> scratch = std::vector<std::int16_t>(kStepSamples);
    // The clip has been begun on the queue and not yet stopped. It stays true after the clip has
    // ended, so a second play does nothing until stop.
    bool queued = false;
    bool streamEnded = false;
    bool playing = false;
    bool firstReading = false;
    QString whySilent;
    SteadyClock::time_point openedAt;
    SteadyClock::time_point playedAt;
    SteadyClock::time_point deadline;
};

WavMediaDevice::WavMediaDevice()
    : WavMediaDevice(std::make_unique<SystemOutput>())
{
}

WavMediaDevice::WavMediaDevice(std::unique_ptr<SoundOutput> output)
    : m_impl(std::make_unique<Impl>(std::move(output)))
{
}

WavMediaDevice::~WavMediaDevice() = default;

// Only noted: the next open looks the path up, and a clip already open is not touched.
void WavMediaDevice::setFileName(const QString& path)
{
    m_impl->fileName = path;
}

// A refusal leaves no clip open: play then does nothing, mode gives kModeNotReady, and whySilent
// holds the reason.
void WavMediaDevice::open()
{
    close();
    Impl& d = *m_impl;
    d.openedAt = SteadyClock::now();
    const QString path = resolvePathIgnoringCase(d.fileName);
    // Checked before the output, so that a missing file neither waits for it nor has it opened.
    if (!QFileInfo(path).isFile()) {
        d.whySilent = QStringLiteral("%1: no such file").arg(path);
        qCDebug(lcSpeech).noquote() << "refused" << path << "- no such file";
        return;
    }
    OutputFormat format;
    if (!d.outputReady(format, d.whySilent)) {
        qCDebug(lcSpeech).noquote() << "silent" << path << "-" << d.whySilent;
        return;
    }
    // The format the output really got decides: a stream prepared for another rate does not match,
    // and the file is opened anew.
    std::unique_ptr<WavStream> stream = d.takePrepared(path, format);
    if (!stream) {
        QString reason;
        stream = openWavStream(path, format.rate, format.channels, &reason);
        if (!stream) {
            d.whySilent = QStringLiteral("%1: %2").arg(path, reason);
            qCDebug(lcSpeech).noquote() << "refused" << path << "-" << reason;
            return;
        }
    }
    d.whySilent.clear();
    d.opened = std::move(stream);
    d.openedPath = path;
}

void WavMediaDevice::play()
{
    Impl& d = *m_impl;
    if (!d.opened || d.queued)
        return;
    d.shared->queue.beginClip();
    d.queued = true;
    d.streamEnded = false;
    d.topUp();
    d.playing = true;
    d.firstReading = true;
    d.playedAt = SteadyClock::now();
    const std::chrono::duration<double> length(d.opened->seconds());
    // A clip of 2.5 s may read as playing until 2.5 s plus kLongestOverrun after this call, should
    // the queue not report its end.
    d.deadline = d.playedAt + std::chrono::duration_cast<SteadyClock::duration>(length) + kLongestOverrun;
}

// More than a query: it refills the ring and, from the second call after play, may block in the
// queue's wait. The caller has to keep calling while it gets kModePlaying, or a clip longer than
// the ring runs dry.
int WavMediaDevice::mode()
{
    Impl& d = *m_impl;
    if (!d.opened)
        return kModeNotReady;
    if (!d.playing)
        return kModeStopped;

    d.topUp();
    // The first reading answers at once: the clip has only just started.
    if (d.firstReading) {
        d.firstReading = false;
        return kModePlaying;
    }
    switch (d.shared->queue.wait(d.deadline, !d.streamEnded)) {
    case ClipQueue::Progress::NeedsData:
        d.topUp();
        return kModePlaying;
    case ClipQueue::Progress::PlayedOut:
        if (lcSpeech().isDebugEnabled())
            qCDebug(lcSpeech, "played %s: opened in %.1f ms, played out %.1f ms after PLAY, %.1f ms of it still to be heard",
                    qUtf8Printable(d.openedPath), std::chrono::duration<double, std::milli>(d.playedAt - d.openedAt).count(),
                    msSince(d.playedAt), d.shared->output->latencyMs());
        break;
    case ClipQueue::Progress::Lost:
        qCDebug(lcSpeech, "the output went away; %s ends, the next clip opens afresh", qUtf8Printable(d.openedPath));
        {
            // The scope ends before markLost, which locks the same mutex, and that mutex is not
            // recursive. lastLossWhy is read because run may already have closed the output and
            // cleared lostWhy.
            const std::lock_guard lock(d.shared->mutex);
            d.whySilent = QStringLiteral("the sound output went away while %1 played: %2").arg(d.openedPath, d.shared->lastLossWhy);
        }
        d.markLost();
        break;
    case ClipQueue::Progress::Stalled:
        qCDebug(lcSpeech, "the output stopped taking samples; %s ends, the output is taken as lost",
                qUtf8Printable(d.openedPath));
        d.whySilent = QStringLiteral("the sound output stopped taking samples while %1 played").arg(d.openedPath);
        d.markLost();
        break;
    case ClipQueue::Progress::Deadline:
        // Unlike a stall, this does not mark the output lost; it stays open for the next clip.
        qCDebug(lcSpeech, "%s outlasted its length by %lld s; stopped", qUtf8Printable(d.openedPath),
                static_cast<long long>(kLongestOverrun.count()));
        break;
    }
    d.playing = false;
    return kModeStopped;
}

void WavMediaDevice::stop()
{
    Impl& d = *m_impl;
    if (d.queued) {
        d.shared->queue.stopClip();
        d.queued = false;
        d.wakeOutputThread();
    }
    d.playing = false;
}

// Lets go of the clip's stream, but neither of the output nor of the streams that warmUp prepared.
void WavMediaDevice::close()
{
    stop();
    m_impl->opened.reset();
}

void WavMediaDevice::warmUp(const QStringList& paths)
{
    Impl& d = *m_impl;
    // A guess used until the output is open. If it then opens at another rate, these streams do
    // not match in takePrepared and go unused.
    OutputFormat format{kPreferredRate, kOutputChannels, 0};
    {
        const std::lock_guard lock(d.shared->mutex);
        const auto now = SteadyClock::now();
        // The mark is set ahead by the difference, because the rest check adds kRestMs to it. With
        // a hold of 60000 and a rest of 10000, it would lie 50 s ahead and the output would rest
        // after 60 s.
        d.shared->queue.keepAwake(now + Ms(kWarmUpHoldMs - kRestMs));
        if (d.shared->state == Shared::State::Open)
            format = d.shared->format;
        else if (!d.shared->wantOpen && now >= d.shared->lostAt + Ms(kQuietAfterLossMs)) {
            d.shared->wantOpen = true;
            d.shared->givenUp = false;
        }
        d.shared->changed.notify_all();
    }
    // Each warm-up replaces the one before. The output thread does not touch this list, so no lock
    // is held during the slow work on files.
    d.prepared.clear();
    for (const QString& asked : paths) {
        const QString path = resolvePathIgnoringCase(asked);
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        std::unique_ptr<WavStream> stream = openWavStream(path, format.rate, format.channels);
        if (stream)
            d.prepared.push_back({path, info.size(), info.lastModified(), format.rate, format.channels, SteadyClock::now(),
                                  std::move(stream)});
    }
    qCDebug(lcSpeech, "warmed up: %zu of %lld clips ready", d.prepared.size(), static_cast<long long>(paths.size()));
}

// Empty after an open that succeeded; mode fills it again if the output is lost or stalls during
// the clip.
QString WavMediaDevice::whySilent() const
{
    return m_impl->whySilent;
}

// The lock is needed because run changes the state on its own thread.
bool WavMediaDevice::outputOpen() const
{
    const std::lock_guard lock(m_impl->shared->mutex);
    return m_impl->shared->state == Shared::State::Open;
}
