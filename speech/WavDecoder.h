#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class QString;

// A clip decoded and converted for one output: interleaved 16-bit samples,
// `channels` per frame, at `rate` frames per second.
struct DecodedWav {
    std::vector<std::int16_t> samples;
    int rate = 0;
    int channels = 0;

    [[nodiscard]] std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Limits beyond which a file counts as unplayable rather than be believed.
inline constexpr int kWavMinRate = 1000;
inline constexpr int kWavMaxRate = 384000;
inline constexpr int kWavMaxSeconds = 600;
inline constexpr long long kWavMaxFileBytes = 64LL * 1024 * 1024;

// Decodes a whole RIFF WAVE file (PCM 8 to 32 bit, float, IMA and MS ADPCM,
// u-law, A-law, WAVE_EXTENSIBLE) and converts it to outputChannels (1 or 2)
// at outputRate. Returns nothing for anything else: not a regular file, not
// a WAV, no sound, a header that claims more data than the file holds, a
// rate or length beyond the limits above. The path is taken as written; the
// file is read whole and closed before decoding.
[[nodiscard]] std::optional<DecodedWav> decodeWav(const QString& path, int outputRate, int outputChannels);

// The same for a file's bytes held in memory.
[[nodiscard]] std::optional<DecodedWav> decodeWav(QByteArrayView bytes, int outputRate, int outputChannels);

// Whether the clock would play the file at that path, looked up as the
// media device looks it up (letter case ignored where no exact match).
[[nodiscard]] bool isDecodableWav(const QString& path);
