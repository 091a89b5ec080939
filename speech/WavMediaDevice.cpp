/*
 * Plays one clip at a time for a caller that polls, while a second thread opens, rests and closes
 * the sound output. open() resolves the file, gets a running output and then a stream in that
 * output's format; play() hands the stream to the player; each mode() steps the player and notices
 * the end. The two threads meet in Shared, under one mutex and one condition variable that signals
 * both ways. The device's own fields have no lock, so a single thread must make the calls, in the
 * order file name, open, play, mode until stopped, close.
 */
#include "speech/WavMediaDevice.h"

#include "core/ClipPlayer.h"
#include "core/PathLookup.h"
#include "core/WavDecoder.h"
#include "speech/SoundOutput.h"
#include "speech/SpeechLog.h"
#include "speech/SystemOutput.h"
#include "speech/WarmUpCache.h"

#include <QFileInfo>
#include <QSet>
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

double msSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// The state the device shares with its output thread. The thread holds it
// too, so that a thread stuck in the sound library can be left behind.
struct Shared {
    // Only the output thread changes the state. It goes Closed, Opening, Open, Closing and back to
    // Closed, or from Opening straight to Closed when the open fails. Other threads set flags such
    // as wantOpen, lost and quit, and signal changed.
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
    // What the output really gave, which may differ from what was asked; read it only while the
    // state is Open.
    OutputFormat format;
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
        // Reports that arrive while the output is closing or closed are dropped, or they would
        // mark the next stream as lost. Opening counts too, since a stream can go before open
        // returns; the loop then closes it on its next turn.
        const std::lock_guard lock(mutex);
        if (state != State::Open && state != State::Opening)
            return;
        lost = true;
        lostWhy = why;
        lastLossWhy = why;
        changed.notify_all();
    }
    queue.outputLost();
}

void Shared::run()
{
    // The sound library's first start in a process can take most of a
    // second (loading, connecting); taken here, it costs no clip.
    output->prime();
    std::unique_lock lock(mutex);
    // Each turn does one thing: opens when asked, closes when lost or rested, or sleeps. The mutex
    // is released around the blocking calls to the output, so that a waiting OPEN can still time
    // out, and after each of them the loop checks the flags afresh. A request made during prime is
    // found here by its flag, though its signal had no listener.
    while (!quit) {
        if (state == State::Closed && wantOpen) {
            state = State::Opening;
            lock.unlock();
            OutputFormat obtained;
            QString error;
            const auto started = SteadyClock::now();
            // The callback fits the queue to the obtained format before the first samples are
            // taken from it. Both results go to locals, so no lock is needed while the call
            // blocks.
            const bool opened = output->open(PlayerStream::wanted(), queue, [this, &obtained](const OutputFormat& got) {
                obtained = got;
                PlayerStream::fitQueue(queue, got);
            }, error);
            lock.lock();
            // Cleared on failure as well: a failed open is not repeated until an OPEN or a warm-up
            // asks again, and outputReady reads Closed without wantOpen as failure.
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
                // One warning for a whole run of failures; a successful open arms it again.
                if (!warned)
                    qCWarning(lcSpeech).noquote() << "No sound output could be opened; the clock is silent until one can:"
                                                  << error;
                warned = true;
            }
            changed.notify_all();
            continue;
        }
        // A lost output is closed even in the middle of a clip, a working one only when the queue
        // lets it rest. wantOpen is left alone here, so a request made during the close is served
        // on the next turn.
        if (state == State::Open && (lost || queue.mayRest(SteadyClock::now(), Ms(WavMediaDevice::kRestMs)))) {
            state = State::Closing;
            const bool wasLost = lost;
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
        // Only an open output has a time to wake for, the moment its rest falls due.
        if (state == State::Open)
            changed.wait_until(lock, queue.restDue(Ms(WavMediaDevice::kRestMs)));
        else
            changed.wait(lock);
    }
    if (state == State::Open) {
        state = State::Closing;
        // Released before draining, because the check passed to drain takes the same mutex.
        lock.unlock();
        // Lets the end of the last clip be heard.
        ClipPlayer::drain(queue, [this] {
            const std::lock_guard lostLock(mutex);
            return lost;
        });
        // An output that knows its latency plays out what it holds as it
        // closes; the others are given two periods.
        if (output->latencyMs() < 0.0)
            std::this_thread::sleep_for(Ms(2 * PlayerStream::kPeriodMs));
        output->close();
        lock.lock();
        state = State::Closed;
    }
    // Set last, since the destructor takes it as leave to join this thread.
    finished = true;
    changed.notify_all();
}

// Devices whose output thread was stuck in the sound library when they were
// destroyed. Kept reachable and never freed: the thread may still use them
// until the process ends.
std::vector<std::shared_ptr<Shared>>* abandoned = nullptr;

} // namespace

