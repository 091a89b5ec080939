#pragma once

#include <QString>

#include <cstddef>
#include <functional>

class ClipQueue;

// The format of an output stream: interleaved 16-bit samples.
struct OutputFormat {
    int rate = 0;
    int channels = 0;
    std::size_t periodFrames = 0; // frames the stream takes at one call
};

// The operating system's output stream, as the media device drives it from
// its own thread: both calls may block for as long as the sound system
// makes them.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Opens a stream as close to `wanted` as the system allows, calls
    // `ready` with what it got before the first samples are taken, and then
    // takes them from the queue until close. On failure, `error` says why.
    virtual bool open(const OutputFormat& wanted, ClipQueue& queue,
                      const std::function<void(const OutputFormat&)>& ready, QString& error) = 0;
    virtual void close() = 0;
    // Loads and sets up what the first open would, without opening a
    // stream, so that the first clip finds the sound system quick.
    virtual void prime() {}
};
