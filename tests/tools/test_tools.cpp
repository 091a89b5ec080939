#include "core/SpokenTime.h"
#include "core/WavDecoder.h"
#include "speech/WavWriter.h"
#include "tests/support/TestWav.h"
#include "tests/support/WorkDir.h"
#include "core/TableText.h"
#include "tools/SpeechEngine.h"
#include "tools/PackCheck.h"
#include "tools/VoiceAudio.h"
#include "tools/WordTables.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <numbers>
#include <thread>

#include <sys/mount.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QStringList out;
    QString err;
};

ToolRun runProgram(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        run.err = QStringLiteral("the tool did not finish");
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ToolRun runTool(const QStringList& arguments)
{
    return runProgram(QStringLiteral(ZEPA_VOICE_TOOL), arguments);
}

// The first-run script with the real voice tool and, in the clock's place,
// a script that notes where it was started and with what.
QProcessEnvironment startEnvironment(const WorkDir& work)
{
    work.writeFile(QStringLiteral("clock.sh"), "#!/bin/sh\npwd > \"$CLOCK_NOTE\"\necho \"$@\" >> \"$CLOCK_NOTE\"\n");
    QFile::setPermissions(work.filePath(QStringLiteral("clock.sh")), QFile::ReadOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZEPATONE"), work.filePath(QStringLiteral("clock.sh")));
    environment.insert(QStringLiteral("ZEPATONE_VOICE"), QStringLiteral(ZEPA_VOICE_TOOL));
    environment.insert(QStringLiteral("CLOCK_NOTE"), work.filePath(QStringLiteral("clock.note")));
    environment.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work.filePath(QStringLiteral("data")));
    return environment;
}

ToolRun runStart(const WorkDir& work, const QStringList& arguments)
{
    return runProgram(QStringLiteral(ZEPA_START), arguments, startEnvironment(work));
}

// The eight built-in slots that have a language of their own.
QList<const LanguageSlot*> languageSlots()
{
    QList<const LanguageSlot*> builtIn;
    for (const LanguageSlot& slot : kSlots)
        if (slot.index >= 1 && slot.index <= 8)
            builtIn << &slot;
    return builtIn;
}

// Every file of the order is there and plays.
bool isCompletePack(const QString& folder, ReadingOrder order)
{
    return checkPack(order, folder, isDecodableWav).complete();
}

QString orderArgument(ReadingOrder order)
{
    return order == ReadingOrder::English ? QStringLiteral("english") : QStringLiteral("japanese");
}

// A folder holding a short distinct tone under every name the order plays.
void writeTonePack(const WorkDir& work, const QString& folder, ReadingOrder order)
{
    int i = 0;
    for (const QString& name : requiredFileNames(order))
        work.writeFile(folder + QLatin1Char('/') + name, toneWav(300.0 + 40.0 * i++, 40));
}

// The samples of a 16-bit PCM mono file as this tool writes it; empty when
// the header is not that.
Samples monoSamples(const QByteArray& wav)
{
    const auto le16 = [&wav](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto le32 = [&wav](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt " || wav.mid(36, 4) != "data"
        || le32(4) != static_cast<quint32>(wav.size() - 8) || le16(20) != 1 || le16(22) != 1 || le16(34) != 16
        || le32(40) != static_cast<quint32>(wav.size() - 44))
        return {};
    Samples samples;
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2)
        samples.push_back(static_cast<std::int16_t>(le16(static_cast<int>(at))));
    return samples;
}

Samples tone(double amplitude, int frames, int sampleRate = 22050, double frequencyHz = 440.0)
{
    Samples samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * frequencyHz * i / sampleRate))));
    return samples;
}

Samples joined(std::initializer_list<Samples> parts)
{
    Samples all;
    for (const Samples& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A text2wave that fails as a broken Festival does, first on the PATH.
QProcessEnvironment withFailingFestival(const WorkDir& work, QProcessEnvironment environment)
{
    work.writeFile(QStringLiteral("bin/text2wave"), "#!/bin/sh\necho 'text2wave: no voice today' >&2\nexit 1\n");
    QFile::setPermissions(work.filePath(QStringLiteral("bin/text2wave")), QFile::ReadOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("PATH"), work.filePath(QStringLiteral("bin")) + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    return environment;
}

// A small disk of its own at a folder, for as long as it lives: a tmpfs,
// which needs the right to mount (root, as in CI).
class SmallDisk final {
public:
    SmallDisk(const QString& folder, const char* size)
        : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, (QByteArray("size=") + size).constData()) == 0;
        if (!m_mounted)
            m_why = QStringLiteral("cannot mount a small tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const QString& whyNot() const { return m_why; }
    bool grow(const char* size)
    {
        return ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_REMOUNT, (QByteArray("size=") + size).constData()) == 0;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_why;
};

// Every entry of a folder, hidden ones too.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The processes whose command line holds the text.
QStringList processesNaming(const QString& text)
{
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid.toInt() > 0 && pid.toLongLong() != QCoreApplication::applicationPid() && cmdline.open(QIODevice::ReadOnly)) {
            const QByteArray line = cmdline.readAll().replace('\0', ' ');
            if (line.contains(text.toUtf8()))
                found << pid + QLatin1Char(' ') + QString::fromUtf8(line);
        }
    }
    return found;
}

} // namespace

class TestTools : public QObject {
    Q_OBJECT

private slots:
    void everyTableHasAWordForEveryFile_data();
    void everyTableHasAWordForEveryFile();
    void voiceLanguagePicksTable_data();
    void voiceLanguagePicksTable();

    void trimKeepsTheWordAndDropsTheSilence_data();
    void trimKeepsTheWordAndDropsTheSilence();
    void trimOfSilenceIsEmpty();
    void loudnessIsMeasured_data();
    void loudnessIsMeasured();
    void packLoudnessIsEvened_data();
    void packLoudnessIsEvened();
    void writtenWavIsReadByTheClock();

