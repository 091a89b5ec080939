#pragma once

#include "core/VoiceLoudness.h"

#include <cstdint>
#include <span>
#include <vector>

using Samples = std::vector<std::int16_t>;

// The part of a clip between its first and last sample louder than
// thresholdDb below its peak, widened by a short margin (a plosive's burst
// and a word's decay stay whole) and faded in and out over that margin so the
// cut does not click. Empty when the clip is silent.
[[nodiscard]] Samples trimSilence(std::span<const std::int16_t> clip, int sampleRate, double thresholdDb = -40.0);

[[nodiscard]] double peakDb(std::span<const std::int16_t> clip);

// EBU R128 figures of one clip: its integrated loudness (LUFS) and true peak
// (dB below full scale). A word is shorter than the 400 ms blocks the
// integrated loudness is gated in, so the clip is measured as if said over and
// over, and at the clock's output rate; a silent clip measures minus
// infinity.
struct Loudness {
    double integratedLufs;
    double truePeakDb;
};
[[nodiscard]] Loudness measureLoudness(std::span<const std::int16_t> clip, int sampleRate);

// Gives every clip of a pack the same integrated loudness: targetLufs, or
// less for the whole pack where one clip's true peak would otherwise pass
// truePeakCeilingDb, so that no word of an announcement stands out. Silent
// clips are left as they are.
void evenPackLoudness(std::vector<Samples>& clips, int sampleRate, double targetLufs = kVoiceLoudnessLufs,
    double truePeakCeilingDb = -1.0);
