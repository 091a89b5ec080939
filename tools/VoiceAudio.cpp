#include "tools/VoiceAudio.h"

#include "core/ClipPlayer.h"
#include "core/WavDecoder.h"
#include "speech/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <ebur128.h>

namespace {

constexpr double kFullScale = 32768.0;
constexpr int kLeadMarginMs = 10;
constexpr int kTailMarginMs = 25;
constexpr int kShortestFadeMs = 5;

double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

double toDb(double level)
{
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

int peakOf(std::span<const std::int16_t> clip)
{
    int peak = 0;
    for (const std::int16_t s : clip)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

std::int16_t clampToSample(double value)
{
    return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

} // namespace

Samples trimSilence(std::span<const std::int16_t> clip, int sampleRate, double thresholdDb)
{
    const int peak = peakOf(clip);
    if (peak == 0)
        return {};
    const double threshold = std::max(1.0, peak * fromDb(thresholdDb));
    const auto loud = [threshold](std::int16_t s) { return std::abs(static_cast<int>(s)) >= threshold; };

    const auto first = static_cast<std::size_t>(std::find_if(clip.begin(), clip.end(), loud) - clip.begin());
    const auto last = clip.size() - 1
        - static_cast<std::size_t>(std::find_if(clip.rbegin(), clip.rend(), loud) - clip.rbegin());

    const auto lead = static_cast<std::size_t>(sampleRate * kLeadMarginMs / 1000);
    const auto tail = static_cast<std::size_t>(sampleRate * kTailMarginMs / 1000);
    const std::size_t begin = first > lead ? first - lead : 0;
    const std::size_t end = std::min(clip.size(), last + 1 + tail);

    Samples out(clip.begin() + static_cast<std::ptrdiff_t>(begin), clip.begin() + static_cast<std::ptrdiff_t>(end));
    // A clip that is loud up to its edge still gets a short fade there.
    const std::size_t shortest = std::min(out.size() / 2, static_cast<std::size_t>(sampleRate * kShortestFadeMs / 1000));
    const std::size_t fadeIn = std::max(first - begin, shortest);
    for (std::size_t i = 0; i < fadeIn; ++i)
        out[i] = clampToSample(out[i] * static_cast<double>(i) / static_cast<double>(fadeIn));
    const std::size_t fadeOut = std::max(end - (last + 1), shortest);
    for (std::size_t i = 0; i < fadeOut; ++i)
        out[out.size() - 1 - i] = clampToSample(out[out.size() - 1 - i] * static_cast<double>(i) / static_cast<double>(fadeOut));
    return out;
}

double peakDb(std::span<const std::int16_t> clip)
{
    return toDb(peakOf(clip) / kFullScale);
}

namespace {

constexpr double kSilentDb = -std::numeric_limits<double>::infinity();

// A clip as the clock plays it, at its output rate, which is where it is
// measured: the loudness filter, drawn at a low rate, weighs a word's hiss
// up to a dB differently. A clip resampled on the way there is lowered
// first by headroomDb, so that a peak the resampler overshoots is not
// clipped away; what is measured of it is raised by as much again.
struct Heard {
    Samples samples;
    double headroomDb = 0.0;
};

std::optional<Heard> heardAtOutputRate(std::span<const std::int16_t> clip, int sampleRate)
{
    if (sampleRate == PlayerStream::kPreferredRate)
        return Heard{Samples(clip.begin(), clip.end()), 0.0};
    constexpr double kHeadroom = 0.25;
    Samples lowered;
    lowered.reserve(clip.size());
    for (const std::int16_t s : clip)
        lowered.push_back(clampToSample(s * kHeadroom));
    const QByteArray wav = pcm16Wav(lowered, sampleRate, 1);
    auto heard = decodeWav(QByteArrayView(wav), PlayerStream::kPreferredRate, 1);
    if (!heard)
        return std::nullopt;
    return Heard{std::move(heard->samples), -toDb(kHeadroom)};
}

using Meter = std::unique_ptr<ebur128_state, void (*)(ebur128_state*)>;

Meter meterAtOutputRate(int mode)
{
    return Meter(ebur128_init(1, static_cast<unsigned long>(PlayerStream::kPreferredRate), mode),
        [](ebur128_state* s) { ebur128_destroy(&s); });
}

// The integrated loudness of samples at the output rate, said over and
// over for two seconds at least, so that even a short word fills several
// gating blocks; the faded ends make the repeats join without a click.
double integratedLufsAtOutputRate(std::span<const std::int16_t> samples)
{
    const Meter meter = meterAtOutputRate(EBUR128_MODE_I);
    if (!meter || samples.empty())
        return kSilentDb;
    const std::size_t wanted = static_cast<std::size_t>(PlayerStream::kPreferredRate) * 2;
    std::size_t fed = 0;
    do {
        ebur128_add_frames_short(meter.get(), samples.data(), samples.size());
        fed += samples.size();
    } while (fed < wanted);
    double lufs = kSilentDb;
    if (ebur128_loudness_global(meter.get(), &lufs) != EBUR128_SUCCESS)
        return kSilentDb;
    return lufs;
}

// The true peak of samples at the output rate, said once: a peak needs no
// repeats. The silence after them lets the meter's oversampling filter,
// which lags its input by a few samples, reach their last one.
double truePeakDbAtOutputRate(std::span<const std::int16_t> samples)
{
    const Meter meter = meterAtOutputRate(EBUR128_MODE_TRUE_PEAK);
    if (!meter)
        return kSilentDb;
    const Samples after(static_cast<std::size_t>(PlayerStream::kPreferredRate / 1000), 0);
    ebur128_add_frames_short(meter.get(), samples.data(), samples.size());
    ebur128_add_frames_short(meter.get(), after.data(), after.size());
    double truePeak = 0.0;
    if (ebur128_true_peak(meter.get(), 0, &truePeak) != EBUR128_SUCCESS)
        return kSilentDb;
    return toDb(truePeak);
}

} // namespace

Loudness measureLoudness(std::span<const std::int16_t> clip, int sampleRate)
{
    if (peakOf(clip) == 0 || sampleRate <= 0)
        return {kSilentDb, kSilentDb};
    const std::optional<Heard> heard = heardAtOutputRate(clip, sampleRate);
    if (!heard)
        return {kSilentDb, kSilentDb};
    return {integratedLufsAtOutputRate(heard->samples) + heard->headroomDb,
        truePeakDbAtOutputRate(heard->samples) + heard->headroomDb};
}

std::size_t quietestNear(std::span<const std::int16_t> phrase, int sampleRate, std::size_t at, int fromMs, int toMs)
{
    const auto window = static_cast<std::size_t>(std::max(1, sampleRate * 5 / 1000));
    const auto step = static_cast<std::size_t>(std::max(1, sampleRate / 1000));
    const auto offset = [sampleRate](int ms) { return static_cast<std::ptrdiff_t>(sampleRate) * ms / 1000; };
    const auto clampTo = [&phrase](std::ptrdiff_t i) {
        return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(phrase.size())));
    };
    const std::size_t first = clampTo(static_cast<std::ptrdiff_t>(at) + offset(fromMs));
    const std::size_t last = clampTo(static_cast<std::ptrdiff_t>(at) + offset(toMs));
    std::size_t best = std::min(at, phrase.size());
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t centre = first; centre <= last; centre += step) {
        const std::size_t begin = centre > window / 2 ? centre - window / 2 : 0;
        const std::size_t end = std::min(phrase.size(), begin + window);
        double energy = 0.0;
        for (std::size_t i = begin; i < end; ++i)
            energy += static_cast<double>(phrase[i]) * phrase[i];
        if (energy < least) {
            least = energy;
            best = centre;
        }
    }
    return best;
}

