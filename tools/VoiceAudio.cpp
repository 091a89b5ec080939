#include "tools/VoiceAudio.h"

#include "core/ClipPlayer.h"
#include "core/WavDecoder.h"
#include "speech/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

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

Loudness measureLoudness(std::span<const std::int16_t> clip, int sampleRate)
{
    constexpr double kSilent = -std::numeric_limits<double>::infinity();
    if (peakOf(clip) == 0 || sampleRate <= 0)
        return {kSilent, kSilent};
    // Measured as heard: at the clock's output rate. The loudness filter,
    // drawn at a low rate, weighs a word's hiss up to a dB differently.
    // It is lowered by 12 dB first, so that a peak the resampler overshoots
    // is not clipped away.
    if (sampleRate != PlayerStream::kPreferredRate) {
        constexpr double kHeadroom = 0.25;
        Samples lowered;
        lowered.reserve(clip.size());
        for (const std::int16_t s : clip)
            lowered.push_back(clampToSample(s * kHeadroom));
        const QByteArray wav = pcm16Wav(lowered, sampleRate, 1);
        const auto heard = decodeWav(QByteArrayView(wav), PlayerStream::kPreferredRate, 1);
        if (!heard)
            return {kSilent, kSilent};
        const Loudness measured = measureLoudness(heard->samples, PlayerStream::kPreferredRate);
        return {measured.integratedLufs - toDb(kHeadroom), measured.truePeakDb - toDb(kHeadroom)};
    }
    const std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> state(
        ebur128_init(1, static_cast<unsigned long>(sampleRate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
        [](ebur128_state* s) { ebur128_destroy(&s); });
    if (!state)
        return {kSilent, kSilent};
    // Two seconds at least, so that even a short word fills several gating
    // blocks; the faded ends make the repeats join without a click.
    const std::size_t wanted = static_cast<std::size_t>(sampleRate) * 2;
    std::size_t fed = 0;
    do {
        ebur128_add_frames_short(state.get(), clip.data(), clip.size());
        fed += clip.size();
    } while (fed < wanted);
    double lufs = kSilent;
    double truePeak = 0.0;
    if (ebur128_loudness_global(state.get(), &lufs) != EBUR128_SUCCESS)
        lufs = kSilent;
    if (ebur128_true_peak(state.get(), 0, &truePeak) != EBUR128_SUCCESS)
        truePeak = 0.0;
    return {lufs, toDb(truePeak)};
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
    Samples all;
    double peak = -std::numeric_limits<double>::infinity();
    for (const Samples& clip : clips) {
        all.insert(all.end(), clip.begin(), clip.end());
        // The resampler to the output rate may round off a click, so the
        // clip's own samples must stay under the ceiling too.
        if (peakOf(clip) > 0)
            peak = std::max({peak, measureLoudness(clip, sampleRate).truePeakDb, peakDb(clip)});
    }
    const Loudness whole = measureLoudness(all, sampleRate);
    if (!std::isfinite(whole.integratedLufs) || !std::isfinite(peak))
        return;
    const double gainDb = std::min(targetLufs - whole.integratedLufs, truePeakCeilingDb - kRoundingMarginDb - peak);
    const double gain = fromDb(gainDb);
    for (Samples& clip : clips)
        for (std::int16_t& s : clip)
            s = clampToSample(s * gain);
}
