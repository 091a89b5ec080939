#pragma once

#include "speech/PulseStream.h"
#include "speech/SoundOutput.h"

// The sound server's stream as the media device drives it: PulseStream,
// with its errors and losses told as the clock's other outputs tell them
// and its trace in the speech diagnostics.
class PulseOutput final : public SoundOutput {
public:
    PulseOutput();
    ~PulseOutput() override;

    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    bool open(const OutputFormat& wanted, ClipQueue& queue, const std::function<void(const OutputFormat&)>& ready,
              QString& error) override;
    void close() override;
    [[nodiscard]] double latencyMs() override;

    // Whether a server has ever taken a stream from this output: one that
    // did and is gone now is expected back.
    [[nodiscard]] bool everConnected() const;
    // Whether a sound server answers a connection now, within `limitMs`.
    [[nodiscard]] static bool serverAnswers(int limitMs);

private:
    PulseStream m_stream;
};