struct WavMediaDevice::Impl {
    explicit Impl(std::unique_ptr<SoundOutput> output)
        : shared(std::make_shared<Shared>(std::move(output)))
    {
        thread = std::thread([state = shared] { state->run(); });
    }

    // Asks the output thread to finish and waits at most kLongestCloseMs, which has to cover an
    // open still under way and the end of the last clip. A thread that does not finish must be
    // detached, since destroying a joinable std::thread ends the process.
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
        // The check and keepAwake share one hold of the mutex, under which the output thread also
        // decides to rest, so it cannot close the stream in between.
        if (shared->state == Shared::State::Open && !shared->lost) {
            shared->queue.keepAwake(now);
            format = shared->format;
            return true;
        }
        // Shortly after a loss nothing is even requested, so these clips pass at once instead of
        // each waiting for an output that has just failed.
        if (now < shared->lostAt + Ms(kQuietAfterLossMs)) {
            why = QStringLiteral("the sound output was lost a moment ago");
            return false;
        }
        // A new request clears givenUp and so gets its full wait; joining an attempt already under
        // way keeps the mark.
        if (!shared->wantOpen && shared->state != Shared::State::Opening) {
            shared->wantOpen = true;
            shared->givenUp = false;
            shared->changed.notify_all();
        }
        if (shared->givenUp) {
            why = QStringLiteral("the sound output is not ready yet");
            return false;
        }
        // The attempt is over when the output is open, or closed with wantOpen cleared. Closed
        // with wantOpen still set means the output thread has not picked up the request, so the
        // wait goes on.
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
            // The attempt itself continues. Until it ends, later OPENs return at once, and if it
            // succeeds late the next clip finds the output open.
            shared->givenUp = true;
            why = QStringLiteral("the sound output was not ready in %1 ms").arg(kOpenWaitMs);
            qCDebug(lcSpeech, "output not ready after %d ms", kOpenWaitMs);
        } else {
            why = QStringLiteral("no sound output could be opened: %1").arg(shared->openError);
        }
        return false;
    }

    // A clip of the voice that cannot be played is passed over; the user
    // is told once for each file, until it plays again.
    void refuse(const QString& path, const QString& reason)
    {
        whySilent = QStringLiteral("%1: %2").arg(path, reason);
        if (warnedClips.contains(path)) {
            qCDebug(lcSpeech).noquote() << "refused" << path << "-" << reason;
            return;
        }
        warnedClips.insert(path);
        qCWarning(lcSpeech).noquote() << QStringLiteral("%1 cannot be played (%2); the clock passes over it until it can.").arg(path, reason);
    }

    void markLost()
    {
        const std::lock_guard lock(shared->mutex);
        // An output that said it went may be closed already.
        if (shared->state == Shared::State::Open || shared->state == Shared::State::Opening)
            shared->lost = true;
        // Set in every state, so that the quiet time starts even when the output thread has closed
        // the stream already.
        shared->lostAt = SteadyClock::now();
        shared->changed.notify_all();
    }

    // The output thread may be asleep until a rest time worked out while the clip was still
    // queued; waking it makes it work that out again.
    void wakeOutputThread()
    {
        const std::lock_guard lock(shared->mutex);
        shared->changed.notify_all();
    }

    // Must stay declared before player, which is built from its queue.
    std::shared_ptr<Shared> shared;
    std::thread thread;
    ClipPlayer player{shared->queue};
    WarmUpCache warmedUp;

    QString fileName;
    QString openedPath;
    std::unique_ptr<WavStream> opened;
    // Stays set from play() to stop(), even after the clip has ended, so a second PLAY does
    // nothing and stop() still reaches the player. playing drops as soon as mode() sees the end.
    bool queued = false;
    bool playing = false;
    bool firstReading = false;
    QString whySilent;
    QSet<QString> warnedClips;
    SteadyClock::time_point openedAt;
    SteadyClock::time_point playedAt;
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

void WavMediaDevice::setFileName(const QString& path)
{
    m_impl->fileName = path;
}

// Any failure leaves opened empty; play() then does nothing and mode() answers kModeNotReady. The
// file is checked first, so that a missing one does not wake the sound system.
void WavMediaDevice::open()
{
    close();
    Impl& d = *m_impl;
    d.openedAt = SteadyClock::now();
    const QString path = resolvePathIgnoringCase(d.fileName);
    if (!QFileInfo(path).isFile()) {
        d.refuse(path, QStringLiteral("no such file"));
        return;
    }
    OutputFormat format;
    // The output comes before the clip because the clip is converted to the format obtained: on an
    // output running at 44100 Hz it is opened at 44100. A missing output is not the file's fault,
    // so it does not use up that file's one warning.
    if (!d.outputReady(format, d.whySilent)) {
        qCDebug(lcSpeech).noquote() << "silent" << path << "-" << d.whySilent;
        return;
    }
    std::unique_ptr<WavStream> stream = d.warmedUp.take(path, format);
    if (!stream) {
        QString reason;
        stream = openWavStream(path, format.rate, format.channels, &reason);
        if (!stream) {
            d.refuse(path, reason);
            return;
        }
    }
    d.whySilent.clear();
    d.warnedClips.remove(path);
    d.opened = std::move(stream);
    d.openedPath = path;
}

