// A program built on the decoder, the clip queue and the sound server's
// stream alone, compiled and linked without Qt: that it builds shows their
// headers and archives need none; what it runs shows them working so.

#include "core/ClipQueue.h"
#include "core/WavStream.h"
#include "speech/PulseStream.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const char* what, const std::string& detail = {})
{
    ++(ok ? passed : failed);
    if (!ok)
        std::printf("FAIL: %s %s\n", what, detail.c_str());
}

void put32(std::string& bytes, unsigned value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
}

void put16(std::string& bytes, unsigned value)
{
    bytes.push_back(static_cast<char>(value & 0xffu));
    bytes.push_back(static_cast<char>((value >> 8) & 0xffu));
}

// 8 kHz mono 16-bit PCM: a square wave of `frames` frames.
std::string squareWav(unsigned frames)
{
    std::string bytes = "RIFF";
    put32(bytes, 36 + frames * 2);
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, 1);
    put16(bytes, 1);
    put32(bytes, 8000);
    put32(bytes, 16000);
    put16(bytes, 2);
    put16(bytes, 16);
    bytes += "data";
    put32(bytes, frames * 2);
    for (unsigned f = 0; f < frames; ++f)
        put16(bytes, (f / 20) % 2 ? 0x2000u : 0xe000u);
    return bytes;
}

} // namespace

int main()
{
    // 0.3 s at 8 kHz, resampled to 48 kHz stereo as the clock plays it.
    const std::string wav = squareWav(2413);
    std::string why;
    const auto decoded = decodeWhole(WavStream::open(wav.data(), wav.size(), 48000, 2, &why));
    check(decoded.has_value(), "a WAV in memory decodes", why);
    if (decoded) {
        check(decoded->rate == 48000 && decoded->channels == 2, "in the format asked for");
        check(decoded->frames() > 2413 * 6 - 12 && decoded->frames() < 2413 * 6 + 12, "at six times the frames",
              std::to_string(decoded->frames()));
    }
    const std::string text = "RIFX, not a WAV";
    check(!WavStream::open(text.data(), text.size(), 0, 1, &why) && why == "not a RIFF WAVE file", "text is refused", why);

    // No server at that address: said so, and nothing reported lost.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/zepatone-test/native", 1);
    check(!PulseStream::serverAnswers(200), "no server answers");
    PulseStream stream;
    bool lost = false;
    stream.setLostHandler([&lost](const std::string&) { lost = true; });
    ClipQueue queue;
    std::string error;
    const bool opened = stream.open(OutputFormat{48000, 2, 480}, queue, [](const OutputFormat&) {}, error);
    check(!opened && error.rfind("no sound server: ", 0) == 0, "the stream says there is no server", error);
    stream.close();
    check(!lost && !stream.everConnected(), "nothing was lost, nothing connected");

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
