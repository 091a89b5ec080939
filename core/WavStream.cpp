/*
 * Decodes a WAV file, or its bytes in memory, piece by piece into 16-bit samples at the rate and
 * channel count asked for. A ByteSource supplies the bytes, readLayout corrects the header's
 * sizes, and libsndfile reads the result through the vio callbacks. Each decodeStep then takes
 * frames through raw, work and, when the rates differ, resampled into pending, from which read
 * copies. The source, rate and channels must be set in Impl before start runs, and start must
 * succeed before anything is read.
 */
#include "core/WavStream.h"

#include <samplerate.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Frames read from the file per step, and frames the resampler gives per
// call; the buffers stay small whatever the clip's length.
constexpr sf_count_t kStepFrames = 1024;
constexpr long kResampledFrames = 8192;

// A data chunk with one of these sizes is taken to run to the end of the bytes.
constexpr std::uint32_t kPlaceholderSizes[] = {0u, 0xffffffffu};

// The bytes are read as unsigned, since a plain char of 0x80 could otherwise spread its sign over
// the upper bits. The bytes 24 08 00 00 (hex) give 0x0824, which is 2084.
std::uint32_t littleEndian32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

void putLittleEndian32(char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((value >> (8 * i)) & 0xffu);
}

bool isPlaceholder(std::uint32_t size)
{
    return std::find(std::begin(kPlaceholderSizes), std::end(kPlaceholderSizes), size) != std::end(kPlaceholderSizes);
}

// The bytes of a file or of memory as the decoder reads them: the header up
// to the data chunk's body, with the RIFF and data sizes made true when the
// file gives a placeholder or more than it holds, and the rest as it lies.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::int64_t size() const = 0;
    // Reads at an offset from the true bytes; fewer at the end.
    virtual std::int64_t readAt(std::int64_t offset, char* out, std::int64_t count) = 0;
};

class MemorySource final : public ByteSource {
public:
    // The bytes are borrowed, not copied, so they must outlive the source and any stream that
    // reads from it.
    MemorySource(const char* data, std::size_t size)
        : m_data(data)
        , m_size(static_cast<std::int64_t>(size))
    {
    }
    [[nodiscard]] std::int64_t size() const override { return m_size; }
    std::int64_t readAt(std::int64_t offset, char* out, std::int64_t count) override
    {
        // The upper bound is kept at zero or more because std::clamp needs its bounds in order. Of
        // 100 bytes, a read of 20 at offset 90 gives 10, and one at offset 120 gives 0.
        const std::int64_t n = std::clamp<std::int64_t>(m_size - offset, 0, std::max<std::int64_t>(count, 0));
        if (n > 0)
            std::memcpy(out, m_data + offset, static_cast<std::size_t>(n));
        return n;
    }

private:
    const char* m_data;
    std::int64_t m_size;
};