    void madePackIsComplete_data();
    void madePackIsComplete();
    void checkReportsEachProblem_data();
    void checkReportsEachProblem();
    void sayPrintsTheFilesOfATime_data();
    void sayPrintsTheFilesOfATime();
    void sayReportsAFileThatStaysSilent();
    void badArgumentsFail_data();
    void badArgumentsFail();
    void helpNamesTheCommands();
    void engineIsChosen_data();
    void engineIsChosen();
    void makeReplacesALinkInsteadOfWritingThroughIt();
    void commandLineAnswers_data();
    void commandLineAnswers();
    void firstRunMakesEveryLanguage();
    void firstRunLeavesWhatIsThere();
    void failingFestivalGivesWayToTheNextEngine_data();
    void failingFestivalGivesWayToTheNextEngine();
    void fullDiskIsToldAndTheRunFails();
    void interruptedFirstRunLeavesNothingBehind_data();
    void interruptedFirstRunLeavesNothingBehind();
};

Q_DECLARE_METATYPE(Engine)

void TestTools::everyTableHasAWordForEveryFile_data()
{
    QTest::addColumn<int>("table");
    for (std::size_t i = 0; i < kWordTables.size(); ++i)
        QTest::addRow("%s words cover their order", kWordTables[i]->name.data()) << static_cast<int>(i);
}

void TestTools::everyTableHasAWordForEveryFile()
{
    QFETCH(int, table);
    const WordTable& words = *kWordTables[static_cast<std::size_t>(table)];
    QVERIFY(wordTableFor(words.order, words.language) == &words);
    const auto said = [&words](const QStringList& names) {
        QStringList phrase;
        for (const QString& name : names) {
            const std::string_view word = wordFor(words, name);
            phrase << QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
        }
        return phrase;
    };
    for (const QString& name : requiredFileNames(words.order))
        QVERIFY2(!said({name}).first().isEmpty(), qPrintable(name));

    // Each hour and each minute comes out in words of its own.
    QSet<QString> hours;
    QSet<QString> minutes;
    for (int hour = 1; hour <= 12; ++hour)
        hours.insert(said(spokenFileNames(words.order, hour, 0).mid(0, 1)).join(QLatin1Char(' ')));
    for (int minute = 0; minute < 60; ++minute)
        minutes.insert(said(spokenFileNames(words.order, 1, minute).mid(1)).join(QLatin1Char(' ')));
    QCOMPARE(hours.size(), 12);
    QCOMPARE(minutes.size(), 60);

    QVERIFY(wordFor(words, u"00h.wav").empty());
    QVERIFY(wordFor(words, u"13h.wav").empty());
    QVERIFY(wordFor(words, u"00.wav").empty());
    QVERIFY(wordFor(words, u"10m.wav").empty());
}

void TestTools::voiceLanguagePicksTable_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected"); // table name, empty for none

    QTest::addRow("Japanese voice in its order") << ReadingOrder::Japanese << "ja" << "Japanese";
    QTest::addRow("Korean voice in the Japanese order") << ReadingOrder::Japanese << "ko" << "Korean";
    QTest::addRow("a regional English voice") << ReadingOrder::English << "en-us" << "English";
    QTest::addRow("a regional French voice") << ReadingOrder::English << "fr-fr" << "French";
    QTest::addRow("the Mandarin pinyin voice") << ReadingOrder::English << "cmn-latn-pinyin" << "Mandarin";
    QTest::addRow("the Mandarin character voice has no words") << ReadingOrder::English << "cmn" << "";
    QTest::addRow("Japanese voice in the English order") << ReadingOrder::English << "ja" << "";
    QTest::addRow("English voice in the Japanese order") << ReadingOrder::Japanese << "en-gb" << "";
    QTest::addRow("a language that only shares a prefix") << ReadingOrder::English << "enx" << "";
}

void TestTools::voiceLanguagePicksTable()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QString, language);
    QFETCH(QString, expected);
    const std::string code = language.toStdString();
    const WordTable* table = wordTableFor(order, code);
    QCOMPARE(table ? QString::fromUtf8(table->name.data(), static_cast<qsizetype>(table->name.size())) : QString(),
        expected);
}

void TestTools::trimKeepsTheWordAndDropsTheSilence_data()
{
    QTest::addColumn<Samples>("before");
    QTest::addColumn<Samples>("after");
    constexpr int rate = 22050;
    QTest::addRow("digital silence on both sides") << Samples(rate / 5, 0) << Samples(rate / 3, 0);
    QTest::addRow("a faint hiss on both sides") << tone(20.0, rate / 5, rate, 5000.0) << tone(20.0, rate / 3, rate, 5000.0);
    QTest::addRow("no silence at all") << Samples() << Samples();
}

void TestTools::trimKeepsTheWordAndDropsTheSilence()
{
    QFETCH(Samples, before);
    QFETCH(Samples, after);
    constexpr int rate = 22050;
    const Samples word = tone(12000.0, rate / 10, rate);
    const Samples trimmed = trimSilence(joined({before, word, after}), rate);

    // The whole word and at most the margins of 10 and 25 ms around it.
    QVERIFY(trimmed.size() >= word.size());
    QVERIFY(trimmed.size() <= word.size() + static_cast<std::size_t>(rate * 35 / 1000) + 2);
    QCOMPARE(peakDb(trimmed), peakDb(word));
    QVERIFY(std::abs(trimmed.front()) <= 20);
    QVERIFY(std::abs(trimmed.back()) <= 20);
}

void TestTools::trimOfSilenceIsEmpty()
{
    QVERIFY(trimSilence(Samples(5000, 0), 22050).empty());
    QVERIFY(trimSilence(Samples(), 22050).empty());
}

void TestTools::loudnessIsMeasured_data()
{
    QTest::addColumn<Samples>("clip");
    QTest::addColumn<double>("expectedLufs");
    QTest::addColumn<double>("expectedTruePeakDb");
    constexpr int rate = 48000;
    // A 997 Hz sine reads 3.01 dB below its peak in one channel.
    QTest::addRow("a tone of -10 dBFS") << tone(32768.0 * std::pow(10.0, -0.5), rate * 3 / 10, rate, 997.0) << -13.01 << -10.0;
    QTest::addRow("a short word is measured whole") << tone(32768.0 * 0.1, rate / 7, rate, 997.0) << -23.01 << -20.0;
    // At a quarter of the rate, shifted by 45 degrees, every sample lies
    // 3 dB under the wave's true peak.
    Samples between;
    for (int i = 0; i < rate / 3; ++i)
        between.push_back(static_cast<std::int16_t>(std::lround(16000.0 * std::sin(std::numbers::pi * (i / 2.0 + 0.25)))));
    QTest::addRow("a peak between samples") << between << std::nan("") << 20.0 * std::log10(16000.0 / 32768.0);
}

