#pragma once

#include <chrono>
#include <cstddef>

// The format of an output stream: interleaved 16-bit samples.
struct OutputFormat {
    int rate = 0;
    int channels = 0;
    std::size_t periodFrames = 0; // frames the stream takes at one call
};

// The application name and the stream role the sound server is told.
inline constexpr const char* kAppName = "Zepatone";
// PulseAudio's role for event sounds, which desktop sound settings show as
// their own volume ("System Sounds") and which role-based ducking lets
// lower other streams while it plays.
inline constexpr const char* kStreamRole = "event";

// How a player feeds an output stream: the stream it asks for (16-bit
// samples, kOutputChannels interleaved, at kPreferredRate unless the system
// insists on another rate, in periods of kPeriodMs) and the pace it writes
// at. The clock's media device and the program that speaks once both
// follow it, so that a clip sounds the same from either.
struct PlayerStream {
    static constexpr int kPreferredRate = 48000;
    static constexpr int kOutputChannels = 2;
    static constexpr int kPeriodMs = 10;
    // What the ring holds ahead of the output.
    static constexpr int kRingMs = 500;
    // Samples decoded per step while a clip plays.
    static constexpr std::size_t kStepSamples = 8192;
    // The most a clip may outlast its own length before it counts as
    // played, whatever the output did.
    static constexpr auto kLongestOverrun = std::chrono::seconds(2);
    // The most a player that ends waits for what it has queued.
    static constexpr auto kLongestDrain = std::chrono::milliseconds(250);
};
