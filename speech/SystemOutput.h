#pragma once

#include "speech/SoundOutput.h"

#include <atomic>
#include <memory>

class PulseOutput;
class SdlOutput;

// The output a desktop plays through: the sound server's own client library
// when a server runs, SDL where none does (ALSA alone) and wherever
// SDL_AUDIODRIVER names one of SDL's drivers other than the server's
// (the disk and dummy drivers the tests use, for one). Chosen at each open;
// once a server has taken a stream, a later failure to reach it is a server
// on its way back, not a reason to play past it.
class SystemOutput final : public SoundOutput {
public:
    SystemOutput();
    ~SystemOutput() override;

    bool open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
              QString& error) override;
    void close() override;
    void prime() override;
    [[nodiscard]] double latencyMs() override;

    // Whether SDL_AUDIODRIVER leaves the choice to the sound server: unset,
    // or naming the server's own driver.
    [[nodiscard]] static bool serverAllowed(const QByteArray& sdlAudioDriver);

private:
    std::unique_ptr<PulseOutput> m_pulse;
    std::unique_ptr<SdlOutput> m_sdl;
    // Read by latencyMs from the player's thread.
    std::atomic<SoundOutput*> m_current = nullptr;
    bool m_serverAllowed = false;
};