void TestTools::loudnessIsMeasured()
{
    QFETCH(Samples, clip);
    QFETCH(double, expectedLufs);
    QFETCH(double, expectedTruePeakDb);
    const Loudness measured = measureLoudness(clip, 48000);
    if (!std::isnan(expectedLufs))
        QVERIFY2(std::abs(measured.integratedLufs - expectedLufs) < 0.1, qPrintable(QString::number(measured.integratedLufs)));
    QVERIFY2(std::abs(measured.truePeakDb - expectedTruePeakDb) < 0.2, qPrintable(QString::number(measured.truePeakDb)));
    QVERIFY(std::isinf(measureLoudness(Samples(4000, 0), 48000).integratedLufs));
}

void TestTools::packLoudnessIsEvened_data()
{
    QTest::addColumn<QList<Samples>>("pack");
    QTest::addColumn<double>("expectedLufs"); // of every clip that is not silent
    constexpr int rate = 22050;
    QTest::addRow("quiet and loud words meet at the target")
        << QList<Samples>{tone(300.0, 4000), tone(30000.0, 5000), tone(3000.0, 3000, rate, 2000.0)} << -20.0;
    // The same RMS sounds louder at 3 kHz than at 100 Hz; loudness, not
    // level, is evened.
    QTest::addRow("a low and a high word of equal level")
        << QList<Samples>{tone(8000.0, 6000, rate, 100.0), tone(8000.0, 6000, rate, 3000.0)} << -20.0;
    // Raising the spiky word to -20 LUFS would push its click past the
    // ceiling, so the whole pack stays as loud as that word can be.
    Samples spiky = tone(200.0, 6000);
    spiky[3000] = 30000;
    const Loudness spikyLoudness = measureLoudness(spiky, rate);
    const double spikyTarget = spikyLoudness.integratedLufs - 1.05 - std::max(spikyLoudness.truePeakDb, peakDb(spiky));
    QTest::addRow("a spiky word sets the pack's level")
        << QList<Samples>{tone(3000.0, 4000), spiky, tone(20000.0, 3000)} << spikyTarget;
    QTest::addRow("a silent clip stays silent") << QList<Samples>{Samples(3000, 0), tone(1000.0, 3000)} << -20.0;
}

void TestTools::packLoudnessIsEvened()
{
    QFETCH(QList<Samples>, pack);
    QFETCH(double, expectedLufs);
    constexpr int rate = 22050;
    std::vector<Samples> clips(pack.begin(), pack.end());
    evenPackLoudness(clips, rate);
    QCOMPARE(clips.size(), static_cast<std::size_t>(pack.size()));
    for (std::size_t i = 0; i < clips.size(); ++i) {
        QCOMPARE(clips[i].size(), pack[static_cast<qsizetype>(i)].size());
        const Loudness measured = measureLoudness(clips[i], rate);
        if (peakDb(pack[static_cast<qsizetype>(i)]) == -std::numeric_limits<double>::infinity()) {
            QCOMPARE(clips[i], pack[static_cast<qsizetype>(i)]);
            continue;
        }
        QVERIFY2(std::abs(measured.integratedLufs - expectedLufs) < 0.1,
            qPrintable(QStringLiteral("clip %1: %2 LUFS").arg(i).arg(measured.integratedLufs)));
        QVERIFY2(measured.truePeakDb <= -1.0, qPrintable(QStringLiteral("clip %1: %2 dBTP").arg(i).arg(measured.truePeakDb)));
        QVERIFY2(peakDb(clips[i]) <= -1.0, qPrintable(QStringLiteral("clip %1: %2 dBFS").arg(i).arg(peakDb(clips[i]))));
    }
}

void TestTools::writtenWavIsReadByTheClock()
{
    WorkDir work;
    const Samples clip = tone(8000.0, 2205);
    const QByteArray wav = pcm16Wav(clip, 22050, 1);
    QCOMPARE(wav.size(), 44 + 2 * 2205);
    QCOMPARE(monoSamples(wav), clip);
    work.writeFile(QStringLiteral("word.wav"), wav);
    QVERIFY(isDecodableWav(work.filePath(QStringLiteral("word.wav"))));
}

void TestTools::madePackIsComplete_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QString>("engine"); // empty for the language's default
    QTest::addColumn<QString>("voice");  // empty for the engine's default
    QTest::addRow("Japanese order, default voice") << ReadingOrder::Japanese << "" << "";
    QTest::addRow("English order, most natural engine") << ReadingOrder::English << "" << "";
    QTest::addRow("English order, Festival") << ReadingOrder::English << "festival" << "";
    QTest::addRow("English order, Flite's other voice") << ReadingOrder::English << "flite" << "cmu_us_kal";
    QTest::addRow("English order, espeak-ng") << ReadingOrder::English << "espeak" << "";
    QTest::addRow("Korean voice in the Japanese order") << ReadingOrder::Japanese << "" << "ko";
    QTest::addRow("American voice with a variant") << ReadingOrder::English << "" << "en-us+f3";
    QTest::addRow("Mandarin pinyin voice") << ReadingOrder::English << "" << "cmn-latn-pinyin";
}