class FileSource final : public ByteSource {
public:
    FileSource() = default;
    ~FileSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Nothing when the file opens; otherwise why not. Only a regular file is
    // opened at all: opening a pipe or a device could block, or take what
    // another reader waits for.
    const char* open(const std::string& path)
    {
        // stat follows links, so a link to a regular file is accepted.
        struct stat info {};
        // A name cut short by a zero byte would be another file's.
        if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0)
            return "no such file";
        if (!S_ISREG(info.st_mode))
            return "not a regular file";
        // Non-blocking, in case the name was given to a pipe meanwhile: the
        // descriptor's own type is checked once more below.
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return "cannot be read";
        // From here on a refusal leaves the descriptor open, and the destructor closes it.
        if (::fstat(m_fd, &info) != 0)
            return "cannot be read";
        if (!S_ISREG(info.st_mode))
            return "not a regular file";
        // Taken from the descriptor and not from the name, so the size belongs to the very file
        // that will be read.
        m_size = info.st_size;
        return nullptr;
    }
    [[nodiscard]] std::int64_t size() const override { return m_size; }
    std::int64_t readAt(std::int64_t offset, char* out, std::int64_t count) override
    {
        if (offset >= m_size || count <= 0 || offset < 0)
            return 0;
        std::int64_t done = 0;
        while (done < count) {
            // pread may give less than was asked for, so the loop goes on until the count is met,
            // the file ends or an error comes; what was read before an error still counts.
            const ssize_t n = ::pread(m_fd, out + done, static_cast<std::size_t>(count - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }

private:
    int m_fd = -1;
    std::int64_t m_size = 0;
};

// Where the data chunk's body lies, and the header bytes before it with
// truthful sizes. Nothing when the bytes are no RIFF WAVE file with a data
// chunk.
struct RiffLayout {
    std::vector<char> header;
    std::int64_t dataEnd = 0;
};

constexpr std::int64_t kMaxHeaderBytes = 1 << 20;
// The largest size a chunk can give that is no placeholder, in whole 256-byte
// blocks so that it ends on a frame of most layouts.
constexpr std::int64_t kLargestChunkBytes = 0xFFFFFF00;

// Walks the chunks from byte 12 until it meets the data chunk. With a 16-byte chunk at 12, the
// next one starts at 36; if that is the data chunk, its body starts at 44 and the header kept is
// 44 bytes long. A break anywhere in the walk ends in "no data chunk".
std::optional<RiffLayout> readLayout(ByteSource& source, std::string& reason)
{
    const std::int64_t size = source.size();
    char header[12];
    if (size < 12 || source.readAt(0, header, 12) != 12 || std::memcmp(header, "RIFF", 4) != 0
        || std::memcmp(header + 8, "WAVE", 4) != 0) {
        reason = "not a RIFF WAVE file";
        return std::nullopt;
    }
    std::int64_t position = 12;
    // The limit on the position also bounds the header, which is copied into memory whole.
    while (position + 8 <= size && position <= kMaxHeaderBytes) {
        char chunk[8];
        if (source.readAt(position, chunk, 8) != 8)
            break;
        const std::uint32_t chunkSize = littleEndian32(chunk + 4);
        const std::int64_t body = position + 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            RiffLayout layout;
            layout.header.resize(static_cast<std::size_t>(body));
            if (source.readAt(0, layout.header.data(), body) != body)
                break;
            // In a file of 1044 bytes whose body starts at 44, 1000 bytes are held. A given size
            // of 0, 0xffffffff or 5000 becomes 1000, while 600 stays as it is.
            const std::int64_t held = size - body;
            const bool runsToEnd = isPlaceholder(chunkSize) || std::int64_t(chunkSize) > held;
            // A size is 32 bits: what a file holds beyond that is not read.
            const std::int64_t dataSize = runsToEnd ? std::min(held, kLargestChunkBytes) : std::int64_t(chunkSize);
            // A given size of zero has already been replaced by what is held, so this refuses a
            // file that ends right at the body.
            if (dataSize <= 0) {
                reason = "no sound data";
                return std::nullopt;
            }
            if (runsToEnd) {
                putLittleEndian32(layout.header.data() + position + 4, static_cast<std::uint32_t>(dataSize));
                // The RIFF size leaves out the first eight bytes, hence size - 8: 1036 for a file
                // of 1044 bytes.
                const std::uint32_t riffSize = littleEndian32(layout.header.data() + 4);
                if (isPlaceholder(riffSize) || std::int64_t(riffSize) > size - 8)
                    putLittleEndian32(layout.header.data() + 4, static_cast<std::uint32_t>(std::min(size - 8, kLargestChunkBytes)));
            }
            layout.dataEnd = body + dataSize;
            return layout;
        }
        if (isPlaceholder(chunkSize) && chunkSize != 0)
            break; // a chunk before the data that claims the rest of the file
        // Chunks start on even offsets, so an odd size is followed by a padding byte: a chunk at
        // 12 with 5 bytes has its body at 20, and the next chunk is at 26.
        position = body + std::int64_t(chunkSize) + (chunkSize & 1);
    }
    reason = "no data chunk";
    return std::nullopt;
}

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

struct ResamplerDeleter {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};

// Infinities and NaN become silence. NaN needs its own test because std::clamp would let it
// through, and std::lrint has no defined result for it.
float sanitised(float value)
{
    return std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
}

// The scale is the same on both sides of zero, so -1.0 gives -32767 and -32768 does not occur.
std::int16_t toInt16(float value)
{
    return static_cast<std::int16_t>(std::lrint(sanitised(value) * 32767.0f));
}

// Takes the file's frames down to the channels that are resampled: the
// average of all for one output channel; the first two, or the only one,
// for two.
void mixDown(const float* in, sf_count_t frames, int inChannels, int workChannels, std::vector<float>& out)
{
    // With no frames this empties the buffer, which decodeStep counts on once the file has ended.
    out.resize(static_cast<std::size_t>(frames * workChannels));
    for (sf_count_t f = 0; f < frames; ++f) {
        const float* frame = in + f * inChannels;
        float* target = out.data() + f * workChannels;
        // start sets two working channels only for a file with at least two, so the second sample
        // exists here.
        if (workChannels == 2) {
            target[0] = sanitised(frame[0]);
            target[1] = sanitised(frame[1]);
        } else if (inChannels == 1) {
            target[0] = sanitised(frame[0]);
        } else {
            // Each channel is cleaned before it is added, so one bad sample cannot spoil the sum,
            // and the average stays between -1 and 1: 0.5 and -0.25 give 0.125.
            float sum = 0.0f;
            for (int c = 0; c < inChannels; ++c)
                sum += sanitised(frame[c]);
            target[0] = sum / static_cast<float>(inChannels);
        }
    }
}

} // namespace

