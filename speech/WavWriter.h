#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

// A complete 16-bit PCM RIFF WAVE file of interleaved samples.
[[nodiscard]] QByteArray pcm16Wav(std::span<const std::int16_t> samples, int sampleRate, int channels);
