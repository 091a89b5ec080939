#pragma once

#include <cstdint>
#include <vector>

// The clock's own chime, heard before an interval announcement when the
// voice folder brings none: a soft two-note bell, the higher note first,
// under a second long, as loud as the voice packs' words (EBU R128). It
// fades to silence at its end, so the hour follows it without a click.
[[nodiscard]] std::vector<std::int16_t> chimeSamples(int sampleRate);

// Its length in milliseconds at any rate.
inline constexpr int kChimeMs = 850;

// A user's own chime: the file of this name in the voice folder, played in
// place of the clock's when it can be played; never needed.
inline constexpr auto kChimeFileName = "chime.wav";