void TestTools::madePackIsComplete()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QString, engine);
    QFETCH(QString, voice);
    if (!engine.isEmpty() && !installedEngines().contains(*parseEngine(engine)))
        QSKIP(qPrintable(engine + QStringLiteral(" is not installed")));
    WorkDir work;
    QStringList arguments{QStringLiteral("make"), QStringLiteral("--order"), orderArgument(order)};
    if (!engine.isEmpty())
        arguments << QStringLiteral("--engine") << engine;
    if (!voice.isEmpty())
        arguments << QStringLiteral("--voice") << voice;
    const ToolRun made = runTool(arguments << QStringLiteral("pack/voice"));
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));

    // Without --engine and --voice a pack is made with the most natural
    // engine there is for its language.
    const std::optional<Engine> expected = !engine.isEmpty() ? parseEngine(engine)
        : voice.isEmpty()                                    ? chooseEngine(order == ReadingOrder::English ? "en" : "ja", std::nullopt, installedEngines()).engine
                                                             : Engine::Espeak;
    QVERIFY(expected);
    QVERIFY2(made.out.last().contains(QStringLiteral(" made with %1 ").arg(tableText(engineInfo(*expected).name))),
        qPrintable(made.out.last()));

    const QStringList names = requiredFileNames(order);
    int progressLines = 0;
    for (const QString& line : made.out)
        progressLines += line.startsWith(QLatin1Char('[')) ? 1 : 0;
    QCOMPARE(progressLines, names.size());
    QCOMPARE(QDir(QStringLiteral("pack/voice")).entryList(QDir::Files | QDir::Hidden).size(), names.size());

    double quietest = 0.0;
    double loudest = -100.0;
    for (const QString& name : names) {
        const QByteArray wav = work.readFile(QStringLiteral("pack/voice/") + name);
        const Samples samples = monoSamples(wav);
        const int rate = static_cast<int>(qFromLittleEndian<quint32>(wav.constData() + 24));
        QVERIFY2(samples.size() > static_cast<std::size_t>(rate) / 10, qPrintable(name)); // a tenth of a second at least
        QVERIFY2(samples.size() < static_cast<std::size_t>(rate) * 2, qPrintable(name));
        // Faded in and out: the joins do not click.
        QVERIFY2(std::abs(samples.front()) < 200 && std::abs(samples.back()) < 200, qPrintable(name));
        const Loudness loudness = measureLoudness(samples, rate);
        QVERIFY2(loudness.truePeakDb <= -1.0 && peakDb(samples) <= -1.0, qPrintable(name));
        quietest = std::min(quietest, loudness.integratedLufs);
        loudest = std::max(loudest, loudness.integratedLufs);
    }
    QVERIFY2(loudest - quietest <= 1.0, qPrintable(QStringLiteral("%1 to %2 LUFS").arg(quietest).arg(loudest)));
    QVERIFY2(loudest <= -19.9, qPrintable(QString::number(loudest)));

    const ToolRun checked = runTool({QStringLiteral("check"), QStringLiteral("--order"), orderArgument(order),
        QStringLiteral("pack/voice")});
    QCOMPARE(checked.out, QStringList{QStringLiteral("720 of 720 times can be spoken")});
    QCOMPARE(checked.exitCode, 0);
}

void TestTools::checkReportsEachProblem_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("renamed"); // pairs: name, name in the folder
    QTest::addColumn<QStringList>("broken");  // replaced by bytes that are no WAV
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("exitCode");

    const QStringList none;
    QTest::addRow("complete Japanese pack")
        << ReadingOrder::Japanese << none << none << none
        << QStringList{"720 of 720 times can be spoken"} << 0;
    // The counter alone follows every round ten: 12 hours x 5 minutes.
    QTest::addRow("Japanese pack without the counter alone")
        << ReadingOrder::Japanese << QStringList{"00m.wav"} << none << none
        << QStringList{"missing: 00m.wav", "660 of 720 times can be spoken"} << 1;
    QTest::addRow("a case-only match still speaks")
        << ReadingOrder::Japanese << none << QStringList{"05h.wav", "05H.WAV"} << none
        << QStringList{"case: 05h.wav as 05H.WAV", "720 of 720 times can be spoken"} << 0;
    QTest::addRow("a broken full-hour word silences twelve times")
        << ReadingOrder::English << none << none << QStringList{"oclock.wav"}
        << QStringList{"unplayable: oclock.wav", "708 of 720 times can be spoken"} << 1;
    // 15 is lost in every hour (12), 20 to 29 too (120); "0.WAV" is found.
    QTest::addRow("English pack with one of each problem")
        << ReadingOrder::English << QStringList{"15m.wav"} << QStringList{"0.wav", "0.WAV"} << QStringList{"20.wav"}
        << QStringList{"case: 0.wav as 0.WAV", "missing: 15m.wav", "unplayable: 20.wav",
               "588 of 720 times can be spoken"}
        << 1;
    QTest::addRow("a wrongly cased file that is also broken")
        << ReadingOrder::Japanese << none << QStringList{"10.wav", "10.Wav"} << QStringList{"10.Wav"}
        << QStringList{"case: 10.wav as 10.Wav", "unplayable: 10.wav", "600 of 720 times can be spoken"} << 1;

    QStringList allMissing;
    for (const QString& name : requiredFileNames(ReadingOrder::Japanese))
        allMissing << QStringLiteral("missing: ") + name;
    QTest::addRow("empty folder")
        << ReadingOrder::Japanese << requiredFileNames(ReadingOrder::Japanese) << none << none
        << (allMissing << "0 of 720 times can be spoken") << 1;
}

void TestTools::checkReportsEachProblem()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, renamed);
    QFETCH(QStringList, broken);
    QFETCH(QStringList, expected);
    QFETCH(int, exitCode);

    WorkDir work;
    writeTonePack(work, QStringLiteral("voice"), order);
    QDir dir(QStringLiteral("voice"));
    for (const QString& name : removed)
        QVERIFY(dir.remove(name));
    for (qsizetype i = 0; i + 1 < renamed.size(); i += 2)
        QVERIFY(dir.rename(renamed[i], renamed[i + 1]));
    for (const QString& name : broken)
        work.writeFile(QStringLiteral("voice/") + name, QByteArray("RIFF\x10\0\0\0WAVEjunk data", 20));

    const ToolRun run = runTool({QStringLiteral("check"), QStringLiteral("--order"), orderArgument(order),
        QStringLiteral("voice")});
    QCOMPARE(run.out, expected);
    QCOMPARE(run.exitCode, exitCode);
}

