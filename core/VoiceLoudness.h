#pragma once

// The EBU R128 integrated loudness (LUFS) that zepatone-voice levels every
// clip of a pack to, and that the clock's own chime is made at.
inline constexpr double kVoiceLoudnessLufs = -20.0;