// The state of one stream. libsndfile is given this object's address for its callbacks, so it must
// stay where it is; WavStream therefore holds it by pointer and moves only the pointer.
struct WavStream::Impl {
    std::unique_ptr<ByteSource> source;
    std::vector<char> header;
    std::int64_t length = 0;   // of the bytes the decoder sees
    std::int64_t position = 0; // the decoder's reading position in them

    SF_INFO info{};
    // Declared after source and header, so that it is closed before they are destroyed: its
    // callbacks read from both.
    std::unique_ptr<SNDFILE, SndfileCloser> file;
    std::unique_ptr<SRC_STATE, ResamplerDeleter> resampler;
    int outputRate = 0;
    int outputChannels = 0;
    int workChannels = 1;
    double ratio = 1.0;

    std::vector<float> raw;
    std::vector<float> work;
    std::size_t workUsed = 0; // frames of work already given to the resampler
    std::vector<float> resampled;
    std::vector<std::int16_t> pending;
    // Counts samples, not frames as workUsed does.
    std::size_t pendingUsed = 0;
    // inputEnded means the file gives no more frames; ended means that nothing more will reach
    // pending. Between the two the resampler may still give out what it holds.
    bool inputEnded = false;
    bool ended = false;

    [[nodiscard]] std::int64_t headerSize() const { return static_cast<std::int64_t>(header.size()); }

    static sf_count_t vioLength(void* user) { return static_cast<Impl*>(user)->length; }
    static sf_count_t vioSeek(sf_count_t offset, int whence, void* user)
    {
        auto& self = *static_cast<Impl*>(user);
        sf_count_t base = 0;
        if (whence == SEEK_CUR)
            base = self.position;
        else if (whence == SEEK_END)
            base = self.length;
        else if (whence != SEEK_SET)
            return -1;
        // Past the end is allowed, as on disk: reads there find nothing.
        if (offset < -base || (offset > 0 && offset > std::numeric_limits<sf_count_t>::max() - base))
            return -1;
        // The tests above compare before anything is added, so the new position can neither be
        // negative nor overflow. From position 100, an offset of -101 is refused and -100 leads to
        // 0.
        self.position = base + offset;
        return self.position;
    }
    // Joins the corrected header and the untouched rest into one run of bytes. With a 44-byte
    // header, a read of 10 at position 40 takes 4 bytes from the header and 6 from the source at
    // offset 44.
    static sf_count_t vioRead(void* destination, sf_count_t count, void* user)
    {
        auto& self = *static_cast<Impl*>(user);
        auto* out = static_cast<char*>(destination);
        sf_count_t done = 0;
        count = std::clamp<sf_count_t>(self.length - self.position, 0, std::max<sf_count_t>(count, 0));
        if (self.position < self.headerSize() && count > 0) {
            const sf_count_t n = std::min<sf_count_t>(count, self.headerSize() - self.position);
            std::memcpy(out, self.header.data() + self.position, static_cast<std::size_t>(n));
            done = n;
        }
        if (done < count)
            done += self.source->readAt(self.position + done, out + done, count - done);
        self.position += done;
        return done;
    }
    // The callback table has a place for writing, but the stream is opened for reading, so nothing
    // is taken.
    static sf_count_t vioWrite(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t vioTell(void* user) { return static_cast<Impl*>(user)->position; }

    bool start(std::string& reason);
    void appendFrames(const float* frames, long count);
    bool decodeStep();
};

// Checks the request, then the layout, then what the decoder reports, and decodes a first piece.
// When it returns false, reason says why and the object is not to be read from.
bool WavStream::Impl::start(std::string& reason)
{
    // An output rate of 0 asks for the file's own rate, which is not known until the decoder has
    // opened it.
    if (outputChannels < 1 || outputChannels > 2 || (outputRate != 0 && (outputRate < kWavMinRate || outputRate > kWavMaxRate))) {
        reason = "no such output";
        return false;
    }
    std::optional<RiffLayout> layout = readLayout(*source, reason);
    if (!layout)
        return false;
    // The header and the length must be in place before sf_open_virtual, which already calls back
    // for them while opening.
    header = std::move(layout->header);
    length = source->size();

    SF_VIRTUAL_IO io{vioLength, vioSeek, vioRead, vioWrite, vioTell};
    file.reset(sf_open_virtual(&io, SFM_READ, &info, this));
    if (!file) {
        // A failed open gives no handle to ask, and libsndfile reports the error of such an open
        // for a null one.
        reason = sf_strerror(nullptr);
        return false;
    }
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) {
        reason = "not a WAV";
        return false;
    }
    if (info.channels < 1 || info.samplerate < kWavMinRate || info.samplerate > kWavMaxRate) {
        reason = std::to_string(info.channels) + " channels at " + std::to_string(info.samplerate) + " Hz";
        return false;
    }
    // Multiplied as sf_count_t, so that the limit cannot overflow an int.
    if (info.frames <= 0 || info.frames > sf_count_t(kWavMaxSeconds) * info.samplerate) {
        reason = std::to_string(info.frames) + " frames";
        return false;
    }
    if (outputRate == 0)
        outputRate = info.samplerate;
    // A mono file for stereo output is worked on in one channel, which appendFrames writes to both
    // sides, so the resampler does not do the same work twice.
    workChannels = (outputChannels == 2 && info.channels >= 2) ? 2 : 1;
    // Output over input, as libsamplerate expects it: 24000 Hz to 48000 Hz gives 2.0.
    ratio = static_cast<double>(outputRate) / info.samplerate;
    if (!src_is_valid_ratio(ratio)) {
        reason = "cannot convert " + std::to_string(info.samplerate) + " Hz to " + std::to_string(outputRate) + " Hz";
        return false;
    }
    // At equal rates there is no resampler, and decodeStep takes its absence as the sign to pass
    // frames straight on.
    if (outputRate != info.samplerate) {
        int error = 0;
        resampler.reset(src_new(SRC_SINC_FASTEST, workChannels, &error));
        if (!resampler) {
            reason = src_strerror(error);
            return false;
        }
    }
    raw.resize(static_cast<std::size_t>(kStepFrames * info.channels));
    resampled.resize(static_cast<std::size_t>(kResampledFrames * workChannels));