void TestTools::sayPrintsTheFilesOfATime_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("quarter past eight, Japanese") << ReadingOrder::Japanese << "08:15" << QStringList{"08h.wav", "10.wav", "05m.wav"};
    QTest::addRow("quarter past eight, English") << ReadingOrder::English << "08:15" << QStringList{"08h.wav", "15m.wav"};
    QTest::addRow("five past eight, English") << ReadingOrder::English << "8:05" << QStringList{"08h.wav", "0.wav", "05m.wav"};
    QTest::addRow("midnight, English") << ReadingOrder::English << "00:00" << QStringList{"12h.wav", "oclock.wav"};
    QTest::addRow("noon, Japanese") << ReadingOrder::Japanese << "12:00" << QStringList{"12h.wav"};
    QTest::addRow("afternoon hour on the 12-hour dial") << ReadingOrder::English << "13:07" << QStringList{"01h.wav", "0.wav", "07m.wav"};
    QTest::addRow("half past eight in the evening, Japanese") << ReadingOrder::Japanese << "20:30" << QStringList{"08h.wav", "30.wav", "00m.wav"};
    QTest::addRow("ten past eleven at night, English") << ReadingOrder::English << "23:10" << QStringList{"11h.wav", "10.wav"};
    QTest::addRow("last minute of the day, English") << ReadingOrder::English << "23:59" << QStringList{"11h.wav", "50.wav", "09m.wav"};
}

void TestTools::sayPrintsTheFilesOfATime()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QString, time);
    QFETCH(QStringList, expected);
    WorkDir work;
    writeTonePack(work, QStringLiteral("voice"), order);
    const ToolRun run = runTool({QStringLiteral("say"), QStringLiteral("--order"), orderArgument(order),
        QStringLiteral("voice"), time});
    QCOMPARE(run.out, expected);
    // The sound system may talk on stderr too; only the tool's own lines count.
    static const QRegularExpression toolLine(QStringLiteral("^(missing|unplayable|zepatone-voice):"),
        QRegularExpression::MultilineOption);
    QVERIFY2(!toolLine.match(run.err).hasMatch(), qPrintable(run.err));
    QCOMPARE(run.exitCode, 0);
}

void TestTools::sayReportsAFileThatStaysSilent()
{
    WorkDir work;
    writeTonePack(work, QStringLiteral("voice"), ReadingOrder::English);
    QVERIFY(QFile::remove(QStringLiteral("voice/15m.wav")));
    work.writeFile(QStringLiteral("voice/08h.wav"), "not a wav");
    const ToolRun run = runTool({QStringLiteral("say"), QStringLiteral("--order"), QStringLiteral("english"),
        QStringLiteral("voice"), QStringLiteral("20:15")});
    QCOMPARE(run.out, (QStringList{"08h.wav", "15m.wav"}));
    QVERIFY2(run.err.contains(QLatin1String("unplayable: 08h.wav")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("missing: 15m.wav")), qPrintable(run.err));
    QCOMPARE(run.exitCode, 1);
}

void TestTools::badArgumentsFail_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::addRow("no command") << QStringList{} << "no command given";
    QTest::addRow("unknown command") << QStringList{"speak", "--order", "english", "voice"} << "unknown command 'speak'";
    QTest::addRow("unknown option") << QStringList{"check", "--order", "english", "--loud", "voice"} << "loud";
    QTest::addRow("no order") << QStringList{"check", "voice"} << "--order";
    QTest::addRow("wrong order") << QStringList{"check", "--order", "korean", "voice"} << "unknown reading order 'korean'";
    QTest::addRow("check without a folder") << QStringList{"check", "--order", "english"} << "check takes one FOLDER";
    QTest::addRow("check of a missing folder") << QStringList{"check", "--order", "english", "nowhere"} << "no such folder: nowhere";
    QTest::addRow("say without a time") << QStringList{"say", "--order", "english", "voice"} << "say takes FOLDER and HH:MM";
    QTest::addRow("say of a missing folder") << QStringList{"say", "--order", "english", "nowhere", "08:15"} << "no such folder: nowhere";
    QTest::addRow("hour past the day") << QStringList{"say", "--order", "english", "voice", "24:00"} << "bad time '24:00'";
    QTest::addRow("minute past the hour") << QStringList{"say", "--order", "english", "voice", "08:60"} << "bad time '08:60'";
    QTest::addRow("time with seconds") << QStringList{"say", "--order", "english", "voice", "08:15:00"} << "bad time";
    QTest::addRow("voice outside make") << QStringList{"check", "--order", "english", "--voice", "en", "voice"} << "--voice belongs to make";
    QTest::addRow("unknown voice") << QStringList{"make", "--order", "english", "--voice", "xx-nonesuch", "out"} << "unknown voice 'xx-nonesuch'";
    QTest::addRow("voice without words for the order") << QStringList{"make", "--order", "english", "--voice", "ja", "out"} << "no words for voice 'ja'";
    QTest::addRow("folder that is a file") << QStringList{"make", "--order", "english", "voice/10.wav"} << "cannot make the folder";
}

void TestTools::badArgumentsFail()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    WorkDir work;
    writeTonePack(work, QStringLiteral("voice"), ReadingOrder::English);
    const ToolRun run = runTool(arguments);
    QVERIFY(run.exitCode > 0);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("out")));
}

