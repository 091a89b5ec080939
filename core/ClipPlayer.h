#pragma once

#include "core/ClipQueue.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The format of an output stream: interleaved 16-bit samples.
struct OutputFormat {
    int rate = 0;
    int channels = 0;
    std::size_t periodFrames = 0; // frames the stream takes at one call
};

// The stream a player asks for: 16-bit samples, kOutputChannels
// interleaved, at kPreferredRate, in periods of kPeriodMs; and the ring it
// keeps ahead of it. The clock's media device and the program that speaks
// once both ask for it, so that a clip sounds the same from either.
struct PlayerStream {
    static constexpr int kPreferredRate = 48000;
    static constexpr int kOutputChannels = 2;
    static constexpr int kPeriodMs = 10;
    // What the ring holds ahead of the output.
    static constexpr int kRingMs = 500;
    // A clip counts as played out once no more of it is left to take than
    // one period and this: the next clip is then opened and written behind
    // it with this much time in hand, however late in its period the output
    // took. A busy machine can keep the writer from running for a period or
    // two; it is heard as a gap between clips of one announcement.
    static constexpr int kLeadMs = 20;

    [[nodiscard]] static constexpr OutputFormat wanted()
    {
        return {kPreferredRate, kOutputChannels, static_cast<std::size_t>(kPreferredRate * kPeriodMs / 1000)};
    }
    // Sizes the queue for the stream the output granted; before the output
    // takes its first samples.
    static void fitQueue(ClipQueue& queue, const OutputFormat& granted);
};

// Plays one clip at a time through a clip queue: begins it, tops the ring
// up from the clip's samples as the output takes them, waits until it has
// played out (or the output stalls or goes, or the deadline passes) and
// lets the last one drain at the end. The clock's media device steps it
// from its mode reading; a program that speaks once plays each clip out.
class ClipPlayer final {
public:
    using SteadyClock = ClipQueue::SteadyClock;
    // Reads up to `count` of the clip's next samples into `out` and says how
    // many it read; none once the clip has ended.
    using Source = std::function<std::size_t(std::int16_t* out, std::size_t count)>;

    // Samples read from the clip at one step.
    static constexpr std::size_t kStepSamples = 8192;
    // The most a clip may outlast its own length before it counts as
    // played, whatever the output did.
    static constexpr auto kLongestOverrun = std::chrono::seconds(2);
    // The most drain waits for what is queued.
    static constexpr auto kLongestDrain = std::chrono::milliseconds(250);

    explicit ClipPlayer(ClipQueue& queue);

    // Begins a clip that lasts `length` and writes what the ring has room
    // for; it ends at the latest kLongestOverrun after its length.
    void begin(Source source, std::chrono::duration<double> length);
    // Writes what the ring has room for; ends the clip when the source has.
    void topUp();
    // One step: tops up, then waits until the ring wants more (NeedsData:
    // the clip plays on, topped up again), the clip has played out, the
    // output stalls or goes, or the deadline passes.
    [[nodiscard]] ClipQueue::Progress step();
    // Steps until the clip has ended one way or another.
    [[nodiscard]] ClipQueue::Progress playOut();
    // Takes the clip off the queue (what is left of one that played out
    // plays on) and lets go of its source.
    void stop();
    // The source has given all it has.
    [[nodiscard]] bool sourceEnded() const { return m_ended; }

    // Waits, at most kLongestDrain, until the output has taken all that is
    // queued, or `givenUp` says it never will.
    static void drain(const ClipQueue& queue, const std::function<bool()>& givenUp = {});

private:
    ClipQueue& m_queue;
    Source m_source;
    bool m_ended = true;
    SteadyClock::time_point m_deadline{};
    std::vector<std::int16_t> m_scratch = std::vector<std::int16_t>(kStepSamples);
};
