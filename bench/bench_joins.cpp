// Makes the packs of every language but English with a zepatone-voice, each
// with the engine the tool picks there, and measures how their
// announcements join: the length of each announcement (its clips back to
// back) as a share of the same words said whole by the same engine and
// voice, and the jump in pitch across each join, in semitones: as heard, and
// beyond the step the phrase said whole takes at the same word. Prints one
// line per language, naming the engine.
//
// Usage: bench_joins [ZEPATONE-VOICE]   (default: the one built here)
#include "core/SpokenTime.h"
#include "core/TableText.h"
#include "core/WavDecoder.h"
#include "tools/SpeechEngine.h"
#include "speech/WavWriter.h"
#include "tools/VoiceAudio.h"
#include "tools/WordTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// The clips are decoded to this rate, and the samples from espeak-ng are measured as having it
// too, so that lengths and pitches compare directly.
constexpr int kRate = 22050;
// Ten minutes for each of twelve hours give at most 120 announcements per language.
constexpr int kMinutes[] = {0, 5, 10, 16, 21, 25, 30, 38, 47, 59};

// The fundamental of a window by autocorrelation, 70 to 400 Hz; none when
// the window is not voiced.
std::optional<double> pitchOf(const Samples& clip, std::size_t begin, std::size_t length)
{
    if (begin + length > clip.size())
        return std::nullopt;
    const auto at = [&](std::size_t i) { return static_cast<double>(clip[begin + i]); };
    double energy = 0;
    for (std::size_t i = 0; i < length; ++i)
        energy += at(i) * at(i);
    if (energy < 1e3 * static_cast<double>(length))
        return std::nullopt;
    double best = 0;
    std::size_t bestLag = 0;
    for (std::size_t lag = kRate / 400; lag <= kRate / 70 && lag < length / 2; ++lag) {
        double sum = 0;
        double a = 0;
        double b = 0;
        for (std::size_t i = 0; i + lag < length; ++i) {
            sum += at(i) * at(i + lag);
            a += at(i) * at(i);
            b += at(i + lag) * at(i + lag);
        }
        const double r = sum / std::sqrt(a * b + 1e-9);
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    // Near the ends of the range is where the noise of a fricative
    // correlates best: no pitch.
    if (best < 0.6 || bestLag <= kRate / 350 || bestLag >= kRate / 75)
        return std::nullopt;
    return static_cast<double>(kRate) / static_cast<double>(bestLag);
}

// The pitch at the end of a clip (last voiced window) or at its start.
std::optional<double> edgePitch(const Samples& clip, bool atEnd)
{
    constexpr std::size_t kWindow = kRate * 40 / 1000;
    constexpr std::size_t kHop = kRate * 5 / 1000;
    if (clip.size() < kWindow)
        return std::nullopt;
    // Windows of 882 samples (40 ms) move inward by 110 (5 ms) until one is voiced. The condition
    // also keeps begin from going below zero at the end of the clip: 1000 samples allow two
    // windows, at 0 and 110 from the start, or at 118 and 8 from the end.
    for (std::size_t step = 0; step * kHop + kWindow <= clip.size(); ++step) {
        const std::size_t begin = atEnd ? clip.size() - kWindow - step * kHop : step * kHop;
        if (const auto f = pitchOf(clip, begin, kWindow))
            return f;
    }
    return std::nullopt;
}

// The folder name also labels the printed row. The language code goes to the tool, the word table
// and espeak-ng alike, so that all three speak of the same voice.
struct Pack {
    const char* folder;
    const char* language;
    ReadingOrder order;
};

constexpr Pack kPacks[] = {
    {"Japanese", "ja", ReadingOrder::Japanese}, {"Korean", "ko", ReadingOrder::Japanese},
    {"German", "de", ReadingOrder::English}, {"Chinese", "cmn-latn-pinyin", ReadingOrder::English},
    {"French", "fr", ReadingOrder::English}, {"Spanish", "es", ReadingOrder::English},
    {"Italian", "it", ReadingOrder::English},
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString tool = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZEPA_VOICE_TOOL);
    QTemporaryDir work;
    std::printf("tool: %s\n\n| language | engine, voice | announcements | length vs. said whole (mean, range) | pitch jump at a join (mean semitones, joins) | beyond the whole phrase's step (mean semitones) |\n|---|---|---|---|---|---|\n",
        qPrintable(tool));
    static const QRegularExpression progress(QStringLiteral("^\\[\\s*\\d+/\\d+\\] (\\S+)\\s+(.*\\S)\\s+[0-9.]+ s$"));

    for (const Pack& pack : kPacks) {
        const QString folder = work.filePath(QString::fromLatin1(pack.folder));
        QProcess make;
        make.start(tool, {QStringLiteral("make"), QStringLiteral("--order"), tableText(orderOptionName(pack.order)),
                             QStringLiteral("--language"), QString::fromLatin1(pack.language), folder});
        if (!make.waitForFinished(300000) || make.exitCode() != 0) {
            std::printf("| %s | make failed | | |\n", pack.folder);
            continue;
        }
        // The words of each clip, as the tool printed them while making it.
        QMap<QString, QString> words;
        const QString made = QString::fromUtf8(make.readAllStandardOutput());
        for (const QString& line : made.split(QLatin1Char('\n')))
            if (const auto m = progress.match(line); m.hasMatch())
                words[m.captured(1)] = m.captured(2);

        // The engine and voice that made it, as its summary names them.
        static const QRegularExpression summary(QStringLiteral(" made with (\\S+) voice (\\S+) in "));
        const auto named = summary.match(made);
        const Engine engine = parseEngine(named.captured(1)).value_or(Engine::Espeak);
        const WordTable* table = wordTableFor(pack.order, pack.language);
        QString error;
        const auto speaker = openEngine(engine, named.captured(2), pack.language, error);
        if (!named.hasMatch() || !table || !speaker) {
            std::printf("| %s | %s | | | | |\n", pack.folder, qPrintable(named.hasMatch() ? error : QStringLiteral("no engine named")));
            continue;
        }
        // Said at its own rate, heard here at one.
        const auto atRate = [&speaker](const Samples& samples) {
            const QByteArray wav = pcm16Wav(samples, speaker->sampleRate(), 1);
            const auto decoded = decodeWav(QByteArrayView(wav), kRate, 1);
            return decoded ? decoded->samples : Samples();
        };

        double shareSum = 0;
        double shareLow = 1e9;
        double shareHigh = 0;
        int announcements = 0;
        double jumpSum = 0;
        int joins = 0;
        double excessSum = 0;
        int compared = 0;
        for (int hour = 1; hour <= 12; ++hour)
            for (const int minute : kMinutes) {
                const QStringList names = spokenFileNames(pack.order, hour, minute, wholeMinutesHeld(folder, minute));
                std::vector<Samples> clips;
                QStringList said;
                std::size_t length = 0;
                for (const QString& name : names) {
                    const auto clip = decodeWav(voicePath(folder, name), kRate, 1);
                    if (!clip)
                        continue;
                    length += clip->samples.size();
                    if (!words.value(name).isEmpty()) {
                        clips.push_back(clip->samples);
                        said << words.value(name);
                    }
                }
                // The engines join the words of a phrase as they join a
                // word and its neighbours.
                const std::string gap = engine == Engine::OpenJTalk ? std::string() : std::string(" ");
                const auto joined = [&](qsizetype from, qsizetype to) {
                    std::string text;
                    for (qsizetype k = from; k < to; ++k)
                        text += (text.empty() ? std::string() : gap) + engineText(*table, said[k].toStdString());
                    return text;
                };
                const auto spoken = speaker->speak({{"", joined(0, said.size()), ""}}, error);
                const Samples whole = spoken && !spoken->empty() ? trimSilence(atRate(spoken->front()), kRate) : Samples();
                if (whole.empty())
                    continue;
                const double share = static_cast<double>(length) / static_cast<double>(whole.size());
                shareSum += share;
                shareLow = std::min(shareLow, share);
                shareHigh = std::max(shareHigh, share);
                ++announcements;
                for (std::size_t i = 0; i + 1 < clips.size(); ++i) {
                    const auto before = edgePitch(clips[i], true);
                    const auto after = edgePitch(clips[i + 1], false);
                    if (!before || !after)
                        continue;
                    const double jump = 12.0 * std::log2(*after / *before);
                    jumpSum += std::abs(jump);
                    ++joins;
                    // The same join inside the phrase said whole: the two
                    // halves of it, cut where the engine says they meet.
                    const auto split = static_cast<qsizetype>(i + 1);
                    const std::string head = joined(0, split);
                    const std::string tail = joined(split, said.size());
                    const auto halves = speaker->speak({{"", head, tail}, {head, tail, ""}}, error);
                    if (!halves || halves->size() != 2)
                        continue;
                    const auto wholeBefore = edgePitch(atRate((*halves)[0]), true);
                    const auto wholeAfter = edgePitch(atRate((*halves)[1]), false);
                    if (wholeBefore && wholeAfter) {
                        excessSum += std::abs(jump - 12.0 * std::log2(*wholeAfter / *wholeBefore));
                        ++compared;
                    }
                }
            }
        std::printf("| %s | %s %s | %d | %.1f %% (%.1f to %.1f %%) | %.2f (%d) | %.2f (%d) |\n", pack.folder,
            qPrintable(named.captured(1)), qPrintable(named.captured(2)), announcements,
            announcements ? 100.0 * shareSum / announcements : 0.0, 100.0 * shareLow, 100.0 * shareHigh,
            joins ? jumpSum / joins : 0.0, joins, compared ? excessSum / compared : 0.0, compared);
        std::fflush(stdout);
    }
    return 0;
}