void TestTools::helpNamesTheCommands()
{
    const ToolRun run = runTool({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    const QString text = run.out.join(QLatin1Char('\n'));
    for (const char* command : {"make", "check", "say", "--order", "--voice"})
        QVERIFY2(text.contains(QLatin1String(command)), command);
}

void TestTools::engineIsChosen_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("requested"); // empty for the default
    QTest::addColumn<QList<Engine>>("installed");
    QTest::addColumn<QString>("expected"); // engine name, or part of the error
    const QList<Engine> all{Engine::Festival, Engine::Flite, Engine::Espeak};
    const QList<Engine> noFestival{Engine::Flite, Engine::Espeak};
    const QList<Engine> espeakOnly{Engine::Espeak};

    QTest::addRow("English with everything: Festival") << "en" << "" << all << "festival";
    QTest::addRow("English without Festival: Flite") << "en" << "" << noFestival << "flite";
    QTest::addRow("English with espeak-ng alone") << "en" << "" << espeakOnly << "espeak";
    QTest::addRow("regional English counts as English") << "en-us" << "" << all << "festival";
    QTest::addRow("only Festival and espeak-ng") << "en" << "" << QList<Engine>{Engine::Espeak, Engine::Festival} << "festival";
    QTest::addRow("German with everything: espeak-ng") << "de" << "" << all << "espeak";
    QTest::addRow("Japanese with everything: espeak-ng") << "ja" << "" << all << "espeak";
    QTest::addRow("a language that starts like English") << "enx" << "" << all << "espeak";
    QTest::addRow("Japanese with no espeak-ng") << "ja" << "" << QList<Engine>{Engine::Festival, Engine::Flite}
                                               << "no installed engine speaks ja";
    QTest::addRow("English with nothing at all") << "en" << "" << QList<Engine>{} << "no installed engine speaks en";
    QTest::addRow("Flite asked for by name") << "en" << "flite" << all << "flite";
    QTest::addRow("espeak-ng asked for by name for English") << "en" << "espeak" << all << "espeak";
    QTest::addRow("Festival asked for but missing") << "en" << "festival" << noFestival
                                                   << "the festival engine is not installed here (Debian packages: festival festvox-us-slt-hts)";
    QTest::addRow("Flite asked for but missing") << "en" << "flite" << espeakOnly << "flite1-dev";
    QTest::addRow("Festival asked for German") << "de" << "festival" << all << "speaks only English, not de";
}

void TestTools::engineIsChosen()
{
    QFETCH(QString, language);
    QFETCH(QString, requested);
    QFETCH(QList<Engine>, installed);
    QFETCH(QString, expected);
    const EngineChoice choice = chooseEngine(language.toStdString(),
        requested.isEmpty() ? std::nullopt : parseEngine(requested), installed);
    if (choice.engine) {
        QVERIFY(choice.error.isEmpty());
        QCOMPARE(tableText(engineInfo(*choice.engine).name), expected);
    } else {
        QVERIFY2(choice.error.contains(expected), qPrintable(choice.error));
    }
}

void TestTools::makeReplacesALinkInsteadOfWritingThroughIt()
{
    WorkDir work;
    work.writeFile(QStringLiteral("outside.wav"), "the user's own file");
    work.makeFolder(QStringLiteral("voice"));
    QVERIFY(QFile::link(QStringLiteral("../outside.wav"), QStringLiteral("voice/08h.wav")));
    QVERIFY(QFile::link(QStringLiteral("../nowhere/new.wav"), QStringLiteral("voice/15m.wav")));

    const ToolRun made = runTool({QStringLiteral("make"), QStringLiteral("--order"), QStringLiteral("english"),
        QStringLiteral("--engine"), QStringLiteral("espeak"), QStringLiteral("voice")});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));

    QCOMPARE(work.readFile(QStringLiteral("outside.wav")), QByteArray("the user's own file"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("nowhere")));
    for (const QString& name : {QStringLiteral("voice/08h.wav"), QStringLiteral("voice/15m.wav")}) {
        QVERIFY2(!QFileInfo(name).isSymLink(), qPrintable(name));
        QVERIFY2(isDecodableWav(name), qPrintable(name));
    }
    // Only the clips: no temporary file is left behind.
    QCOMPARE(QDir(QStringLiteral("voice")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
        requiredFileNames(ReadingOrder::English).size());
}

void TestTools::commandLineAnswers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // the first line of standard output starts so
    QTest::addColumn<QString>("err"); // standard error holds this

    const QString voice = QStringLiteral(ZEPA_VOICE_TOOL);
    const QString start = QStringLiteral(ZEPA_START);
    const QString version = QStringLiteral(ZEPA_VERSION);
    QTest::addRow("voice tool --help") << voice << QStringList{"--help"} << 0 << "Makes, checks and tries" << "";
    QTest::addRow("voice tool -h") << voice << QStringList{"-h"} << 0 << "Makes, checks and tries" << "";
    QTest::addRow("voice tool --version") << voice << QStringList{"--version"} << 0 << "zepatone-voice " + version << "";
    QTest::addRow("voice tool, unknown option") << voice << QStringList{"--loud"} << 2 << "" << "Usage: zepatone-voice ";
    QTest::addRow("voice tool, unknown engine") << voice << QStringList{"make", "--order", "english", "--engine", "sam", "out"} << 2
                                                << "" << "unknown engine 'sam'";
    QTest::addRow("voice tool, engine outside make") << voice << QStringList{"check", "--order", "english", "--engine", "flite", "out"}
                                                     << 2 << "" << "--engine belongs to make";
    QTest::addRow("voice tool, language without words") << voice << QStringList{"make", "--order", "english", "--language", "tlh", "out"}
                                                         << 1 << "" << "no words for language 'tlh'";
    QTest::addRow("voice tool, English-only engine for German")
        << voice << QStringList{"make", "--order", "english", "--language", "de", "--engine", "flite", "out"} << 1 << ""
        << "speaks only English";
    QTest::addRow("voice tool, unknown Flite voice")
        << voice << QStringList{"make", "--order", "english", "--engine", "flite", "--voice", "awb", "out"} << 1 << ""
        << "unknown Flite voice 'awb'";
    QTest::addRow("starter --help") << start << QStringList{"--help"} << 0 << "Usage: zepatone-start" << "";
    QTest::addRow("starter -h before a folder") << start << QStringList{"-h", "somewhere"} << 0 << "Usage: zepatone-start" << "";
    QTest::addRow("starter --version") << start << QStringList{"--version"} << 0 << "zepatone-start " + version << "";
    QTest::addRow("starter, unknown option") << start << QStringList{"--bogus"} << 2 << ""
                                             << "unknown option '--bogus'\nUsage: zepatone-start";
    QTest::addRow("starter, unknown option after a folder") << start << QStringList{"somewhere", "-x"} << 2 << ""
                                                            << "unknown option '-x'";
    QTest::addRow("starter, two folders") << start << QStringList{"one", "two"} << 2 << "" << "too many arguments";
}

