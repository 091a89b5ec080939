// Makes the English voice pack with every engine installed here, plays ten
// announcements of each through `zepatone-voice say` on SDL's disk driver,
// and has pocketsphinx recognise what was played under a grammar of the
// pack's own words. Prints, per engine: the share of words recognised, the
// words heard that were not said, the loudness spread across the pack's
// clips and the time `make` took.
//
// Usage: bench_voices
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
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace {

constexpr auto kModel = "/usr/share/pocketsphinx/model/en-us/en-us";
constexpr auto kDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
constexpr int kRecogniserRate = 16000;

// Ten times that between them use every kind of minute: o'clock, "oh"
// and a unit, ten, the teens, a round ten, a ten and a unit.
constexpr int kTimes[][2] = {{1, 0}, {2, 5}, {3, 10}, {4, 13}, {5, 20}, {6, 37}, {7, 48}, {8, 59}, {10, 16}, {12, 42}};

QStringList packWords(const QStringList& files)
{
    QStringList words;
    for (const QString& file : files)
        words += tableText(wordFor(kEnglishWords, file)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

QString grammar()
{
    QSet<QString> unique;
    for (const QString& word : packWords(requiredFileNames(ReadingOrder::English)))
        unique.insert(word);
    QStringList words(unique.begin(), unique.end());
    words.sort();
    return QStringLiteral("#JSGF V1.0;\ngrammar clock;\npublic <time> = ( %1 )+ ;\n").arg(words.join(QStringLiteral(" | ")));
}

// Words of expected that heard has in the same order (longest common run).
int matched(const QStringList& expected, const QStringList& heard)
{
    std::vector<std::vector<int>> table(static_cast<std::size_t>(expected.size() + 1),
        std::vector<int>(static_cast<std::size_t>(heard.size() + 1), 0));
    for (qsizetype i = 1; i <= expected.size(); ++i)
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            auto& cell = table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            cell = expected[i - 1] == heard[j - 1] ? table[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] + 1
                                                   : std::max(table[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)],
                                                         table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)]);
        }
    return table.back().back();
}

bool run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment, QByteArray* out = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (out)
        *out = process.readAllStandardOutput();
    return ok;
}

struct Result {
    QString engine;
    int heard = 0;
    int said = 0;
    int extra = 0; // words heard that were not said
    double spreadLu = 0;
    double makeSeconds = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString recogniser = QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_continuous"));
    if (recogniser.isEmpty() || !QFileInfo(QString::fromLatin1(kModel)).isDir()) {
        std::printf("bench_voices: skipped: the recogniser is not installed (Debian packages pocketsphinx pocketsphinx-en-us)\n");
        return 0;
    }
    const QString tool = QStringLiteral(ZEPA_VOICE_TOOL);
    QTemporaryDir work;
    QFile grammarFile(work.filePath(QStringLiteral("clock.gram")));
    if (!work.isValid() || !grammarFile.open(QIODevice::WriteOnly) || grammarFile.write(grammar().toLatin1()) < 0)
        return 1;
    grammarFile.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    const QString capture = work.filePath(QStringLiteral("capture.raw"));
    environment.insert(QStringLiteral("SDL_DISKAUDIOFILE"), capture);

    std::vector<Result> results;
    for (const Engine engine : installedEngines()) {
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
        for (const QString& name : requiredFileNames(ReadingOrder::English)) {
            const auto clip = decodeWav(QDir(pack).filePath(name), PlayerStream::kPreferredRate, 1);
            if (!clip)
                continue;
            const double lufs = measureLoudness(clip->samples, clip->rate).integratedLufs;
            quietest = std::min(quietest, lufs);
            loudest = std::max(loudest, lufs);
        }
        result.spreadLu = loudest - quietest;

        for (const auto& time : kTimes) {
            QFile::remove(capture);
            const QString hhmm = QStringLiteral("%1:%2").arg(time[0], 2, 10, QLatin1Char('0')).arg(time[1], 2, 10, QLatin1Char('0'));
            const QStringList expected = packWords(spokenFileNames(ReadingOrder::English, time[0], time[1]));
            result.said += static_cast<int>(expected.size());
            if (!run(tool, {QStringLiteral("say"), QStringLiteral("--order"), QStringLiteral("english"), pack, hhmm}, environment))
                continue;
            // What reached the output, as the recogniser wants it.
            QFile raw(capture);
            if (!raw.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = raw.readAll();
            const std::span<const std::int16_t> played(reinterpret_cast<const std::int16_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size()) / 2);
            const QByteArray playedWav = pcm16Wav(played, PlayerStream::kPreferredRate, PlayerStream::kOutputChannels);
            const auto mono = decodeWav(QByteArrayView(playedWav), kRecogniserRate, 1);
            const QString heardFile = work.filePath(QStringLiteral("heard.wav"));
            QFile heardWav(heardFile);
            if (!mono || !heardWav.open(QIODevice::WriteOnly) || heardWav.write(pcm16Wav(mono->samples, kRecogniserRate, 1)) < 0)
                continue;
            heardWav.close();
            QByteArray hypothesis;
            run(recogniser,
                {QStringLiteral("-infile"), heardFile, QStringLiteral("-hmm"), QString::fromLatin1(kModel), QStringLiteral("-dict"),
                    QString::fromLatin1(kDictionary), QStringLiteral("-jsgf"), grammarFile.fileName(), QStringLiteral("-logfn"),
                    QStringLiteral("/dev/null")},
                environment, &hypothesis);
            const QStringList heard = QString::fromUtf8(hypothesis).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const int found = matched(expected, heard);
            result.heard += found;
            result.extra += static_cast<int>(heard.size()) - found;
            std::printf("%-8s %s  said: %-28s heard: %s\n", qPrintable(result.engine), qPrintable(hhmm),
                qPrintable(expected.join(QLatin1Char(' '))), qPrintable(heard.join(QLatin1Char(' '))));
        }
        results.push_back(result);
    }

    std::printf("\n| engine | words recognised | extra words heard | loudness spread (LU) | make (s) |\n|---|---|---|---|---|\n");
    for (const Result& r : results)
        std::printf("| %s | %d of %d (%.0f %%) | %d | %.2f | %.1f |\n", qPrintable(r.engine), r.heard, r.said,
            r.said > 0 ? 100.0 * r.heard / r.said : 0.0, r.extra, r.spreadLu, r.makeSeconds);
    return 0;
}
