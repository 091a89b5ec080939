#pragma once

#include <cstdint>
#include <span>
#include <vector>

using Samples = std::vector<std::int16_t>;

// The part of a clip between its first and last sample louder than
// thresholdDb below its peak, widened by a short margin (a plosive's burst
// and a word's decay stay whole) and faded in and out over that margin so the
// cut does not click. Empty when the clip is silent.
[[nodiscard]] Samples trimSilence(std::span<const std::int16_t> clip, int sampleRate, double thresholdDb = -40.0);

// Scales the clip so its RMS level is targetRmsDb (dB below full scale),
// less where that would lift its peak above peakCeilingDb. A silent clip is
// returned as it is.
[[nodiscard]] Samples normaliseLoudness(std::span<const std::int16_t> clip, double targetRmsDb = -20.0,
    double peakCeilingDb = -1.0);

[[nodiscard]] double rmsDb(std::span<const std::int16_t> clip);
[[nodiscard]] double peakDb(std::span<const std::int16_t> clip);

