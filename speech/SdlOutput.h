#pragma once

#include "speech/SoundOutput.h"

// The output stream through SDL. Each open starts SDL's audio and each
// close ends it, so that neither SDL's thread nor the sound server's stream
// runs while the clock is silent. The stream names the application and the
// role of what it plays to the sound server.
class SdlOutput final : public SoundOutput {
public:
    // The application name and the stream role the sound server is told.
    static constexpr const char* kAppName = "Zepatone";
    // PulseAudio's role for event sounds, which desktop sound settings show
    // as their own volume ("System Sounds") and which role-based ducking
    // lets lower other streams while it plays.
    static constexpr const char* kStreamRole = "event";

    SdlOutput();
    ~SdlOutput() override;

    bool open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
              QString& error) override;
    void close() override;
    void prime() override;

private:
    void closeLocked();

    unsigned m_device = 0;
    bool m_audioStarted = false;
};
