// Makes the English voice pack with every engine installed here, plays 30
// announcements of each through `zepatone-voice say` on SDL's disk driver,
// and has pocketsphinx recognise what was played under the grammar of the
// times the pack says, beside the same times said whole by the same engine.
// Prints, per engine and for the pack and the phrase said whole: the times
// heard exactly, the share of words recognised and the words heard that
// were not said; then the announcements' length against the phrase said
// whole, how far the last word's level lies from the hour's against the
// same in the phrase, the loudness spread across the pack's clips and the
// time `make` took.
//
// Usage: bench_voices [ZEPATONE-VOICE]   (default: the one built here)
#include "core/TableText.h"
#include "core/ClipPlayer.h"
#include "core/SpokenTime.h"
#include "core/WavDecoder.h"
#include "speech/WavWriter.h"
#include "tools/SpeechEngine.h"
#include "tools/VoiceAudio.h"
#include "tools/WordTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

// main tests that this directory exists before any engine is tried, so a machine without the model
// is skipped rather than scored as all missed.
constexpr auto kModel = "/usr/share/pocketsphinx/model/en-us/en-us";
constexpr auto kDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
// The captured sound is converted to this rate, in mono, before the recogniser reads it.
constexpr int kRecogniserRate = 16000;

// Thirty times that between them use every kind of minute, each round ten
// (which ends an announcement) in two hours: o'clock, "oh" and each unit,
// ten, the teens, the round tens, a ten and a unit.
constexpr int kTimes[][2] = {{1, 0}, {2, 5}, {3, 10}, {4, 13}, {5, 20}, {6, 37}, {7, 48}, {8, 59}, {10, 16}, {12, 42},
    {8, 30}, {9, 50}, {11, 40}, {12, 20}, {3, 30}, {4, 50}, {6, 40}, {7, 1}, {9, 3}, {11, 6}, {2, 8}, {5, 9}, {1, 11},
    {10, 19}, {12, 2}, {3, 24}, {4, 35}, {6, 47}, {8, 4}, {2, 7}};

QStringList wordsOf(const QStringList& files)
{
    QStringList words;
    for (const QString& file : files)
        words += tableText(wordFor(kEnglishWords, file)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

// The times of the dial as the English pack says them, and nothing else:
// the hour, then o'clock, "oh" and a unit, ten to nineteen, or a round ten
// with or without a unit.
QString grammar()
{
    const auto alternatives = [](const auto& words, std::size_t from, std::size_t to) {
        QStringList list;
        for (std::size_t i = from; i < to; ++i)
            list << tableText(words[i]);
        return list.join(QStringLiteral(" | "));
    };
    return QStringLiteral("#JSGF V1.0;\ngrammar clock;\n"
                          "<hour> = %1;\n<unit> = %2;\n<teen> = %3 | %4;\n<tens> = %5;\n"
                          "public <time> = <hour> ( %6 | %7 <unit> | <teen> | <tens> [ <unit> ] );\n")
        .arg(alternatives(kEnglishWords.hours, 0, 12), alternatives(kEnglishWords.units, 1, 10),
            tableText(kEnglishWords.tens[0]), alternatives(kEnglishWords.teens, 0, 9), alternatives(kEnglishWords.tens, 1, 5),
            tableText(kEnglishWords.oclock), tableText(kEnglishWords.zero));
}

// Words of expected that heard has in the same order (longest common run).
int matched(const QStringList& expected, const QStringList& heard)
{
    // Cell (i, j) holds the best count for the first i expected and the first j heard words. Row 0
    // and column 0 stay 0 for an empty prefix, so either list may be empty.
    std::vector<std::vector<int>> table(static_cast<std::size_t>(expected.size() + 1),
        std::vector<int>(static_cast<std::size_t>(heard.size() + 1), 0));
    for (qsizetype i = 1; i <= expected.size(); ++i)
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            auto& cell = table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            // Equal words extend the diagonal; otherwise the better result of leaving out one word
            // on either side is carried on. Words in between do not break a match: "five twenty"
            // against "five oh twenty" gives 2.
            cell = expected[i - 1] == heard[j - 1] ? table[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] + 1
                                                   : std::max(table[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)],
                                                         table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)]);
        }
    return table.back().back();
}

// Runs a program to its end and returns true only for a normal exit with code 0. A program that
// cannot start, crashes or takes longer than three minutes gives false.
bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, QByteArray* out = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Output is handed over on failure too, so the caller may get partial or empty text.
    if (out)
        *out = process.readAllStandardOutput();
    return ok;
}

struct Heard {
    int exact = 0; // times heard word for word, nothing more
    int heard = 0;
    int said = 0;
    int extra = 0; // words heard that were not said
};

