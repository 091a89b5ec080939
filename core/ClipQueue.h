#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The clips on their way to the output stream: the player writes each
// clip's samples into a ring as the output needs them, the output's own
// thread takes them out at its pace (render), and the player waits until
// the clip it plays counts as played out. The ring is allocated by
// setFormat and never resized or freed while the output runs, so the output
// thread only copies under the lock.
//
// A clip counts as played out once all of it has been written and no more
// of it waits than the lead given with the format (at least what the output
// takes at one call): the next clip is then written right behind it before
// the output could run dry, and the gap between clips stays zero in what
// reaches the output. The lead is the time the writer has for that, from
// the moment it is told: a lead of one period leaves it less than one
// period, which a busy machine does not always give.
class ClipQueue final {
public:
    using SteadyClock = std::chrono::steady_clock;

    // An output that has taken nothing for this long while a clip waits is
    // taken as lost, once it has shown that it keeps pace: it took samples
    // over at least kSteadyAfter.
    static constexpr auto kStallLimit = std::chrono::milliseconds(500);
    // A newly opened output often takes its first period and then nothing
    // for a while: a sink waking from suspend, a server that starts the new
    // stream on its next timer. Until it keeps pace it has this long.
    static constexpr auto kStartLimit = std::chrono::milliseconds(2000);
    static constexpr auto kSteadyAfter = std::chrono::milliseconds(50);

    enum class Progress {
        PlayedOut, // the clip has played out (or was never there)
        NeedsData, // the ring has room: write more of the clip
        Stalled,   // the output took nothing for kStallLimit (kStartLimit
                   // before it kept pace)
        Deadline,  // the given deadline passed first
        Lost,      // the output said it has gone (outputLost)
    };

    // Sets the output's format, sizes the ring and sets the lead (one
    // period when none or less is given); only while no output takes from
    // it. Drops whatever was queued.
    void setFormat(int channels, std::size_t periodSamples, std::size_t capacitySamples, std::size_t leadSamples = 0);
    [[nodiscard]] int channels() const { return m_channels; }

    // Writer side: one clip at a time.
    void beginClip();
    // Writes as much as the ring has room for; returns how much it took.
    std::size_t write(const std::int16_t* samples, std::size_t count);
    [[nodiscard]] std::size_t room() const;
    // How many samples the ring holds.
    [[nodiscard]] std::size_t capacity() const;
    // No more samples will come for the current clip.
    void endClip();
    // A clip stopped before it has played out is taken off the output; what
    // is left of a played-out one plays on.
    void stopClip();
    [[nodiscard]] bool playedOut() const;
    // Everything written has been taken by the output.
    [[nodiscard]] bool drained() const;

    // Waits until the clip has played out, the ring wants more (when
    // wantData), the output stalls or the deadline passes.
    Progress wait(SteadyClock::time_point deadline, bool wantData);

    // Output side: fills the buffer with the next samples, silence when
    // there are none, and wakes the writer when its clip has played out or
    // the ring runs low.
    void render(std::int16_t* out, std::size_t count);

    // Output side, for an output that is handed only real samples: takes
    // up to `count` of them, none when nothing waits, and pads nothing.
    // Returns how many it took. Counts as a take for the stall limits, as
    // render does.
    std::size_t take(std::int16_t* out, std::size_t count);
    // Samples written and not yet taken.
    [[nodiscard]] std::size_t pending() const;
    // Called after each write that added samples, on the writer's thread
    // and outside the queue's lock, so that an output that is not paced by
    // a callback of its own can pass them on at once. An empty function
    // stops the calls; one already under way may still finish.
    void setWriteListener(std::function<void()> listener);

    // The output has gone for good (its server went away): the writer's
    // wait ends at once with Lost, until the next setFormat.
    void outputLost();

    // When the output may rest: `rest` after the last clip was stopped or
    // the time it was last kept awake until; never while a clip is open.
    [[nodiscard]] SteadyClock::time_point restDue(SteadyClock::duration rest) const;
    [[nodiscard]] bool mayRest(SteadyClock::time_point now, SteadyClock::duration rest) const { return now >= restDue(rest); }
    // Keeps the output awake as if a clip had stopped at `until`.
    void keepAwake(SteadyClock::time_point until);

private:
    [[nodiscard]] bool playedOutLocked() const;
    [[nodiscard]] bool lowLocked() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_progressed;
    std::vector<std::int16_t> m_ring;
    int m_channels = 0;
    // How much of an ended clip may still wait when it counts as played out.
    std::size_t m_lead = 0;
    // Positions count every sample since setFormat; the ring index is the
    // position modulo its size.
    std::uint64_t m_written = 0;
    std::uint64_t m_taken = 0;
    std::uint64_t m_clipStart = 0;
    bool m_inClip = false;
    bool m_clipEnded = false;
    bool m_writerWaiting = false;
    bool m_lost = false;
    std::function<void()> m_writeListener;
    SteadyClock::time_point m_lastTake{};
    // The first take since setFormat; none yet while it is the epoch.
    SteadyClock::time_point m_firstTake{};
    SteadyClock::time_point m_lastActivity{};
};