void levelPack(std::vector<Samples>& clips, int sampleRate, double targetLufs, double truePeakCeilingDb)
{
    // A little below the ceiling: rounding to whole samples may add a hair.
    constexpr double kRoundingMarginDb = 0.05;
    if (sampleRate <= 0)
        return;
    // Each clip is taken to the output rate once; the pack heard whole is
    // those clips one after the other (they start and end faded, so joining
    // them after the resampler is the same as before it).
    Samples all;
    double headroomDb = 0.0;
    double peak = kSilentDb;
    for (const Samples& clip : clips) {
        if (clip.empty())
            continue;
        const std::optional<Heard> heard = heardAtOutputRate(clip, sampleRate);
        if (!heard)
            return;
        all.insert(all.end(), heard->samples.begin(), heard->samples.end());
        headroomDb = heard->headroomDb;
        // The resampler to the output rate may round off a click, so the
        // clip's own samples must stay under the ceiling too.
        if (const double samplePeakDb = peakDb(clip); std::isfinite(samplePeakDb))
            peak = std::max({peak, truePeakDbAtOutputRate(heard->samples) + heard->headroomDb, samplePeakDb});
    }
    const double wholeLufs = integratedLufsAtOutputRate(all) + headroomDb;
    if (!std::isfinite(wholeLufs) || !std::isfinite(peak))
        return;
    const double gainDb = std::min(targetLufs - wholeLufs, truePeakCeilingDb - kRoundingMarginDb - peak);
    const double gain = fromDb(gainDb);
    for (Samples& clip : clips)
        for (std::int16_t& s : clip)
            s = clampToSample(s * gain);
}
