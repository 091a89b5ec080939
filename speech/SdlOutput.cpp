#include "speech/SdlOutput.h"

#include "core/ClipQueue.h"
#include "speech/StreamNames.h"

#include <QtGlobal>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

// SDL's audio state is one per process; an output left closing by a device
// that is gone must finish before another opens.
std::mutex sdlAudio;

} // namespace

void SDLCALL SdlOutput::fill(void* user, Uint8* stream, int length)
{
    auto& self = *static_cast<SdlOutput*>(user);
    const std::size_t count = static_cast<std::size_t>(length > 0 ? length : 0) / sizeof(std::int16_t);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    if (!self.m_gone && SDL_GetAudioDeviceStatus(self.m_device) == SDL_AUDIO_STOPPED) {
        self.m_gone = true;
        self.reportLost(QStringLiteral("SDL lost the audio device (%1)").arg(QString::fromUtf8(SDL_GetError())));
    }
    if (self.m_gone) {
        std::memset(out, 0, count * sizeof(std::int16_t));
        return;
    }
    self.m_queue->render(out, count);
}

SdlOutput::SdlOutput()
{
    // SDL hands the stream role to PipeWire but not to PulseAudio, whose
    // client library takes properties from the environment; set before any
    // thread of the sound library runs, and only when the user has not.
    if (!qEnvironmentVariableIsSet("PULSE_PROP_media.role"))
        qputenv("PULSE_PROP_media.role", kStreamRole);
}

SdlOutput::~SdlOutput()
{
    close();
}

bool SdlOutput::open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
                     QString& error)
{
    close();
    const std::lock_guard lock(sdlAudio);
    // The window system handles the signals, not the sound library.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kAppName);
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Spoken time");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, kStreamRole);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = QString::fromUtf8(SDL_GetError());
        closeLocked();
        return false;
    }
    m_audioStarted = true;
    SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
    SDL_EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);

    SDL_AudioSpec asked{};
    asked.freq = wanted.rate;
    asked.format = AUDIO_S16SYS;
    asked.channels = static_cast<Uint8>(wanted.channels);
    asked.samples = static_cast<Uint16>(wanted.periodFrames);
    asked.callback = &fill;
    asked.userdata = this;
    m_queue = &queue;
    m_gone = false;
    SDL_AudioSpec obtained{};
    m_device = SDL_OpenAudioDevice(nullptr, 0, &asked, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_device == 0) {
        error = QString::fromUtf8(SDL_GetError());
        closeLocked();
        return false;
    }
    ready(OutputFormat{obtained.freq, obtained.channels, obtained.samples});
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlOutput::prime()
{
    const std::lock_guard lock(sdlAudio);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0)
        SDL_Quit();
}

void SdlOutput::close()
{
    const std::lock_guard lock(sdlAudio);
    closeLocked();
}

void SdlOutput::closeLocked()
{
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device); // joins SDL's thread
        m_device = 0;
    }
    if (m_audioStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_audioStarted = false;
    }
    if (SDL_WasInit(0) == 0)
        SDL_Quit();
}
