#pragma once

// The application name and the stream role the sound server is told.
inline constexpr const char* kAppName = "Zepatone";
// PulseAudio's role for event sounds, which desktop sound settings show as
// their own volume ("System Sounds") and which role-based ducking lets
// lower other streams while it plays.
inline constexpr const char* kStreamRole = "event";
