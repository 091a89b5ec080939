#include "speech/SdlMediaDevice.h"

#include "speech/PathLookup.h"
#include "speech/WavDecoder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QString>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kModeNotReady = 524;
constexpr int kModeStopped = 525;

// How long one reading of the mode may wait for the clip to play out. The
// wait ends as soon as it has, or at the clip's deadline, so this bounds
// only how often the caller's tight loop turns and how late a lost output
// is noticed; each turn costs a thread wake-up.
constexpr auto kModeWait = std::chrono::milliseconds(100);
// The most a clip may outlast its own length before the mode stops reading
// playing, whatever the output does.
constexpr auto kLongestOverrun = std::chrono::seconds(2);
// The most the device waits, when it is destroyed, for what it has queued.
constexpr auto kLongestDrain = std::chrono::milliseconds(250);

} // namespace

struct SdlMediaDevice::Impl {
    struct Clip {
        std::uint64_t id;
        std::vector<std::int16_t> samples;
        std::size_t next = 0; // first sample not yet handed to the output
    };

    ~Impl()
    {
        drainOutput();
        stopOutput();
    }

    // Hands the queued clips to the sound system, one after another without
    // a pause, and silence once the queue is empty. Runs on the sound
    // system's thread.
    static void SDLCALL fill(void* user, Uint8* stream, int length)
    {
        auto& self = *static_cast<Impl*>(user);
        std::size_t wanted = static_cast<std::size_t>(std::max(length, 0)) / sizeof(std::int16_t);
        Uint8* out = stream;
        bool playedOut = false;
        {
            const std::lock_guard lock(self.mutex);
            while (wanted > 0 && !self.queue.empty()) {
                Clip& clip = self.queue.front();
                const std::size_t n = std::min(wanted, clip.samples.size() - clip.next);
                std::memcpy(out, clip.samples.data() + clip.next, n * sizeof(std::int16_t));
                out += n * sizeof(std::int16_t);
                wanted -= n;
                clip.next += n;
                if (clip.next == clip.samples.size())
                    self.queue.pop_front();
            }
            playedOut = self.waiting && self.playedOutLocked();
        }
        std::memset(out, 0, wanted * sizeof(std::int16_t));
        if (playedOut)
            self.progressed.notify_all();
    }

    // The output stream, opened on first need and kept; one that the system
    // has since lost is opened afresh.
    bool outputReady()
    {
        if (output != 0) {
            if (SDL_GetAudioDeviceStatus(output) == SDL_AUDIO_PLAYING)
                return true;
            stopOutput();
        }

        // The window system handles the signals, not the sound library.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        const QByteArray appName = QCoreApplication::applicationName().toUtf8();
        if (!appName.isEmpty())
            SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, appName.constData());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            stopOutput();
            return false;
        }
        audioStarted = true;
        SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
        SDL_EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);

        SDL_AudioSpec wanted{};
        wanted.freq = kPreferredRate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = kOutputChannels;
        wanted.samples = static_cast<Uint16>(kPreferredRate * kPeriodMs / 1000);
        wanted.callback = &Impl::fill;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        output = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (output == 0) {
            stopOutput();
            return false;
        }
        rate = obtained.freq;
        channels = obtained.channels;
        periodSamples = static_cast<std::size_t>(obtained.samples) * static_cast<std::size_t>(obtained.channels);
        SDL_PauseAudioDevice(output, 0);
        return true;
    }

    // Lets the end of the last clip be heard before the output closes.
    void drainOutput()
    {
        if (output == 0 || SDL_GetAudioDeviceStatus(output) != SDL_AUDIO_PLAYING)
            return;
        std::unique_lock lock(mutex);
        if (queue.empty())
            return;
        waiting = true;
        progressed.wait_for(lock, kLongestDrain, [this] { return queue.empty(); });
        waiting = false;
        lock.unlock();
        // What the last call handed over is still in the system's buffer.
        SDL_Delay(static_cast<Uint32>(2 * kPeriodMs));
    }

    void stopOutput()
    {
        if (output != 0) {
            SDL_CloseAudioDevice(output); // joins the sound thread
            output = 0;
        }
        {
            const std::lock_guard lock(mutex);
            queue.clear();
        }
        if (audioStarted) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audioStarted = false;
        }
        if (SDL_WasInit(0) == 0)
            SDL_Quit();
    }

    // Samples of the clip that the output has not been handed yet.
    [[nodiscard]] std::size_t unhandedLocked(std::uint64_t id) const
    {
        for (const Clip& clip : queue)
            if (clip.id == id)
                return clip.samples.size() - clip.next;
        return 0;
    }

    // The clip counts as played once no more of it waits than the output
    // takes at one call, so that the next clip can be queued right behind
    // it before the output would run dry.
    [[nodiscard]] bool playedOutLocked() const { return unhandedLocked(openedId) <= periodSamples; }

    QString fileName;

    bool audioStarted = false;
    SDL_AudioDeviceID output = 0;
    int rate = 0;
    int channels = 0;
    std::size_t periodSamples = 0;

    // Shared with the sound system's thread.
    std::mutex mutex;
    std::condition_variable progressed;
    std::deque<Clip> queue;
    bool waiting = false; // for the clip to play out, or the queue to empty

    std::uint64_t openedId = 0; // the open file's clip; 0 when closed

    std::optional<DecodedWav> opened;
    std::uint64_t lastId = 0;
    bool queued = false;
    bool playing = false;
    SteadyClock::time_point deadline;
};

