#pragma once

#include <QByteArray>

// A 16-bit PCM WAV of a sine tone, made in memory for tests that need
// real files to play.
[[nodiscard]] QByteArray toneWav(double frequencyHz, int milliseconds, int sampleRate = 22050, int channels = 1);