double rmsDb(std::span<const std::int16_t> samples)
{
    double sum = 0.0;
    for (const std::int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? -std::numeric_limits<double>::infinity() : 10.0 * std::log10(sum / samples.size() / (32768.0 * 32768.0));
}

class Recogniser {
public:
    Recogniser(QString program, QString grammar, QString folder, QProcessEnvironment environment)
        : m_program(std::move(program))
        , m_grammar(std::move(grammar))
        , m_folder(std::move(folder))
        , m_environment(std::move(environment))
    {
    }

    // What pocketsphinx hears in the samples.
    QStringList hear(std::span<const std::int16_t> samples, int rate, int channels) const
    {
        const QByteArray wav = pcm16Wav(samples, rate, channels);
        const auto mono = decodeWav(QByteArrayView(wav), kRecogniserRate, 1);
        const QString heardFile = QDir(m_folder).filePath(QStringLiteral("heard.wav"));
        QFile heardWav(heardFile);
        if (!mono || !heardWav.open(QIODevice::WriteOnly) || heardWav.write(pcm16Wav(mono->samples, kRecogniserRate, 1)) < 0)
            return {};
        heardWav.close();
        QByteArray hypothesis;
        run(m_program,
            {QStringLiteral("-infile"), heardFile, QStringLiteral("-hmm"), QString::fromLatin1(kModel), QStringLiteral("-dict"),
                QString::fromLatin1(kDictionary), QStringLiteral("-jsgf"), m_grammar, QStringLiteral("-logfn"), QStringLiteral("/dev/null")},
            m_environment, &hypothesis);
        return QString::fromUtf8(hypothesis).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

private:
    QString m_program;
    QString m_grammar;
    QString m_folder;
    QProcessEnvironment m_environment;
};

void count(Heard& into, const QStringList& expected, const QStringList& heard)
{
    const int found = matched(expected, heard);
    into.said += static_cast<int>(expected.size());
    into.heard += found;
    into.extra += static_cast<int>(heard.size()) - found;
    into.exact += found == expected.size() && heard.size() == expected.size() ? 1 : 0;
}

QString heardText(const Heard& h)
{
    return QStringLiteral("%1 of %2 | %3 of %4 (%5 %) | %6")
        .arg(h.exact)
        .arg(std::size(kTimes))
        .arg(h.heard)
        .arg(h.said)
        .arg(h.said > 0 ? 100.0 * h.heard / h.said : 0.0, 0, 'f', 0)
        .arg(h.extra);
}

struct Result {
    QString engine;
    Heard pack;
    Heard whole;
    double shareSum = 0;
    double shareLow = 1e9;
    double shareHigh = 0;
    double fallSum = 0; // |last word - hour| in the pack minus the same in the phrase, dB
    int announcements = 0;
    double spreadLu = 0;
    double makeSeconds = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString recogniserProgram = QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_continuous"));
    if (recogniserProgram.isEmpty() || !QFileInfo(QString::fromLatin1(kModel)).isDir()) {
        std::printf("bench_voices: skipped: the recogniser is not installed (Debian packages pocketsphinx pocketsphinx-en-us)\n");
        return 0;
    }
    const QString tool = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZEPA_VOICE_TOOL);
    QTemporaryDir work;
    QFile grammarFile(work.filePath(QStringLiteral("clock.gram")));
    if (!work.isValid() || !grammarFile.open(QIODevice::WriteOnly) || grammarFile.write(grammar().toLatin1()) < 0)
        return 1;
    grammarFile.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    const QString capture = work.filePath(QStringLiteral("capture.raw"));
    environment.insert(QStringLiteral("SDL_DISKAUDIOFILE"), capture);
    const Recogniser recogniser(recogniserProgram, grammarFile.fileName(), work.path(), environment);
    std::printf("tool: %s\n\n", qPrintable(tool));

    std::vector<Result> results;
    for (const Engine engine : installedEngines("en")) {
        Result result;
        result.engine = tableText(engineInfo(engine).name);
        const QString pack = work.filePath(result.engine);
        QElapsedTimer clock;
        clock.start();
        if (!run(tool, {QStringLiteral("make"), QStringLiteral("--order"), QStringLiteral("english"), QStringLiteral("--engine"), result.engine, pack},
                environment)) {
            std::printf("%s: make failed\n", qPrintable(result.engine));
            continue;
        }
        result.makeSeconds = static_cast<double>(clock.elapsed()) / 1000.0;

        double quietest = std::numeric_limits<double>::infinity();
        double loudest = -quietest;
        for (const QString& name : QDir(pack).entryList({QStringLiteral("*.wav")}, QDir::Files)) {
            const auto clip = decodeWav(QDir(pack).filePath(name), PlayerStream::kPreferredRate, 1);
            if (!clip || wordFor(kEnglishWords, name).empty())
                continue;
            const double lufs = measureLoudness(clip->samples, clip->rate).integratedLufs;
            quietest = std::min(quietest, lufs);
            loudest = std::max(loudest, lufs);
        }
        result.spreadLu = loudest - quietest;

        QString error;
        const auto speaker = openEngine(engine, {}, "en", error);
        for (const auto& time : kTimes) {
            const QString hhmm = QStringLiteral("%1:%2").arg(time[0], 2, 10, QLatin1Char('0')).arg(time[1], 2, 10, QLatin1Char('0'));
            const QStringList files = spokenFileNames(ReadingOrder::English, time[0], time[1], wholeMinutesHeld(pack, time[1]));
            const QStringList expected = wordsOf(files);

            // The pack, as the clock plays it.
            QFile::remove(capture);
            QStringList heard;
            if (run(tool, {QStringLiteral("say"), QStringLiteral("--order"), QStringLiteral("english"), pack, hhmm}, environment)) {
                QFile raw(capture);
                if (raw.open(QIODevice::ReadOnly)) {
                    const QByteArray bytes = raw.readAll();
                    const std::span<const std::int16_t> played(reinterpret_cast<const std::int16_t*>(bytes.constData()),
                        static_cast<std::size_t>(bytes.size()) / 2);
                    heard = recogniser.hear(played, PlayerStream::kPreferredRate, PlayerStream::kOutputChannels);
                }
            }
            count(result.pack, expected, heard);

            // The same words said whole by the same engine.
            QStringList heardWhole;
            std::optional<std::vector<Samples>> whole;
            if (speaker)
                whole = speaker->speak({{"", expected.join(QLatin1Char(' ')).toStdString(), ""}}, error);
            Samples said;
            if (whole && !whole->empty())
                said = trimSilence(whole->front(), speaker->sampleRate());
            if (!said.empty())
                heardWhole = recogniser.hear(said, speaker->sampleRate(), 1);
            count(result.whole, expected, heardWhole);

            // Length and fall of the announcement beside the phrase.
            std::vector<Samples> clips;
            int rate = 0;
            for (const QString& file : files) {
                const auto clip = decodeWav(voicePath(pack, file), speaker ? speaker->sampleRate() : 22050, 1);
                if (clip && !wordFor(kEnglishWords, file).empty()) {
                    clips.push_back(clip->samples);
                    rate = clip->rate;
                }
            }
            if (!said.empty() && clips.size() >= 2 && rate > 0) {
                std::size_t length = 0;
                for (const Samples& clip : clips)
                    length += clip.size();
                const double share = static_cast<double>(length) / static_cast<double>(said.size());
                result.shareSum += share;
                result.shareLow = std::min(result.shareLow, share);
                result.shareHigh = std::max(result.shareHigh, share);
                // The hour is the phrase's first part as long as its clip,
                // the last word its last part as long as the last clip.
                const std::size_t head = std::min(clips.front().size(), said.size());
                const std::size_t tail = std::min(clips.back().size(), said.size());
                const double packFall = rmsDb(clips.back()) - rmsDb(clips.front());
                const double phraseFall = rmsDb(std::span<const std::int16_t>(said).last(tail))
                    - rmsDb(std::span<const std::int16_t>(said).first(head));
                result.fallSum += std::abs(packFall - phraseFall);
                ++result.announcements;
            }
            std::printf("%-10s %s  said: %-24s heard: %-28s whole: %s\n", qPrintable(result.engine), qPrintable(hhmm),
                qPrintable(expected.join(QLatin1Char(' '))), qPrintable(heard.join(QLatin1Char(' '))),
                qPrintable(heardWhole.join(QLatin1Char(' '))));
            std::fflush(stdout);
        }
        results.push_back(result);
    }

    std::printf("\n| engine | pack: times heard exactly | words recognised | extra words | phrase said whole: times heard exactly "
                "| words recognised | extra words | length vs. said whole (mean, range) | last word against the hour, off "
                "the phrase's (mean dB) | loudness spread (LU) | make (s) |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Result& r : results)
        std::printf("| %s | %s | %s | %.1f %% (%.1f to %.1f %%) | %.1f | %.2f | %.1f |\n", qPrintable(r.engine),
            qPrintable(heardText(r.pack)), qPrintable(heardText(r.whole)),
            r.announcements ? 100.0 * r.shareSum / r.announcements : 0.0, 100.0 * r.shareLow, 100.0 * r.shareHigh,
            r.announcements ? r.fallSum / r.announcements : 0.0, r.spreadLu, r.makeSeconds);
    return 0;
}