SdlMediaDevice::SdlMediaDevice()
    : m_impl(std::make_unique<Impl>())
{
}

SdlMediaDevice::~SdlMediaDevice() = default;

void SdlMediaDevice::setFileName(const QString& path)
{
    m_impl->fileName = path;
}

void SdlMediaDevice::open()
{
    close();
    Impl& d = *m_impl;
    const QString path = resolvePathIgnoringCase(d.fileName);
    if (!QFileInfo(path).isFile() || !d.outputReady())
        return;
    std::optional<DecodedWav> wav = decodeWav(path, d.rate, d.channels);
    if (!wav)
        return;
    d.opened = std::move(wav);
    const std::lock_guard lock(d.mutex);
    d.openedId = ++d.lastId;
}

void SdlMediaDevice::play()
{
    Impl& d = *m_impl;
    if (!d.opened || d.queued)
        return;
    const std::chrono::duration<double> length(static_cast<double>(d.opened->frames()) / d.opened->rate);
    {
        const std::lock_guard lock(d.mutex);
        d.queue.push_back(Impl::Clip{d.openedId, std::move(d.opened->samples)});
    }
    d.opened->samples = {};
    d.queued = true;
    d.playing = true;
    d.deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(length) + kLongestOverrun;
}

int SdlMediaDevice::mode()
{
    Impl& d = *m_impl;
    if (!d.opened)
        return kModeNotReady;
    if (!d.playing)
        return kModeStopped;

    const bool outputRunning = SDL_GetAudioDeviceStatus(d.output) == SDL_AUDIO_PLAYING;
    std::unique_lock lock(d.mutex);
    if (outputRunning) {
        d.waiting = true;
        d.progressed.wait_until(lock, std::min(SteadyClock::now() + kModeWait, d.deadline),
                                [&d] { return d.playedOutLocked(); });
        d.waiting = false;
    }
    if (!outputRunning || d.playedOutLocked() || SteadyClock::now() >= d.deadline)
        d.playing = false;
    return d.playing ? kModePlaying : kModeStopped;
}

void SdlMediaDevice::stop()
{
    Impl& d = *m_impl;
    if (d.queued) {
        // What is left of a played-out clip is let play out; a clip stopped
        // early is taken off the output.
        const std::lock_guard lock(d.mutex);
        const auto clip = std::find_if(d.queue.begin(), d.queue.end(), [&d](const Impl::Clip& c) { return c.id == d.openedId; });
        if (clip != d.queue.end() && clip->samples.size() - clip->next > d.periodSamples)
            d.queue.erase(clip);
    }
    d.playing = false;
}

void SdlMediaDevice::close()
{
    stop();
    Impl& d = *m_impl;
    d.opened.reset();
    d.queued = false;
    const std::lock_guard lock(d.mutex);
    d.openedId = 0;
}
