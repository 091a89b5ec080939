// Feeds arbitrary bytes to the decoder that the media device's OPEN uses.

#include "core/ClipPlayer.h"
#include "core/WavDecoder.h"

#include <cstddef>
#include <cstdint>

namespace {

void decodeAndCheck(QByteArrayView bytes, int rate, int channels)
{
    const auto wav = decodeWav(bytes, rate, channels);
    if (!wav)
        return;
    // A refused input is a valid outcome. An accepted one must have the requested format and at
    // least one whole frame; the trap ends the process, so a breach shows as a crash.
    if (wav->rate != rate || wav->channels != channels || wav->samples.empty()
        || wav->samples.size() % static_cast<std::size_t>(channels) != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    decodeAndCheck(bytes, PlayerStream::kPreferredRate, PlayerStream::kOutputChannels);
    // Repeats the decoding for one channel at 22050.
    decodeAndCheck(bytes, 22050, 1);
    return 0;
}
