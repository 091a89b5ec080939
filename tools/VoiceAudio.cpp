#include "tools/VoiceAudio.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kFullScale = 32768.0;
constexpr int kLeadMarginMs = 10;
constexpr int kTailMarginMs = 25;
constexpr int kShortestFadeMs = 2;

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

double rmsDb(std::span<const std::int16_t> clip)
{
    if (clip.empty())
        return toDb(0.0);
    double sum = 0.0;
    for (const std::int16_t s : clip)
        sum += static_cast<double>(s) * s;
    return toDb(std::sqrt(sum / static_cast<double>(clip.size())) / kFullScale);
}

double peakDb(std::span<const std::int16_t> clip)
{
    return toDb(peakOf(clip) / kFullScale);
}

Samples normaliseLoudness(std::span<const std::int16_t> clip, double targetRmsDb, double peakCeilingDb)
{
    const int peak = peakOf(clip);
    if (peak == 0)
        return Samples(clip.begin(), clip.end());
    const double gain = std::min(fromDb(targetRmsDb - rmsDb(clip)), fromDb(peakCeilingDb) * kFullScale / peak);
    Samples out;
    out.reserve(clip.size());
    for (const std::int16_t s : clip)
        out.push_back(clampToSample(s * gain));
    return out;
}
