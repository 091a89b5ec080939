#pragma once

#include "speech/SoundOutput.h"

#include <atomic>

// The output stream through SDL. Each open starts SDL's audio and each
// close ends it, so that neither SDL's thread nor the sound server's stream
// runs while the clock is silent. The stream names the application and the
// role of what it plays to the sound server. A device that SDL finds gone
// is reported lost.
class SdlOutput final : public SoundOutput {
public:
    SdlOutput();
    ~SdlOutput() override;

    bool open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
              QString& error) override;
    void close() override;
    void prime() override;

private:
    static void fill(void* user, unsigned char* stream, int length);
    void closeLocked();

    unsigned m_device = 0;
    bool m_audioStarted = false;
    ClipQueue* m_queue = nullptr;
    // SDL's thread goes on calling for samples after the device is gone
    // (the sound server went away), only to throw them away.
    std::atomic<bool> m_gone = false;
};
