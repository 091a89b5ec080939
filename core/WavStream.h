#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A clip decoded and converted for one output: interleaved 16-bit samples,
// `channels` per frame, at `rate` frames per second.
struct DecodedWav {
    std::vector<std::int16_t> samples;
    int rate = 0;
    int channels = 0;

    [[nodiscard]] std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// Limits beyond which a file counts as unplayable rather than be believed.
// A file's size has no limit: it is decoded piece by piece, so only its
// header (bounded where it is read) is held whole. The length bounds how
// long a clip may hold the player, and the memory of decoding it at once.
inline constexpr int kWavMinRate = 1000;
inline constexpr int kWavMaxRate = 384000;
inline constexpr int kWavMaxSeconds = 3600;

// A RIFF WAVE file (PCM 8 to 32 bit, float, IMA and MS ADPCM, u-law, A-law,
// WAVE_EXTENSIBLE) decoded piece by piece and converted to outputChannels
// (1 or 2) at outputRate, so that a long clip costs neither time nor memory
// before it is heard.
//
// Opening reads the header and decodes the first piece: a file that is not
// a WAV, holds no sound, or has a rate or length beyond the limits above is
// refused there. A data chunk whose size is a placeholder (0 or 0xFFFFFFFF,
// as programs writing to a pipe leave it) or larger than the file runs to
// the end of the file. A file that fails later ends there.
class WavStream final {
public:
    // The path is the file system's bytes, taken as they are. outputRate 0
    // keeps the file's own rate. On refusal, *reason (when given) says why,
    // for the diagnostics.
    [[nodiscard]] static std::unique_ptr<WavStream> open(const std::string& path, int outputRate, int outputChannels,
                                                         std::string* reason = nullptr);
    // A file's bytes in memory, which must outlive the stream.
    [[nodiscard]] static std::unique_ptr<WavStream> open(const char* data, std::size_t size, int outputRate,
                                                         int outputChannels, std::string* reason = nullptr);
    ~WavStream();

    WavStream(const WavStream&) = delete;
    WavStream& operator=(const WavStream&) = delete;

    // Up to maxSamples more samples (whole frames); 0 once the clip has
    // ended or the file failed.
    [[nodiscard]] std::size_t read(std::int16_t* out, std::size_t maxSamples);

    [[nodiscard]] int rate() const;
    [[nodiscard]] int channels() const;
    // The clip's length as its header gives it.
    [[nodiscard]] double seconds() const;

private:
    struct Impl;
    explicit WavStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// All that the stream gives, at once; nothing when there is no stream.
[[nodiscard]] std::optional<DecodedWav> decodeWhole(std::unique_ptr<WavStream> stream);