void TestTools::commandLineAnswers()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    WorkDir work;
    const ToolRun run = runProgram(program, arguments, startEnvironment(work));
    QCOMPARE(run.exitCode, exitCode);
    if (out.isEmpty())
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out.join(QLatin1Char('\n'))));
    else
        QVERIFY2(!run.out.isEmpty() && run.out.first().startsWith(out), qPrintable(run.out.join(QLatin1Char('\n'))));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // Answered before anything on disk was touched, and the clock not started.
    for (const char* made : {"data", "home", "somewhere", "one", "out", "clock.note"})
        QVERIFY2(!QFileInfo::exists(QLatin1String(made)), made);
}

void TestTools::firstRunMakesEveryLanguage()
{
    WorkDir work;
    const ToolRun run = runStart(work, {QStringLiteral("clock folder")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    QByteArray settings = "*TimeInterval\r\n15min\r\n";
    QStringList lines;
    for (const LanguageSlot* slot : languageSlots()) {
        const QString name = tableText(slot->builtInName);
        QVERIFY2(isCompletePack(QStringLiteral("clock folder/") + name, slot->order), qPrintable(name));
        settings += "*" + QByteArray(slot->shortName.data(), static_cast<qsizetype>(slot->shortName.size())) + "oN\r\n"
            + name.toLatin1() + "\r\n";
        lines << name;
    }
    settings += "*Language\r\nEnglish\r\n*AlrmoN\r\noFF\r\n*AlmTim\r\n08:00\r\n";
    QCOMPARE(work.readFile(QStringLiteral("clock folder/zepa01.ini")), settings);
    QCOMPARE(QDir(QStringLiteral("clock folder")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        languageSlots().size() + 1);

    // One line per pack, English first, and English with the most natural engine.
    QCOMPARE(run.out.size(), lines.size());
    lines.move(lines.indexOf(QStringLiteral("English")), 0);
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(run.out[i].startsWith(lines[i] + QStringLiteral(": ")), qPrintable(run.out[i]));
    const Engine best = *chooseEngine("en", std::nullopt, installedEngines()).engine;
    QVERIFY2(run.out[0].contains(QStringLiteral(" made with %1 ").arg(tableText(engineInfo(best).name))), qPrintable(run.out[0]));

    // The clock is started in the folder, with no argument.
    QCOMPARE(work.readFile(QStringLiteral("clock.note")), QFileInfo(QStringLiteral("clock folder")).canonicalFilePath().toUtf8() + "\n\n");
}

void TestTools::firstRunLeavesWhatIsThere()
{
    WorkDir work;
    const QByteArray settings = "*TimeInterval\r\nNothing\r\n*Language\r\nGerman\r\n";
    work.writeFile(QStringLiteral("folder/zepa01.ini"), settings);
    work.writeFile(QStringLiteral("folder/English/08h.wav"), toneWav(440.0, 40));
    work.writeFile(QStringLiteral("folder/Korean"), "a file, not a folder");
    QVERIFY(QFile::link(QStringLiteral("nowhere"), QStringLiteral("folder/German")));

    const ToolRun run = runStart(work, {QStringLiteral("--speak"), QStringLiteral("folder")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    QCOMPARE(work.readFile(QStringLiteral("folder/zepa01.ini")), settings);
    QCOMPARE(QDir(QStringLiteral("folder/English")).entryList(QDir::Files | QDir::Hidden), QStringList{"08h.wav"});
    QCOMPARE(work.readFile(QStringLiteral("folder/English/08h.wav")), toneWav(440.0, 40));
    QCOMPARE(work.readFile(QStringLiteral("folder/Korean")), QByteArray("a file, not a folder"));
    QVERIFY(QFileInfo(QStringLiteral("folder/German")).isSymLink());
    QVERIFY(!QFileInfo::exists(QStringLiteral("folder/nowhere")));

    QStringList made;
    for (const QString& line : run.out)
        made << line.section(QLatin1Char(':'), 0, 0);
    QCOMPARE(made, (QStringList{"Japanese", "Chinese", "French", "Spanish", "Italian"}));
    for (const QString& name : made)
        QVERIFY2(isCompletePack(QStringLiteral("folder/") + name, name == QLatin1String("Japanese") ? ReadingOrder::Japanese : ReadingOrder::English),
            qPrintable(name));

    // --speak reaches the clock, started in the folder.
    QCOMPARE(work.readFile(QStringLiteral("clock.note")), QFileInfo(QStringLiteral("folder")).canonicalFilePath().toUtf8() + "\n--speak\n");
}

void TestTools::failingFestivalGivesWayToTheNextEngine_data()
{
    QTest::addColumn<bool>("firstRun"); // else the voice tool's make
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("fallsBack");
    QTest::addRow("the first run") << true << QStringList{"clock folder"} << 0 << true;
    QTest::addRow("make choosing the engine") << false << QStringList{"make", "--order", "english", "English"} << 0 << true;
    QTest::addRow("make with Festival asked for by name")
        << false << QStringList{"make", "--order", "english", "--engine", "festival", "English"} << 1 << false;
}

void TestTools::failingFestivalGivesWayToTheNextEngine()
{
    QFETCH(bool, firstRun);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(bool, fallsBack);
    QList<Engine> installed = installedEngines();
    if (!installed.contains(Engine::Festival))
        QSKIP("Festival and its voice are not installed, so no Festival is tried");
    installed.removeAll(Engine::Festival);
    const Engine next = *chooseEngine("en", std::nullopt, installed).engine;
    const QString nextName = tableText(engineInfo(next).name);

    WorkDir work;
    const QProcessEnvironment environment = withFailingFestival(work, startEnvironment(work));
    const ToolRun run = runProgram(firstRun ? QStringLiteral(ZEPA_START) : QStringLiteral(ZEPA_VOICE_TOOL), arguments, environment);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    // Festival's own reason, and what took its place.
    QVERIFY2(run.err.contains(QStringLiteral("Festival failed: text2wave: no voice today")), qPrintable(run.err));
    const QString folder = firstRun ? QStringLiteral("clock folder/English") : QStringLiteral("English");
    if (!fallsBack) {
        QVERIFY2(!run.err.contains(QStringLiteral("instead")), qPrintable(run.err));
        QVERIFY(!isCompletePack(folder, ReadingOrder::English));
        return;
    }
    QVERIFY2(run.err.contains(QStringLiteral("; making the pack with %1 instead").arg(nextName)), qPrintable(run.err));
    QVERIFY(isCompletePack(folder, ReadingOrder::English));
    const QString summary = firstRun ? run.out.first() : run.out.last();
    QVERIFY2(summary.startsWith(QStringLiteral("English: ")) && summary.contains(QStringLiteral(" made with %1 ").arg(nextName)),
        qPrintable(summary));
    if (firstRun)
        QVERIFY2(!run.err.contains(QStringLiteral(".English.partial")), qPrintable(run.err));
}

void TestTools::fullDiskIsToldAndTheRunFails()
{
    WorkDir work;
    const QString folder = work.filePath(QStringLiteral("disk"));
    SmallDisk disk(folder, "64k");
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));

    const ToolRun full = runStart(work, {folder});
    QCOMPARE(full.exitCode, 1);
    QVERIFY2(full.err.contains(QRegularExpression(
                 QStringLiteral("^zepatone-start: could not make the English voice pack: cannot write English/\\S+\\.wav: "
                                "No space left on device$"),
                 QRegularExpression::MultilineOption)),
        qPrintable(full.err));
    QVERIFY2(!full.err.contains(QStringLiteral("Unknown error")), qPrintable(full.err));
    // Nothing half made is left; the packs that fitted are whole.
    QStringList made;
    for (const QString& entry : entriesOf(folder)) {
        QVERIFY2(!entry.startsWith(QLatin1Char('.')), qPrintable(entry));
        if (entry == QLatin1String("zepa01.ini"))
            continue;
        made << entry;
        QVERIFY2(isCompletePack(folder + QLatin1Char('/') + entry, entry == QLatin1String("Japanese") || entry == QLatin1String("Korean")
                ? ReadingOrder::Japanese : ReadingOrder::English), qPrintable(entry));
    }
    QCOMPARE(full.err.count(QStringLiteral("could not make the")), languageSlots().size() - made.size());
    // The clock still starts, with what there is.
    QCOMPARE(work.readFile(QStringLiteral("clock.note")), QFileInfo(folder).canonicalFilePath().toUtf8() + "\n\n");

    // With room again, a later run makes the rest and says how to put them in
    // use, as the settings of before name only what they named. A folder
    // name that reads like a key puts no slot in use.
    QVERIFY(disk.grow("64m"));
    const QByteArray settings = "*GermoN\r\nGerman\r\n*Us01oN\r\n*EngloN\r\n*Language\r\nGerman\r\n";
    work.writeFile(QStringLiteral("disk/zepa01.ini"), settings);
    QVERIFY(QDir(folder + QStringLiteral("/German")).removeRecursively());
    const ToolRun later = runStart(work, {folder});
    QVERIFY2(later.exitCode == 0, qPrintable(later.err));
    QStringList told;
    for (const QString& line : later.err.split(QLatin1Char('\n'))) {
        static const QRegularExpression hint(QStringLiteral("^zepatone-start: to hear (\\w+), put it in use in the clock's File > Language Set$"));
        if (const QRegularExpressionMatch match = hint.match(line); match.hasMatch())
            told << match.captured(1);
    }
    QStringList expected;
    for (const LanguageSlot* slot : languageSlots()) {
        const QString name = tableText(slot->builtInName);
        QVERIFY2(isCompletePack(folder + QLatin1Char('/') + name, slot->order), qPrintable(name));
        if (!made.contains(name) && name != QLatin1String("German"))
            expected << name;
    }
    told.sort();
    expected.sort();
    QCOMPARE(told, expected);
    QCOMPARE(work.readFile(QStringLiteral("disk/zepa01.ini")), settings);
}

void TestTools::interruptedFirstRunLeavesNothingBehind_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGINT") << SIGINT;
    QTest::addRow("SIGTERM") << SIGTERM;
}

void TestTools::interruptedFirstRunLeavesNothingBehind()
{
    QFETCH(int, signal);
    WorkDir work;
    work.makeFolder(QStringLiteral("tmp"));
    QProcessEnvironment environment = startEnvironment(work);
    environment.insert(QStringLiteral("TMPDIR"), work.filePath(QStringLiteral("tmp")));
    QProcess start;
    start.setProcessEnvironment(environment);
    start.start(QStringLiteral(ZEPA_START), {QStringLiteral("folder")});
    QVERIFY(start.waitForStarted());

    // Stopped while the packs are being made.
    const auto halfMade = [] {
        for (const QString& entry : entriesOf(QStringLiteral("folder")))
            if (entry.endsWith(QLatin1String(".partial")) && !entriesOf(QStringLiteral("folder/") + entry).isEmpty())
                return true;
        return false;
    };
    for (int i = 0; i < 2000 && !halfMade(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVERIFY2(halfMade(), "no pack was being made");
    QCOMPARE(::kill(static_cast<pid_t>(start.processId()), signal), 0);
    QVERIFY(start.waitForFinished(30000));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.exitCode(), 128 + signal);

    // Only whole packs, no temporary folder or file, nothing still running,
    // and no clock.
    for (const QString& entry : entriesOf(QStringLiteral("folder"))) {
        QVERIFY2(!entry.startsWith(QLatin1Char('.')), qPrintable(entry));
        const LanguageSlot* slot = *std::find_if(languageSlots().begin(), languageSlots().end(),
            [&entry](const LanguageSlot* s) { return tableText(s->builtInName) == entry; });
        QVERIFY2(isCompletePack(QStringLiteral("folder/") + entry, slot->order), qPrintable(entry));
    }
    QCOMPARE(entriesOf(QStringLiteral("tmp")), QStringList{});
    QStringList running = processesNaming(work.path());
    for (int i = 0; i < 100 && !running.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        running = processesNaming(work.path());
    }
    QVERIFY2(running.isEmpty(), qPrintable(running.join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("clock.note")));
}

QTEST_GUILESS_MAIN(TestTools)
#include "test_tools.moc"
