/*
 * Computes a sine with a peak of 12000, a little over a third of full scale, and gives every
 * channel the same value.
 */
#include "tests/support/TestWav.h"

#include "speech/WavWriter.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

QByteArray toneWav(double frequencyHz, int milliseconds, int sampleRate, int channels)
{
    // Multiplied in 64 bits, since 22050 * 100000 ms would overflow an int; a part of a frame is
    // dropped.
    const auto frames = static_cast<std::size_t>(static_cast<qint64>(sampleRate) * milliseconds / 1000);
    std::vector<std::int16_t> samples;
    samples.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const auto sample = static_cast<std::int16_t>(
            std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * frequencyHz * static_cast<double>(i) / sampleRate)));
        for (int c = 0; c < channels; ++c)
            samples.push_back(sample);
    }
    return pcm16Wav(samples, sampleRate, channels);
}