    // The first piece proves the file playable.
    while (pending.empty() && !ended)
        decodeStep();
    // The loop goes on past steps that give nothing, as the resampler may take in frames before it
    // gives any out. Empty here therefore means that the whole file gave no sample.
    if (pending.empty()) {
        reason = "no sound decoded";
        return false;
    }
    return true;
}

// Adds frames of workChannels samples to pending as frames of outputChannels samples. From one
// working channel to stereo, 1024 frames become 2048 samples, each value written twice.
void WavStream::Impl::appendFrames(const float* frames, long count)
{
    if (count <= 0)
        return;
    const std::size_t at = pending.size();
    pending.resize(at + static_cast<std::size_t>(count * outputChannels));
    std::int16_t* out = pending.data() + at;
    for (long f = 0; f < count; ++f) {
        const float* frame = frames + f * workChannels;
        for (int c = 0; c < outputChannels; ++c)
            *out++ = toInt16(frame[workChannels == 1 ? 0 : c]);
    }
}

// Decodes one step of the file into pending; sets ended when nothing more
// will come.
bool WavStream::Impl::decodeStep()
{
    if (ended)
        return false;
    // New frames are read only once the resampler has taken all the earlier ones, because mixDown
    // overwrites work. At a ratio of 12, for instance, 1024 frames would make about 12288, more
    // than one call can give out, so some would have to wait for the next step.
    if (workUsed >= work.size() / static_cast<std::size_t>(workChannels) && !inputEnded) {
        const sf_count_t got = sf_readf_float(file.get(), raw.data(), kStepFrames);
        inputEnded = got <= 0;
        mixDown(raw.data(), std::max<sf_count_t>(got, 0), info.channels, workChannels, work);
        workUsed = 0;
    }
    const long available = static_cast<long>(work.size() / static_cast<std::size_t>(workChannels) - workUsed);
    if (!resampler) {
        appendFrames(work.data() + workUsed * static_cast<std::size_t>(workChannels), available);
        workUsed += static_cast<std::size_t>(available);
        // The step that finds the end adds nothing and still returns true, so callers must look at
        // ended as well as at the result.
        ended = inputEnded;
        return true;
    }
    SRC_DATA step{};
    step.data_in = work.data() + workUsed * static_cast<std::size_t>(workChannels);
    step.input_frames = available;
    step.data_out = resampled.data();
    step.output_frames = kResampledFrames;
    step.src_ratio = ratio;
    // Tells the resampler that no more input follows, so that it gives out the tail it has held
    // back.
    step.end_of_input = inputEnded ? 1 : 0;
    if (src_process(resampler.get(), &step) != 0) {
        ended = true; // failed partway: what came so far is kept
        return false;
    }
    appendFrames(resampled.data(), step.output_frames_gen);
    workUsed += static_cast<std::size_t>(step.input_frames_used);
    // The tail may need several calls, so the end is reached only when a call neither takes nor
    // gives a frame.
    if (inputEnded && step.output_frames_gen == 0 && step.input_frames_used == 0)
        ended = true;
    return true;
}