void WavMediaDevice::play()
{
    Impl& d = *m_impl;
    if (!d.opened || d.queued)
        return;
    WavStream& clip = *d.opened;
    // The player reads through a reference to the opened stream, which must therefore live until
    // the player is stopped.
    d.player.begin([&clip](std::int16_t* out, std::size_t count) { return clip.read(out, count); },
                   std::chrono::duration<double>(clip.seconds()));
    d.queued = true;
    d.playing = true;
    d.firstReading = true;
    d.playedAt = SteadyClock::now();
}

int WavMediaDevice::mode()
{
    Impl& d = *m_impl;
    if (!d.opened)
        return kModeNotReady;
    if (!d.playing)
        return kModeStopped;

    // The first reading answers at once: the clip has only just started.
    if (d.firstReading) {
        // The result of topping up is not looked at, so even the shortest clip reports playing
        // once.
        d.firstReading = false;
        d.player.topUp();
        return kModePlaying;
    }
    // NeedsData alone keeps the clip playing; the other outcomes end it below.
    switch (d.player.step()) {
    case ClipQueue::Progress::NeedsData:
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
            // lastLossWhy is read because the output thread may have cleared lostWhy by now. The
            // block ends the lock before markLost, which takes the same mutex.
            const std::lock_guard lock(d.shared->mutex);
            d.whySilent = QStringLiteral("the sound output went away while %1 played: %2").arg(d.openedPath, d.shared->lastLossWhy);
        }
        d.markLost();
        break;
    case ClipQueue::Progress::Stalled:
        qCDebug(lcSpeech, "the output stopped taking samples; %s ends, the output is taken as lost",
                qUtf8Printable(d.openedPath));
        d.whySilent = QStringLiteral("the sound output stopped taking samples while %1 played").arg(d.openedPath);
        // Here the output reported nothing itself, so this mark is what makes the output thread
        // close it.
        d.markLost();
        break;
    case ClipQueue::Progress::Deadline:
        qCDebug(lcSpeech, "%s outlasted its length by %lld s; stopped", qUtf8Printable(d.openedPath),
                static_cast<long long>(ClipPlayer::kLongestOverrun.count()));
        break;
    }
    d.playing = false;
    return kModeStopped;
}

void WavMediaDevice::stop()
{
    Impl& d = *m_impl;
    if (d.queued) {
        d.player.stop();
        d.queued = false;
        d.wakeOutputThread();
    }
    d.playing = false;
}

void WavMediaDevice::close()
{
    // Stopping comes first, while the stream the player reads from still exists.
    stop();
    m_impl->opened.reset();
}

// Asks for the output without waiting for it, then prepares the clips on the calling thread with
// the mutex free. If the output is not open yet, the wanted format is assumed; should another be
// obtained, take() finds no match and open() reads the file afresh.
void WavMediaDevice::warmUp(const QStringList& paths)
{
    Impl& d = *m_impl;
    OutputFormat format = PlayerStream::wanted();
    {
        const std::lock_guard lock(d.shared->mutex);
        const auto now = SteadyClock::now();
        // Rest counts kRestMs from the time given, so taking kRestMs off keeps the output up until
        // now plus kHoldMs, 4000 ms, as long as the clips are held.
        d.shared->queue.keepAwake(now + Ms(WarmUpCache::kHoldMs - kRestMs));
        if (d.shared->state == Shared::State::Open)
            format = d.shared->format;
        else if (!d.shared->wantOpen && now >= d.shared->lostAt + Ms(kQuietAfterLossMs)) {
            d.shared->wantOpen = true;
            d.shared->givenUp = false;
        }
        d.shared->changed.notify_all();
    }
    const std::size_t ready = d.warmedUp.prepare(paths, format);
    qCDebug(lcSpeech, "warmed up: %zu of %lld clips ready", ready, static_cast<long long>(paths.size()));
}

QString WavMediaDevice::whySilent() const
{
    return m_impl->whySilent;
}

// Looks at the state alone, so a stream marked lost counts as open until the output thread begins
// to close it.
bool WavMediaDevice::outputOpen() const
{
    const std::lock_guard lock(m_impl->shared->mutex);
    return m_impl->shared->state == Shared::State::Open;
}
