/*
 * Turns the bytes of a WAV file into 16-bit samples at one output's rate and channel count, or
 * refuses the file as a whole. The bytes pass a size check and a walk over the RIFF chunks before
 * libsndfile reads them from memory as floats. Blocks of frames are mixed down to one or two
 * working channels, resampled by libsamplerate where the rates differ, and appended as integers.
 * The public functions share this one path; those given a file name first read the file whole and
 * close it.
 */
#include "speech/WavDecoder.h"

#include "speech/PathLookup.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Samples read from the file per step, and frames the resampler gives per
// call; the buffers stay small whatever the channel count and rate.
constexpr sf_count_t kReadSamples = 1 << 15;
constexpr long kResampledFrames = 8192;

// The place libsndfile has reached, moved by the callbacks below. It borrows the bytes, which must
// outlive it.
struct MemoryFile {
    const char* data;
    sf_count_t size;
    sf_count_t position = 0;
};

sf_count_t memoryLength(void* user)
{
    return static_cast<MemoryFile*>(user)->size;
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    auto& file = *static_cast<MemoryFile*>(user);
    sf_count_t base = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = file.position;
        break;
    case SEEK_END:
        base = file.size;
        break;
    default:
        return -1;
    }
    // Past the end is allowed, as on disk: reads there find nothing.
    if (offset < -base || (offset > 0 && offset > std::numeric_limits<sf_count_t>::max() - base))
        return -1;
    file.position = base + offset;
    return file.position;
}

sf_count_t memoryRead(void* destination, sf_count_t count, void* user)
{
    auto& file = *static_cast<MemoryFile*>(user);
    // A position past the end makes the difference negative, which the clamp turns into 0. With
    // size 100 and position 90, a request for 20 gives 10.
    const sf_count_t n = std::clamp<sf_count_t>(file.size - file.position, 0, std::max<sf_count_t>(count, 0));
    if (n > 0)
        std::memcpy(destination, file.data + file.position, static_cast<std::size_t>(n));
    file.position += n;
    return n;
}

sf_count_t memoryWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t memoryTell(void* user)
{
    return static_cast<MemoryFile*>(user)->position;
}

