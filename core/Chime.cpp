#include "core/Chime.h"

#include "core/VoiceLoudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// A bell's partials, relative to its note: the hum an octave down is left
// out, and the upper ones are few and quiet, so the bell stays soft.
struct Partial {
    double ratio;
    double level;
    double decaySeconds; // time to fall to 1/e
};

constexpr std::array kPartials{
    Partial{1.0, 1.0, 0.30},
    Partial{2.0, 0.30, 0.14},
    Partial{3.0, 0.10, 0.08},
    Partial{4.2, 0.04, 0.05},
};

struct Note {
    double hz;
    double startSeconds;
};

// G5 then E5, a minor third down: the two tones of a door chime.
constexpr std::array kNotes{Note{783.99, 0.0}, Note{659.26, 0.30}};

constexpr double kAttackSeconds = 0.006;
constexpr double kEndFadeSeconds = 0.080;
// Full scale times this puts the chime at kVoiceLoudnessLufs, measured as
// the pack writer measures a clip.
constexpr double kGain = 0.2444;

} // namespace

std::vector<std::int16_t> chimeSamples(int sampleRate)
{
    if (sampleRate <= 0)
        return {};
    const double rate = sampleRate;
    const auto frames = static_cast<std::size_t>(rate * kChimeMs / 1000.0);
    const double endFadeFrom = double(kChimeMs) / 1000.0 - kEndFadeSeconds;
    std::vector<std::int16_t> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double value = 0.0;
        for (const Note& note : kNotes) {
            const double since = t - note.startSeconds;
            if (since < 0.0)
                continue;
            // A raised-cosine attack: a strike, not a click.
            const double attack = since < kAttackSeconds
                ? 0.5 - 0.5 * std::cos(std::numbers::pi * since / kAttackSeconds)
                : 1.0;
            for (const Partial& p : kPartials) {
                const double hz = note.hz * p.ratio;
                if (hz >= rate / 2.0)
                    continue;
                value += attack * p.level * std::exp(-since / p.decaySeconds)
                    * std::sin(2.0 * std::numbers::pi * hz * since);
            }
        }
        if (t > endFadeFrom)
            value *= 0.5 + 0.5 * std::cos(std::numbers::pi * std::min(1.0, (t - endFadeFrom) / kEndFadeSeconds));
        const double scaled = std::round(value * kGain * 32767.0);
        samples[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
    }
    return samples;
}
