#pragma once

#include "speech/SoundOutput.h"

#include <memory>

// The output stream through the sound server's own client library, which
// both PulseAudio and PipeWire (through its PulseAudio service) serve. The
// stream is handed only real samples, never silence: it opens corked, and
// is uncorked by the first samples written, so that the server starts them
// at once; once the server has played everything and nothing waits, it is
// corked again. The server keeps kServerBufferMs of samples ahead of the
// sink, enough to ride out a busy machine's stalls, at no cost to the
// start. A server that goes away, or fails the stream, is reported lost.
class PulseOutput final : public SoundOutput {
public:
    // What the server is asked to hold ahead of the sink while a clip
    // plays, and the smallest piece it asks for at a time.
    static constexpr int kServerBufferMs = 100;
    static constexpr int kRequestMs = 10;
    // A server that is not ready with the stream in this long is taken as
    // not there.
    static constexpr int kConnectLimitMs = 2000;
    // The most close waits for what the server still holds to be heard.
    static constexpr int kLongestDrainMs = 400;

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
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
