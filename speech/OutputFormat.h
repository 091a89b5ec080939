#pragma once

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
