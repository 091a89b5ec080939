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

// Where to cut a phrase between two words that an engine says meet at
// sample at: the quietest moment (least energy over a few milliseconds)
// from fromMs to toMs around it, so that the cut follows the sound rather
// than the engine's timing, which may run ahead of its waveform.
[[nodiscard]] std::size_t quietestNear(std::span<const std::int16_t> phrase, int sampleRate, std::size_t at, int fromMs,
    int toMs);

// EBU R128 figures of one clip, measured at the clock's output rate: its
// integrated loudness (LUFS) and true peak (dB below full scale). A word is
// shorter than the 400 ms blocks the integrated loudness is gated in, so for
// that the clip is measured as if said over and over; its true peak is that of
// the clip said once. A silent clip measures minus infinity.
struct Loudness {
    double integratedLufs;
    double truePeakDb;
};
[[nodiscard]] Loudness measureLoudness(std::span<const std::int16_t> clip, int sampleRate);

// Levels a pack as a whole: one gain for every clip, which brings the clips
// measured together to targetLufs, or less where one clip's true peak would
// otherwise pass truePeakCeilingDb. Each word keeps the level the phrase it
// was cut from gave it, so an announcement keeps its natural fall.
void levelPack(std::vector<Samples>& clips, int sampleRate, double targetLufs = kVoiceLoudnessLufs,
    double truePeakCeilingDb = -1.0);