quint32 littleEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// A RIFF WAVE file whose data chunk lies wholly inside the file. The decoder
// would quietly shorten a chunk that claims more; such a file was cut off or
// lies, and is not played.
bool isWholeRiffWave(QByteArrayView bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    const qint64 size = bytes.size();
    qint64 position = 12;
    while (position + 8 <= size) {
        const char* header = bytes.data() + position;
        // Held in 64 bits, so that a claimed size near 4 GiB cannot overflow the sums below.
        const qint64 chunkSize = littleEndian32(header + 4);
        const qint64 body = position + 8;
        if (std::memcmp(header, "data", 4) == 0)
            return chunkSize > 0 && chunkSize <= size - body;
        // Chunks start on even offsets, with a pad byte after an odd size that the size does not
        // count: a 5-byte chunk whose body starts at 20 puts the next header at 26.
        position = body + chunkSize + (chunkSize & 1);
    }
    return false;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

struct ResamplerDeleter {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};

// NaN and infinity become silence, since a single one would spoil the average in mixDown and the
// resampler's filter.
float sanitised(float value)
{
    return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

std::int16_t toInt16(float value)
{
    // Checked again although mixDown has done it, as resampling can overshoot the range at steep
    // edges.
    const float clamped = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    // Scaling by 32767 keeps both ends inside 16 bits: 1.0 gives 32767 and -1.0 gives -32767.
    return static_cast<std::int16_t>(std::lrint(clamped * 32767.0f));
}

// Takes the file's frames down to the channels that are resampled: the
// average of all for one output channel; the first two, or the only one,
// for two.
void mixDown(const float* in, sf_count_t frames, int inChannels, int workChannels, std::vector<float>& out)
{
    out.resize(static_cast<std::size_t>(frames * workChannels));
    for (sf_count_t f = 0; f < frames; ++f) {
        const float* frame = in + f * inChannels;
        float* target = out.data() + f * workChannels;
        // decode asks for two channels only when the file has at least two, so frame[1] exists.
        if (workChannels == 2) {
            target[0] = sanitised(frame[0]);
            target[1] = sanitised(frame[1]);
        } else if (inChannels == 1) {
            target[0] = sanitised(frame[0]);
        } else {
            // Dividing by the channel count keeps the sum in range: 1.0, 0.5 and 0.0 average to
            // 0.5.
            float sum = 0.0f;
            for (int c = 0; c < inChannels; ++c)
                sum += sanitised(frame[c]);
            target[0] = sum / static_cast<float>(inChannels);
        }
    }
}

class Output {
public:
    Output(DecodedWav& wav, int workChannels)
        : m_wav(wav)
        , m_workChannels(workChannels)
    {
    }

    void append(const float* frames, long count)
    {
        for (long f = 0; f < count; ++f) {
            const float* frame = frames + f * m_workChannels;
            // One working channel is copied to each output channel, so a mono file for a stereo
            // output is resampled once, not twice.
            for (int c = 0; c < m_wav.channels; ++c)
                m_wav.samples.push_back(toInt16(frame[m_workChannels == 1 ? 0 : c]));
        }
    }

private:
    DecodedWav& m_wav;
    int m_workChannels;
};

// keepRate: leave the file's own rate, for a check that only asks whether a
// file decodes.
std::optional<DecodedWav> decode(QByteArrayView bytes, int outputRate, int outputChannels, bool keepRate)
{
    if (outputChannels < 1 || outputChannels > 2)
        return std::nullopt;
    // With keepRate the caller's rate is not used, which is why isDecodableWav can pass 0.
    if (!keepRate && (outputRate < kWavMinRate || outputRate > kWavMaxRate))
        return std::nullopt;
    if (bytes.size() > kWavMaxFileBytes || !isWholeRiffWave(bytes))
        return std::nullopt;

    // Declared before the SNDFILE and so destroyed after it: the handle keeps pointing here until
    // sf_close.
    MemoryFile memory{bytes.data(), bytes.size()};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!file)
        return std::nullopt;

    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX)
        return std::nullopt;
    if (info.channels < 1 || info.samplerate < kWavMinRate || info.samplerate > kWavMaxRate || info.frames <= 0
        || info.frames > sf_count_t(kWavMaxSeconds) * info.samplerate)
        return std::nullopt;

    if (keepRate)
        outputRate = info.samplerate;
    const int workChannels = (outputChannels == 2 && info.channels >= 2) ? 2 : 1;
    const double ratio = static_cast<double>(outputRate) / info.samplerate;
    // libsamplerate takes ratios from 1/256 to 256, which the rate limits alone do not ensure:
    // 1000 Hz to 384000 Hz is 384.
    if (!src_is_valid_ratio(ratio))
        return std::nullopt;

    std::unique_ptr<SRC_STATE, ResamplerDeleter> resampler;
    if (outputRate != info.samplerate) {
        int error = 0;
        resampler.reset(src_new(SRC_SINC_FASTEST, workChannels, &error));
        if (!resampler)
            return std::nullopt;
    }

    DecodedWav wav;
    wav.rate = outputRate;
    wav.channels = outputChannels;
    // The header's frame count is a claim; no format holds more than eight
    // samples in a byte, so a short file cannot make a large reservation.
    const sf_count_t plausibleFrames = std::min<sf_count_t>(info.frames, bytes.size() * 8 / info.channels + 1);
    // A 1000-byte stereo file counts for at most 4001 frames here, whatever its header says. The
    // vector still grows if more samples come.
    wav.samples.reserve(static_cast<std::size_t>(std::ceil(static_cast<double>(plausibleFrames) * ratio)) * outputChannels + 64);
    Output output(wav, workChannels);

    const sf_count_t stepFrames = std::max<sf_count_t>(1, kReadSamples / info.channels);
    std::vector<float> raw(static_cast<std::size_t>(stepFrames * info.channels));
    std::vector<float> work;
    std::vector<float> resampled(static_cast<std::size_t>(kResampledFrames * workChannels));

    sf_count_t framesRead = 0;
    bool endOfInput = false;
    // The pass on which the read gives nothing still runs, with zero input frames and end_of_input
    // set: it draws out the tail that the resampler's filter holds back.
    while (!endOfInput) {
        const sf_count_t got = sf_readf_float(file.get(), raw.data(), stepFrames);
        endOfInput = got <= 0;
        framesRead += std::max<sf_count_t>(got, 0);
        mixDown(raw.data(), std::max<sf_count_t>(got, 0), info.channels, workChannels, work);

        if (!resampler) {
            output.append(work.data(), static_cast<long>(got > 0 ? got : 0));
            continue;
        }
        SRC_DATA step{};
        step.data_in = work.data();
        step.input_frames = static_cast<long>(got > 0 ? got : 0);
        step.src_ratio = ratio;
        step.end_of_input = endOfInput ? 1 : 0;
        // One block of input can yield more than kResampledFrames, so output is drawn until the
        // input is used up and, at the end, until nothing more comes. A step that neither takes
        // nor gives breaks out, as the loop could otherwise spin.
        do {
            step.data_out = resampled.data();
            step.output_frames = kResampledFrames;
            if (src_process(resampler.get(), &step) != 0)
                return std::nullopt;
            output.append(resampled.data(), step.output_frames_gen);
            step.data_in += step.input_frames_used * workChannels;
            step.input_frames -= step.input_frames_used;
            if (step.input_frames_used == 0 && step.output_frames_gen == 0)
                break;
        } while (step.input_frames > 0 || (endOfInput && step.output_frames_gen > 0));
    }

    if (framesRead == 0 || wav.samples.empty())
        return std::nullopt;
    return wav;
}

std::optional<QByteArray> readWholeFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > kWavMaxFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    // One byte past the limit is asked for, so that a file that grew after the size check shows
    // itself and is refused.
    QByteArray bytes = file.read(kWavMaxFileBytes + 1);
    file.close();
    if (bytes.isEmpty() || bytes.size() > kWavMaxFileBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<DecodedWav> decodeWav(QByteArrayView bytes, int outputRate, int outputChannels)
{
    return decode(bytes, outputRate, outputChannels, false);
}

std::optional<DecodedWav> decodeWav(const QString& path, int outputRate, int outputChannels)
{
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    return decode(*bytes, outputRate, outputChannels, false);
}

bool isDecodableWav(const QString& path)
{
    const std::optional<QByteArray> bytes = readWholeFile(resolvePathIgnoringCase(path));
    return bytes && decode(*bytes, 0, 1, true).has_value();
}