WavStream::WavStream(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

// Defined after Impl, whose complete type is needed to delete it.
WavStream::~WavStream() = default;

std::unique_ptr<WavStream> WavStream::open(const std::string& path, int outputRate, int outputChannels, std::string* reason)
{
    std::string why;
    auto impl = std::make_unique<Impl>();
    impl->outputRate = outputRate;
    impl->outputChannels = outputChannels;
    auto file = std::make_unique<FileSource>();
    // FileSource::open returns null on success, so a pointer here is the reason for a refusal.
    if (const char* refused = file->open(path)) {
        why = refused;
    } else {
        impl->source = std::move(file);
        if (impl->start(why))
            return std::unique_ptr<WavStream>(new WavStream(std::move(impl)));
    }
    // Written on refusal only; after a success the caller's string is as it was.
    if (reason)
        *reason = why;
    return nullptr;
}

// The bytes are not copied: the caller must keep them until the stream is gone.
std::unique_ptr<WavStream> WavStream::open(const char* data, std::size_t size, int outputRate, int outputChannels,
                                           std::string* reason)
{
    std::string why;
    auto impl = std::make_unique<Impl>();
    impl->outputRate = outputRate;
    impl->outputChannels = outputChannels;
    impl->source = std::make_unique<MemorySource>(data, size);
    if (impl->start(why))
        return std::unique_ptr<WavStream>(new WavStream(std::move(impl)));
    if (reason)
        *reason = why;
    return nullptr;
}

// Fills out with interleaved samples, decoding as pending runs dry. It gives fewer than asked,
// after rounding down to whole frames, only when the stream has ended; 0 also comes back when
// there is no room for one frame.
std::size_t WavStream::read(std::int16_t* out, std::size_t maxSamples)
{
    Impl& d = *m_impl;
    const auto channels = static_cast<std::size_t>(d.outputChannels);
    // Keeps a frame from being split between two calls: room for 5 samples in stereo is used for
    // 4.
    maxSamples -= maxSamples % channels;
    std::size_t done = 0;
    while (done < maxSamples) {
        if (d.pendingUsed == d.pending.size()) {
            d.pending.clear();
            d.pendingUsed = 0;
            if (!d.decodeStep() && d.pending.empty())
                break;
            // A step can succeed and still add nothing. That is the end only when ended is set;
            // otherwise the resampler is still taking in frames and the loop tries again.
            if (d.pending.empty() && d.ended)
                break;
            continue;
        }
        const std::size_t n = std::min(maxSamples - done, d.pending.size() - d.pendingUsed);
        std::memcpy(out + done, d.pending.data() + d.pendingUsed, n * sizeof(std::int16_t));
        d.pendingUsed += n;
        done += n;
    }
    return done;
}

int WavStream::rate() const
{
    return m_impl->outputRate;
}

int WavStream::channels() const
{
    return m_impl->outputChannels;
}

// Worked out from the file's own frame count and rate, so resampling does not change it: 66150
// frames at 44100 Hz are 1.5 seconds.
double WavStream::seconds() const
{
    return static_cast<double>(m_impl->info.frames) / m_impl->info.samplerate;
}

// Takes the stream over and passes a refused one on as no result, so the outcome of open can be
// handed in directly. A conversion that fails partway still gives the samples that came before it.
std::optional<DecodedWav> decodeWhole(std::unique_ptr<WavStream> stream)
{
    if (!stream)
        return std::nullopt;
    DecodedWav wav;
    wav.rate = stream->rate();
    wav.channels = stream->channels();
    std::vector<std::int16_t> piece(8192);
    // The piece holds an even number of samples, so read can fill it with whole frames in mono and
    // stereo alike; a count of zero ends the loop.
    while (const std::size_t n = stream->read(piece.data(), piece.size()))
        wav.samples.insert(wav.samples.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    return wav;
}
