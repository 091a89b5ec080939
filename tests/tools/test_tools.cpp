/*
 * Exercises the voice tool and the first-run script from two sides. Some tests call the linked
 * functions directly, on word tables, trimming, loudness, levelling and engine choice; the others
 * run the built programs as child processes and judge exit code, output lines and the files on
 * disk. A test that touches the disk first makes a WorkDir, whose folder is also the current one,
 * so a relative name such as voice/08h.wav means the same file to the test and to the child. Rows
 * come from the slot with the same name plus _data. Tests that need an engine or a right the
 * machine lacks skip instead of failing.
 */
#include "core/RestoredChoices.h"
#include "core/SpokenTime.h"
#include "core/WavDecoder.h"
#include "speech/WavWriter.h"
#include "tests/support/TestWav.h"
#include "tests/tools/SpeakerPhrases.h"
#include "tests/support/WorkDir.h"
#include "core/TableText.h"
#include "tools/EspeakVoice.h"
#include "tools/Engines.h"
#include "tools/SpeechEngine.h"
#include "tools/PackCheck.h"
#include "tools/VoiceAudio.h"
#include "tools/WordTables.h"

#include <QDir>
#include <QMap>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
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

// What a finished child process left: its exit code, its standard output cut into lines, and its
// standard error as one text. A run that timed out, crashed or never started keeps exitCode at -1
// and an empty out, so it can pass neither for success nor for an expected failure of 1 or 2.
struct ToolRun {
    int exitCode = -1;
    // Blank lines are dropped when this is filled, so the index of a line counts non-empty lines.
    // A test that must see an empty line has to look at something else, such as the clock's note
    // file.
    QStringList out;
    QString err;
};

// Runs a program to its end and collects what it said. The child gets the given environment, by
// default the test's own, and inherits the current folder, which is how relative folder arguments
// reach the WorkDir. Nothing is passed to its standard input.
ToolRun runProgram(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun run;
    // The wait gives up after 60 seconds, and it also returns false when the program could not be
    // started. A child ended by a signal does finish, but not with NormalExit, so it takes this
    // branch too and its exit code is never read.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        run.err = QStringLiteral("the tool did not finish");
        return run;
    }
    run.exitCode = process.exitCode();
    // Output ends with a newline, which would leave an empty last part; SkipEmptyParts removes it,
    // so out.last() is the last line printed and out.size() the number of lines that hold text.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The tool's path is a string literal fixed when the test is built, so this runs the tool of the
// same build and never one found on the PATH.
ToolRun runTool(const QStringList& arguments)
{
    return runProgram(QStringLiteral(ZEPA_VOICE_TOOL), arguments);
}

// The first-run script with the real voice tool and, in the clock's place,
// a script that notes where it was started and with what.
QProcessEnvironment startEnvironment(const WorkDir& work)
{
    // The note's first line is the folder the script was started in, its second the arguments.
    // Without arguments echo still prints an empty line, so a plain start notes the folder and two
    // newlines, a start with --speak the folder, a newline, "--speak" and a newline. The first
    // redirection truncates, so the note tells of the latest start alone.
    work.writeFile(QStringLiteral("clock.sh"), "#!/bin/sh\npwd > \"$CLOCK_NOTE\"\necho \"$@\" >> \"$CLOCK_NOTE\"\n");
    // The owner needs both rights: execute to start the script, read because the shell then opens
    // the file to run it.
    QFile::setPermissions(work.filePath(QStringLiteral("clock.sh")), QFile::ReadOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZEPATONE"), work.filePath(QStringLiteral("clock.sh")));
    environment.insert(QStringLiteral("ZEPATONE_VOICE"), QStringLiteral(ZEPA_VOICE_TOOL));
    environment.insert(QStringLiteral("CLOCK_NOTE"), work.filePath(QStringLiteral("clock.note")));
    // The home and data folders lie inside the scratch folder, so a run that falls back to a
    // default place writes there and not into the home of whoever runs the tests.
    // commandLineAnswers and autostartEntry also use the names "data" and "home" to see whether
    // something was made.
    environment.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), work.filePath(QStringLiteral("data")));
    return environment;
}

// Runs the first-run script in the environment above. The note, the home and the data folder
// belong to the WorkDir, so two runs with the same work share them, as
// fullDiskIsToldAndTheRunFails does.
ToolRun runStart(const WorkDir& work, const QStringList& arguments)
{
    return runProgram(QStringLiteral(ZEPA_START), arguments, startEnvironment(work));
}

// The eight built-in slots that have a language of their own.
QList<const LanguageSlot*> languageSlots()
{
    QList<const LanguageSlot*> builtIn;
    // The loop variable must stay a reference: the list keeps addresses of elements of kSlots, and
    // those of a copy would dangle after each turn. The order of the table is kept, and
    // firstRunLeavesWhatIsThere expects the packs to be made in that order.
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

// The word the tools take after --order. The mapping has two outcomes, so a value other than
// English comes out as "japanese".
QString orderArgument(ReadingOrder order)
{
    return order == ReadingOrder::English ? QStringLiteral("english") : QStringLiteral("japanese");
}

// A folder holding a short distinct tone under every name the order plays.
void writeTonePack(const WorkDir& work, const QString& folder, ReadingOrder order)
{
    // Each name in turn gets a tone 40 Hz above the one before: 300 Hz, 340 Hz, 380 Hz and so on,
    // 40 ms long. Clips of one pack therefore differ in content, and a file that lands under the
    // wrong name is not the same bytes.
    int i = 0;
    for (const QString& name : requiredFileNames(order))
        work.writeFile(folder + QLatin1Char('/') + name, toneWav(300.0 + 40.0 * i++, 40));
}

// The samples of a 16-bit PCM mono file as this tool writes it; empty when
// the header is not that.
Samples monoSamples(const QByteArray& wav)
{
    // Both readers take the bytes at any offset as little-endian, as WAV stores them, and check no
    // bounds. They may be called only once the size is known to reach the offset.
    const auto le16 = [&wav](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto le32 = [&wav](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    // The size test stands first, so the reads after it stay inside the 44 header bytes. Offset 20
    // is the format (1 for PCM), 22 the channels, 34 the bits per sample, 4 the file size less 8,
    // and 40 the bytes of data. For 2205 samples the file has 4454 bytes, offset 4 holds 4446 and
    // offset 40 holds 4410. The rate at offset 24 is left to the callers, who read it themselves.
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 8) != "WAVEfmt " || wav.mid(36, 4) != "data"
        || le32(4) != static_cast<quint32>(wav.size() - 8) || le16(20) != 1 || le16(22) != 1 || le16(34) != 16
        || le32(40) != static_cast<quint32>(wav.size() - 44))
        return {};
    Samples samples;
    // Two bytes make a sample; the condition at + 1 < size keeps an odd last byte from being read
    // together with one past the end.
    for (qsizetype at = 44; at + 1 < wav.size(); at += 2)
        samples.push_back(static_cast<std::int16_t>(le16(static_cast<int>(at))));
    return samples;
}

// A sine that starts at zero. The amplitude is in sample units, not in dB, and has to stay within
// 32767, since the rounded value is cast to 16 bits without a limit.
Samples tone(double amplitude, int frames, int sampleRate = 22050, double frequencyHz = 440.0)
{
    Samples samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * frequencyHz * i / sampleRate))));
    return samples;
}

// A wave at a quarter of the rate, shifted by 45 degrees: every sample lies
// 3 dB under its true peak, amplitude.
Samples peaksBetweenSamples(double amplitude, int frames)
{
    // The phases are 45, 135, 225 and 315 degrees, over and over, so the samples are 0.707 times
    // the amplitude with signs plus, plus, minus, minus. For 16000 they are 11314, 11314, -11314,
    // -11314, while the wave between two of them reaches 16000.
    Samples samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(std::numbers::pi * (i / 2.0 + 0.25)))));
    return samples;
}

// Copies the parts one after another into a new clip. An empty part adds nothing, which the trim
// row without any silence relies on.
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
    // The script writes its reason on standard error and exits with 1.
    // failingFestivalGivesWayToTheNextEngine looks for that exact reason in what the tools report,
    // so the two texts have to change together.
    work.writeFile(QStringLiteral("bin/text2wave"), "#!/bin/sh\necho 'text2wave: no voice today' >&2\nexit 1\n");
    QFile::setPermissions(work.filePath(QStringLiteral("bin/text2wave")), QFile::ReadOwner | QFile::ExeOwner);
    // The folder goes in front of the old PATH and does not replace it: text2wave is found here
    // first, while the shell, the other engines and the usual programs are still found where they
    // were.
    environment.insert(QStringLiteral("PATH"), work.filePath(QStringLiteral("bin")) + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    return environment;
}

// A small disk of its own at a folder, for as long as it lives: a tmpfs,
// which needs the right to mount (root, as in CI).
class SmallDisk final {
public:
    // Makes the mount point and mounts there. A failure does not throw; the caller has to ask
    // mounted() before relying on the size, because without the mount the folder is an ordinary
    // one on the big disk and would not fill up.
    SmallDisk(const QString& folder, const char* size)
        : m_folder(QFile::encodeName(folder))
    {
        // mount needs a folder that already exists.
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, (QByteArray("size=") + size).constData()) == 0;
        // The reason is taken from errno right here, because later calls may overwrite it;
        // whyNot() then hands it to the skip message.
        if (!m_mounted)
            m_why = QStringLiteral("cannot mount a small tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Undoes the mount only if the constructor made one. The object has to be declared after the
    // WorkDir it sits in, so that it is destroyed first and the scratch folder is an ordinary tree
    // again when its own turn comes.
    ~SmallDisk()
    {
        // MNT_DETACH takes the mount out of the tree at once even if some process still has a file
        // open there; a plain unmount would fail as busy and leave the disk behind.
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time, so the object can be neither copied nor
    // assigned.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const QString& whyNot() const { return m_why; }
    // Changes the size limit of the live mount with MS_REMOUNT; the files on it stay. It needs
    // mounted() to be true, and returns false when the system refuses.
    bool grow(const char* size)
    {
        return ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_REMOUNT, (QByteArray("size=") + size).constData()) == 0;
    }

private:
    // Held as bytes in the file system's encoding, since mount and umount2 take a plain C path and
    // the destructor needs the same one as the constructor.
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_why;
};

// Every entry of a folder, hidden ones too.
QStringList entriesOf(const QString& folder)
{
    // QDir::System is what brings in links that point nowhere, beside other special files. A
    // folder that does not exist gives an empty list, not an error, so the wait in
    // interruptedFirstRunLeavesNothingBehind may ask before the script has made its folder.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The processes whose command line holds the text.
QStringList processesNaming(const QString& text)
{
    // Walks /proc, where each process has a folder named by its number. Names that are no number
    // become 0 and drop out, the test's own process is left out, and a process that ended after
    // the listing is skipped because its file no longer opens.
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid.toInt() > 0 && pid.toLongLong() != QCoreApplication::applicationPid() && cmdline.open(QIODevice::ReadOnly)) {
            // The kernel separates the arguments with zero bytes. As spaces they make one readable
            // line for the failure message, and a text that spans two arguments can match as well.
            const QByteArray line = cmdline.readAll().replace('\0', ' ');
            if (line.contains(text.toUtf8()))
                found << pid + QLatin1Char(' ') + QString::fromUtf8(line);
        }
    }
    return found;
}

} // namespace

// Qt Test finds the private slots through the meta object and runs them in the order declared
// here. A slot ending in _data is not a test: it runs before its namesake, which is then called
// once per row. A new test therefore needs its declaration in this list, and its rows under
// exactly the same name plus _data.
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
    void packIsLevelledAsAWhole_data();
    void packIsLevelledAsAWhole();
    void writtenWavIsReadByTheClock();

    void madePackIsComplete_data();
    void madePackIsComplete();
    void checkReportsEachProblem_data();
    void checkReportsEachProblem();
    void checkCountsWholeMinuteClips_data();
    void checkCountsWholeMinuteClips();
    void sayPlaysTheWholeMinuteClip_data();
    void sayPlaysTheWholeMinuteClip();
    void wordsPrintTheScript_data();
    void wordsPrintTheScript();
    void speakerSaysTheTime_data();
    void speakerSaysTheTime();
    void speakerSaysEveryMinute_data();
    void speakerSaysEveryMinute();
    void respelledWordsKeepTheirPhonemes_data();
    void respelledWordsKeepTheirPhonemes();
    void espeakClipsAreCutFromThePhrase();
    void sayPrintsTheFilesOfATime_data();
    void sayPrintsTheFilesOfATime();
    void sayReportsAFileThatStaysSilent();
    void sayWithoutSoundFailsInOneLine();
    void englishClipsAreCutClean_data();
    void englishClipsAreCutClean();
    void mbrolaPackPlaysAtTheVoicesOwnRate();
    void mbrolaVoiceThatLacksDiphonesIsRefused();
    void firstRunNamesTheBetterVoicesItLacks();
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
    void autostartEntry_data();
    void autostartEntry();
    void failingFestivalGivesWayToTheNextEngine_data();
    void failingFestivalGivesWayToTheNextEngine();
    void fullDiskIsToldAndTheRunFails();
    void interruptedFirstRunLeavesNothingBehind_data();
    void interruptedFirstRunLeavesNothingBehind();
};

// Test columns keep their values in a QVariant, which has to know the type. Engine travels inside
// the QList column of engineIsChosen, and the table pointer is a column of the two speaker tests.
Q_DECLARE_METATYPE(Engine)
Q_DECLARE_METATYPE(const WordTable*)

void TestTools::everyTableHasAWordForEveryFile_data()
{
    QTest::addColumn<int>("table");
    // The row's name is formatted with %s from a string view's data, so the names in the tables
    // have to end with a zero byte, as string literals do. The row carries an index and not a
    // pointer, and the test looks the table up again.
    for (std::size_t i = 0; i < kWordTables.size(); ++i)
        QTest::addRow("%s words cover their order", kWordTables[i]->name.data()) << static_cast<int>(i);
}

void TestTools::everyTableHasAWordForEveryFile()
{
    QFETCH(int, table);
    const WordTable& words = *kWordTables[static_cast<std::size_t>(table)];
    // Compares addresses, not contents: the lookup by order and language has to come back to this
    // very table. Two tables with the same order and a matching language would make one of them
    // unreachable, and it would fail here.
    QVERIFY(wordTableFor(words.order, words.language) == &words);
    // Turns file names into the words behind them. A name that is meant to be silent and a name
    // the table does not know both give an empty text, so the checks below treat an empty text as
    // missing unless the name is 0.wav.
    const auto said = [&words](const QStringList& names) {
        QStringList phrase;
        for (const QString& name : names) {
            const std::string_view word = wordFor(words, name);
            phrase << QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
        }
        return phrase;
    };
    // Only the word before a one-digit minute may be a silence.
    for (const QString& name : packFileNames(words))
        QVERIFY2(!said({name}).first().isEmpty() || name == QLatin1String("0.wav"), qPrintable(name));

    // Each hour and each minute comes out in words of its own.
    const WholeMinutes held = packWholeMinutes(words);
    // The sets count distinct phrases. The first file of a time is the hour and the rest are the
    // minute, hence mid(0, 1) and mid(1). Two hours that shared a word would leave 11 entries
    // instead of 12. In the Japanese order the full hour has no minute file, so minute 0 adds the
    // empty phrase, which is still one of the 60.
    QSet<QString> hours;
    QSet<QString> minutes;
    for (int hour = 1; hour <= 12; ++hour)
        hours.insert(said(spokenFileNames(words.order, hour, 0, held).mid(0, 1)).join(QLatin1Char(' ')));
    for (int minute = 0; minute < 60; ++minute)
        minutes.insert(said(spokenFileNames(words.order, 1, minute, held).mid(1)).join(QLatin1Char(' ')));
    QCOMPARE(hours.size(), 12);
    QCOMPARE(minutes.size(), 60);

    // Names just outside the scheme must have no word: hours run from 01 to 12, there is no tens
    // clip for zero under 00.wav, minutes stop at 59, and a minute is written with two digits, so
    // 5m.wav is not 05m.wav.
    QVERIFY(wordFor(words, u"00h.wav").empty());
    QVERIFY(wordFor(words, u"13h.wav").empty());
    QVERIFY(wordFor(words, u"00.wav").empty());
    QVERIFY(wordFor(words, u"60m.wav").empty());
    QVERIFY(wordFor(words, u"5m.wav").empty());
    // No whole-minute clip for a minute that one clip of the order says.
    for (int minute = 0; minute < 10; ++minute)
        QVERIFY(words.wholeMinutes[static_cast<std::size_t>(minute)].empty());
    // The English order has a clip for each minute from 11 to 19, such as 15m.wav, so a
    // whole-minute entry would compete for the same name. The Japanese order builds them from two
    // clips, 10.wav and 05m.wav for 15, and may have whole ones. Ten itself is left out of this
    // rule: 10m.wav is possible in both orders.
    if (words.order == ReadingOrder::English)
        for (int minute = 11; minute < 20; ++minute)
            QVERIFY(words.wholeMinutes[static_cast<std::size_t>(minute)].empty());
}

void TestTools::voiceLanguagePicksTable_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected"); // table name, empty for none

    QTest::addRow("Japanese voice in its order") << ReadingOrder::Japanese << "ja" << "Japanese";
    QTest::addRow("Korean voice in the Japanese order") << ReadingOrder::Japanese << "ko" << "Korean";
    // A region after a hyphen is ignored, so en-us finds the table for en and fr-fr the one for
    // French. The last row is the other side of that rule: enx begins with the same letters but
    // has no hyphen there, and must find nothing.
    QTest::addRow("a regional English voice") << ReadingOrder::English << "en-us" << "English";
    QTest::addRow("a regional French voice") << ReadingOrder::English << "fr-fr" << "French";
    QTest::addRow("the Mandarin pinyin voice") << ReadingOrder::English << "cmn-latn-pinyin" << "Mandarin";
    // The rule works in one direction. The table's own code is the longer cmn-latn-pinyin, and a
    // voice with just the first part of it does not match, so a pack is never made from words that
    // voice cannot read.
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
    // No table comes back as a null pointer. It is turned into an empty name here, which is what
    // the rows without a match expect.
    QCOMPARE(table ? QString::fromUtf8(table->name.data(), static_cast<qsizetype>(table->name.size())) : QString(),
        expected);
}

void TestTools::trimKeepsTheWordAndDropsTheSilence_data()
{
    QTest::addColumn<Samples>("before");
    QTest::addColumn<Samples>("after");
    constexpr int rate = 22050;
    // The silences are 4410 and 7350 frames, 200 and 333 ms, far longer than the 10 and 25 ms that
    // may remain.
    QTest::addRow("digital silence on both sides") << Samples(rate / 5, 0) << Samples(rate / 3, 0);
    // An amplitude of 20 is about -64 dBFS. It is not zero, so a trim that looks only for zero
    // samples would keep the whole of it and fail the size limit.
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
    // At 22050 Hz the margins come to 771 frames, and 2 more allow for rounding at both ends. With
    // a word of 2205 frames the result may be at most 2978 frames long.
    QVERIFY(trimmed.size() <= word.size() + static_cast<std::size_t>(rate * 35 / 1000) + 2);
    // The same peak before and after shows that the loudest part was neither cut nor scaled:
    // trimming must leave the level to levelPack.
    QCOMPARE(peakDb(trimmed), peakDb(word));
    // In the row without silence the bare word ends on a sample of about -1500, and the size check
    // above forbids cutting into it. The limit of 20 at the end is met only when the edge is faded
    // or followed by something quiet; otherwise joined clips would click.
    QVERIFY(std::abs(trimmed.front()) <= 20);
    QVERIFY(std::abs(trimmed.back()) <= 20);
}

void TestTools::trimOfSilenceIsEmpty()
{
    // Silence and no samples at all give the same empty clip, without margins. A caller has to
    // treat an empty result as "nothing was said" before it looks at the front or back sample.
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
    // Both tones are shorter than the 400 ms block of the usual loudness measurement, 300 ms and
    // 143 ms here, as single words often are. A meter that counts full blocks alone would have no
    // reading for them. The expected value is again the peak less 3.01 dB.
    QTest::addRow("a short word is measured whole") << tone(32768.0 * 0.1, rate / 7, rate, 997.0) << -23.01 << -20.0;
    // NaN marks a row whose loudness is not judged. The true peak is 20 * log10(16000 / 32768),
    // about -6.2 dB, while the samples themselves reach just -9.2 dB; with a tolerance of 0.2 dB a
    // plain sample peak cannot pass.
    QTest::addRow("a peak between samples") << peaksBetweenSamples(16000.0, rate / 3) << std::nan("") << 20.0 * std::log10(16000.0 / 32768.0);
    // The meter's oversampling lags a few samples behind its input: a peak in
    // a clip's last samples counts all the same.
    QTest::addRow("a peak between samples at the very end") << joined({tone(300.0, rate * 3 / 10, rate, 997.0), peaksBetweenSamples(16000.0, 8)})
                                                            << std::nan("") << 20.0 * std::log10(16000.0 / 32768.0);
}

void TestTools::loudnessIsMeasured()
{
    QFETCH(Samples, clip);
    QFETCH(double, expectedLufs);
    QFETCH(double, expectedTruePeakDb);
    // The rate is not a column: the clips are built for 48000 Hz, and another value here would
    // shift both the pitch and the weighting, so it has to agree with the constant in the data
    // function.
    const Loudness measured = measureLoudness(clip, 48000);
    if (!std::isnan(expectedLufs))
        QVERIFY2(std::abs(measured.integratedLufs - expectedLufs) < 0.1, qPrintable(QString::number(measured.integratedLufs)));
    QVERIFY2(std::abs(measured.truePeakDb - expectedTruePeakDb) < 0.2, qPrintable(QString::number(measured.truePeakDb)));
    // Digital silence has no finite loudness. Whoever computes a gain from this value has to leave
    // such clips out first, as packIsLevelledAsAWhole does.
    QVERIFY(std::isinf(measureLoudness(Samples(4000, 0), 48000).integratedLufs));
}

void TestTools::packIsLevelledAsAWhole_data()
{
    QTest::addColumn<QList<Samples>>("pack");
    QTest::addColumn<double>("expectedLufs"); // of the clips measured together
    constexpr int rate = 22050;
    // The last word of a phrase is quieter than the hour: it stays so.
    QTest::addRow("a quiet and a loud word keep their difference")
        << QList<Samples>{tone(3000.0, 4000), tone(12000.0, 5000), tone(6000.0, 3000, rate, 2000.0)} << -20.0;
    // Where raising a pack to -20 LUFS would push one word's peak past the
    // ceiling, the whole pack stays as loud as that word can be.
    const auto peakLimited = [](const QList<Samples>& pack) {
        // Works out the loudness a pack should end at. The clips are measured as one joined
        // signal, the way the test measures them afterwards, while the peak is the highest of any
        // single clip, by true peak or by sample, whichever is larger.
        Samples together;
        double highestPeak = -std::numeric_limits<double>::infinity();
        for (const Samples& clip : pack) {
            together.insert(together.end(), clip.begin(), clip.end());
            highestPeak = std::max({highestPeak, measureLoudness(clip, rate).truePeakDb, peakDb(clip)});
        }
        const double wholeLufs = measureLoudness(together, rate).integratedLufs;
        // The gain is the smaller of what reaches -20 LUFS and what brings the highest peak to
        // -1.05 dB. With a pack at -35 LUFS and a peak of -0.8 dB, 15 dB are wanted but -0.25 dB
        // is the limit, so the pack should end at -35.25 LUFS. The extra 0.05 dB leaves room under
        // the -1.0 dB that the test enforces.
        return wholeLufs + std::min(-20.0 - wholeLufs, -1.05 - highestPeak);
    };
    Samples spiky = tone(200.0, 6000);
    // One sample of 30000 is at about -0.77 dBFS, already over the ceiling of -1.05 dB. The pack
    // therefore cannot be raised at all and must drop by at least 0.28 dB, however quiet the three
    // words are.
    spiky[3000] = 30000;
    const QList<Samples> spikyPack{tone(3000.0, 4000), spiky, tone(2000.0, 3000)};
    QTest::addRow("a spiky word sets the pack's level") << spikyPack << peakLimited(spikyPack);
    // The word's samples are 3 dB under the ceiling where its wave is not.
    const QList<Samples> betweenPack{tone(1000.0, 4000),
        joined({tone(1000.0, 4000), peaksBetweenSamples(16000.0, 24), tone(1000.0, 4000)}), tone(800.0, 3000)};
    // The burst's samples lie near -9.2 dBFS and its wave near -6.2 dB. By the samples the pack
    // could gain about 8 dB, by the wave it may gain about 5 dB, so levelling by sample peaks
    // alone would end about 3 dB too loud.
    QTest::addRow("a peak between samples sets the pack's level") << betweenPack << peakLimited(betweenPack);
    QTest::addRow("a silent clip stays silent") << QList<Samples>{Samples(3000, 0), tone(1000.0, 3000)} << -20.0;
}

void TestTools::packIsLevelledAsAWhole()
{
    QFETCH(QList<Samples>, pack);
    QFETCH(double, expectedLufs);
    constexpr int rate = 22050;
    // levelPack changes the clips in place, so it gets a copy; the fetched pack stays as it was
    // for the comparison, and index i means the same clip in both.
    std::vector<Samples> clips(pack.begin(), pack.end());
    levelPack(clips, rate);
    QCOMPARE(clips.size(), static_cast<std::size_t>(pack.size()));
    Samples together;
    // Holds the gain of the first clip that has sound; the later ones are compared with it. It
    // starts empty because the first clip may be a silent one.
    std::optional<double> gain;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const Samples& before = pack[static_cast<qsizetype>(i)];
        QCOMPARE(clips[i].size(), before.size());
        together.insert(together.end(), clips[i].begin(), clips[i].end());
        // A silent clip measures minus infinity before and after, and their difference would be
        // NaN. It is compared sample by sample instead: levelling must keep it zero. It still
        // counts in the joined signal measured at the end.
        if (peakDb(before) == -std::numeric_limits<double>::infinity()) {
            QCOMPARE(clips[i], before);
            continue;
        }
        // One gain for every word.
        const double clipGain = measureLoudness(clips[i], rate).integratedLufs - measureLoudness(before, rate).integratedLufs;
        if (!gain)
            gain = clipGain;
        // Equal gains within 0.1 dB are what keeps a quiet word quieter than a loud one. Levelling
        // each clip to the target by itself would reach the loudness but fail here, as the clips
        // start at different levels.
        QVERIFY2(std::abs(clipGain - *gain) < 0.1, qPrintable(QStringLiteral("clip %1: %2 dB, not %3 dB").arg(i).arg(clipGain).arg(*gain)));
        QVERIFY2(measureLoudness(clips[i], rate).truePeakDb <= -1.0, qPrintable(QStringLiteral("clip %1").arg(i)));
        QVERIFY2(peakDb(clips[i]) <= -1.0, qPrintable(QStringLiteral("clip %1: %2 dBFS").arg(i).arg(peakDb(clips[i]))));
    }
    const double measured = measureLoudness(together, rate).integratedLufs;
    QVERIFY2(std::abs(measured - expectedLufs) < 0.15, qPrintable(QStringLiteral("%1 LUFS").arg(measured)));
}

void TestTools::writtenWavIsReadByTheClock()
{
    WorkDir work;
    const Samples clip = tone(8000.0, 2205);
    const QByteArray wav = pcm16Wav(clip, 22050, 1);
    // The header takes 44 bytes and each of the 2205 samples two. Reading the file back with
    // monoSamples then shows that the size fields agree with the data and that no sample changed.
    QCOMPARE(wav.size(), 44 + 2 * 2205);
    QCOMPARE(monoSamples(wav), clip);
    work.writeFile(QStringLiteral("word.wav"), wav);
    QVERIFY(isDecodableWav(work.filePath(QStringLiteral("word.wav"))));
}

void TestTools::madePackIsComplete_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QString>("engine");   // empty for the language's default
    QTest::addColumn<QString>("voice");    // empty for the engine's default
    QTest::addColumn<QString>("language"); // empty for the order's default
    QTest::addColumn<QString>("table");    // the words the pack says
    QTest::addRow("Japanese order, default voice") << ReadingOrder::Japanese << "" << "" << "" << "Japanese";
    QTest::addRow("English order, most natural engine") << ReadingOrder::English << "" << "" << "" << "English";
    QTest::addRow("English order, Festival") << ReadingOrder::English << "festival" << "" << "" << "English";
    QTest::addRow("English order, Flite's other voice") << ReadingOrder::English << "flite" << "cmu_us_kal" << "" << "English";
    QTest::addRow("English order, espeak-ng") << ReadingOrder::English << "espeak" << "" << "" << "English";
    QTest::addRow("Korean voice in the Japanese order") << ReadingOrder::Japanese << "" << "ko" << "" << "Korean";
    QTest::addRow("American voice with a variant") << ReadingOrder::English << "" << "en-us+f3" << "" << "English";
    QTest::addRow("Mandarin pinyin voice") << ReadingOrder::English << "" << "cmn-latn-pinyin" << "" << "Mandarin";
    QTest::addRow("Japanese with Open JTalk") << ReadingOrder::Japanese << "open-jtalk" << "" << "" << "Japanese";
    QTest::addRow("German, most natural engine") << ReadingOrder::English << "" << "" << "de" << "German";
    QTest::addRow("German with MBROLA") << ReadingOrder::English << "mbrola" << "" << "de" << "German";
    QTest::addRow("French with an MBROLA voice by name") << ReadingOrder::English << "" << "mb-fr1" << "" << "French";
    QTest::addRow("French with espeak-ng") << ReadingOrder::English << "espeak" << "" << "fr" << "French";
}

void TestTools::madePackIsComplete()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QString, engine);
    QFETCH(QString, voice);
    QFETCH(QString, language);
    QFETCH(QString, table);
    // The row names its table as text, so the entry is searched by name. A misspelled name stops
    // the test at the next line instead of reading past the end of the array.
    const auto found = std::find_if(kWordTables.begin(), kWordTables.end(), [&table](const WordTable* t) { return tableText(t->name) == table; });
    QVERIFY(found != kWordTables.end());
    const WordTable& words = **found;

    // Without --engine and --voice a pack is made with the most natural
    // engine there is for its language; a voice named alone is espeak-ng's,
    // or MBROLA's through it.
    const Engine expected = !engine.isEmpty() ? *parseEngine(engine)
        : !voice.isEmpty()                    ? (voice.startsWith(QLatin1String("mb-")) ? Engine::Mbrola : Engine::Espeak)
                                              : *chooseEngine(words.language, std::nullopt, installedEngines(words.language)).engine;
    // The engine has to be installed for this language, not just present: the MBROLA program, for
    // one, needs a voice file per language. A machine without it skips the row and does not count
    // it as a failure.
    if (!engineInstalled(expected, words.language))
        QSKIP(qPrintable(tableText(engineInfo(expected).name) + QStringLiteral(" is not installed for ") + table));

    WorkDir work;
    // Only options that the row fills are passed on, so an empty column really exercises the
    // tool's own default and not an empty option value.
    QStringList arguments{QStringLiteral("make"), QStringLiteral("--order"), orderArgument(order)};
    if (!engine.isEmpty())
        arguments << QStringLiteral("--engine") << engine;
    if (!voice.isEmpty())
        arguments << QStringLiteral("--voice") << voice;
    if (!language.isEmpty())
        arguments << QStringLiteral("--language") << language;
    // The folder goes last, after the options. Neither pack nor pack/voice exists yet, so the tool
    // has to make the parent as well.
    const ToolRun made = runTool(arguments << QStringLiteral("pack/voice"));
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    QVERIFY2(made.out.last().contains(QStringLiteral(" made with %1 ").arg(tableText(engineInfo(expected).name))),
        qPrintable(made.out.last()));

    // Which files a pack has depends on the engine too: wholeMinutesFromTen decides how many
    // whole-minute clips are made. The same flag therefore has to go to packFileNames,
    // packWordsFor and packWholeMinutes, or the counts below would not agree.
    const QStringList names = packFileNames(words, engineInfo(expected).wholeMinutesFromTen);
    int progressLines = 0;
    // Progress is one line per clip, starting with a bracket; the summary has none. As many such
    // lines as files shows that no clip was made twice or left unreported.
    for (const QString& line : made.out)
        progressLines += line.startsWith(QLatin1Char('[')) ? 1 : 0;
    QCOMPARE(progressLines, names.size());
    // Hidden files are counted too, so a temporary file left beside the clips makes the number too
    // high.
    QCOMPARE(QDir(QStringLiteral("pack/voice")).entryList(QDir::Files | QDir::Hidden).size(), names.size());

    Samples together;
    int packRate = 0;
    for (const QString& name : names) {
        const QByteArray wav = work.readFile(QStringLiteral("pack/voice/") + name);
        const Samples samples = monoSamples(wav);
        const int rate = static_cast<int>(qFromLittleEndian<quint32>(wav.constData() + 24));
        // Some tables have no word for a name, as German has none for 0.wav, since its speakers
        // put nothing before a one-digit minute. The file must still exist, because the reading
        // order plays it, but it has to last under 20 ms: fewer than 441 frames at 22050 Hz.
        if (packWordsFor(words, name, engineInfo(expected).wholeMinutesFromTen).empty()) {
            // A silence: a few milliseconds, all zero.
            QVERIFY2(!samples.empty() && samples.size() < static_cast<std::size_t>(rate) / 50, qPrintable(name));
            QVERIFY2(std::all_of(samples.begin(), samples.end(), [](std::int16_t v) { return v == 0; }), qPrintable(name));
            continue;
        }
        QVERIFY2(samples.size() > static_cast<std::size_t>(rate) / 10, qPrintable(name)); // a tenth of a second at least
        QVERIFY2(samples.size() < static_cast<std::size_t>(rate) * 2, qPrintable(name));
        // Faded in and out: the joins do not click.
        QVERIFY2(std::abs(samples.front()) < 200 && std::abs(samples.back()) < 200, qPrintable(name));
        // Here the peaks are judged clip by clip, while the loudness is judged for the joined pack
        // further down: one gain serves the whole pack, so a single word may be well under the
        // target.
        const Loudness loudness = measureLoudness(samples, rate);
        QVERIFY2(loudness.truePeakDb <= -1.0 && peakDb(samples) <= -1.0, qPrintable(name));
        // Every clip at the voice's own rate.
        QVERIFY2(packRate == 0 || rate == packRate, qPrintable(name));
        // The first spoken clip sets the rate and the later ones must match it. Zero means that
        // none was seen yet. Silent clips never get this far, so their rate is not compared.
        packRate = rate;
        together.insert(together.end(), samples.begin(), samples.end());
    }
    // The pack as a whole at the target, or below it where a word's peak
    // would pass the ceiling.
    const double packLufs = measureLoudness(together, packRate).integratedLufs;
    // The upper limit is the target of -20 LUFS with 0.2 dB of tolerance. The lower one is loose
    // on purpose of the peak rule: a pack with one spiky word may stay several dB below the target
    // and still be right.
    QVERIFY2(packLufs <= -19.8 && packLufs > -30.0, qPrintable(QString::number(packLufs)));

    const ToolRun checked = runTool({QStringLiteral("check"), QStringLiteral("--order"), orderArgument(order),
        QStringLiteral("pack/voice")});
    // A whole-minute clip is heard once in each of the 12 hours, so five of them account for 60
    // times. With no such clip the check leaves that part of its sentence out.
    const int wholeMinuteTimes = static_cast<int>(packWholeMinutes(words, engineInfo(expected).wholeMinutesFromTen).count()) * 12;
    QCOMPARE(checked.out, QStringList{QStringLiteral("720 of 720 times can be spoken")
                                  + (wholeMinuteTimes > 0 ? QStringLiteral(", %1 of them with whole-minute clips").arg(wholeMinuteTimes) : QString())});
    QCOMPARE(checked.exitCode, 0);
}

void TestTools::checkReportsEachProblem_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QStringList>("removed");
    // The lists of pairs hold two entries per file, so their length has to be even; the loops step
    // by two and would ignore a lone last entry.
    QTest::addColumn<QStringList>("renamed"); // pairs: name, name in the folder
    QTest::addColumn<QStringList>("broken");  // replaced by bytes that are no WAV
    // The second entry of a pair is a number written as text: 100 keeps the first 100 bytes, -6
    // drops the last 6.
    QTest::addColumn<QStringList>("cut");     // pairs: name, bytes kept (or, negative, dropped from the end)
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("exitCode");

    const QStringList none;
    QTest::addRow("complete Japanese pack")
        << ReadingOrder::Japanese << none << none << none << none
        << QStringList{"720 of 720 times can be spoken"} << 0;
    // The counter alone follows every round ten: 12 hours x 5 minutes.
    QTest::addRow("Japanese pack without the counter alone")
        << ReadingOrder::Japanese << QStringList{"00m.wav"} << none << none << none
        << QStringList{"missing: 00m.wav", "660 of 720 times can be spoken"} << 1;
    // A name that differs only in letter case is found and played, so it is reported but costs no
    // time and leaves the exit code at 0.
    QTest::addRow("a case-only match still speaks")
        << ReadingOrder::Japanese << none << QStringList{"05h.wav", "05H.WAV"} << none << none
        << QStringList{"case: 05h.wav as 05H.WAV", "720 of 720 times can be spoken"} << 0;
    // oclock.wav is used at minute 0 alone, once in each of 12 hours: 720 - 12 = 708. In this
    // table the exit code is 1 whenever a time is lost or a file that is present cannot be used.
    QTest::addRow("a broken full-hour word silences twelve times")
        << ReadingOrder::English << none << none << QStringList{"oclock.wav"} << none
        << QStringList{"unplayable: oclock.wav", "708 of 720 times can be spoken"} << 1;
    // 15 is lost in every hour (12), 20 to 29 too (120); "0.WAV" is found.
    QTest::addRow("English pack with one of each problem")
        << ReadingOrder::English << QStringList{"15m.wav"} << QStringList{"0.wav", "0.WAV"} << QStringList{"20.wav"} << none
        << QStringList{"case: 0.wav as 0.WAV", "missing: 15m.wav", "unplayable: 20.wav",
               "588 of 720 times can be spoken"}
        << 1;
    // The broken list uses the name on disk, 10.Wav, because the file has been renamed by then,
    // while the report uses the name the order asks for. In the Japanese order 10.wav begins the
    // minutes 10 to 19, so 10 times 12 hours are lost and 600 remain.
    QTest::addRow("a wrongly cased file that is also broken")
        << ReadingOrder::Japanese << none << QStringList{"10.wav", "10.Wav"} << QStringList{"10.Wav"} << none
        << QStringList{"case: 10.wav as 10.Wav", "unplayable: 10.wav", "600 of 720 times can be spoken"} << 1;
    // A copy cut short still decodes, but says almost nothing of its word:
    // the header of the 40 ms tone promises 882 frames, 100 bytes hold 28.
    QTest::addRow("a clip cut to its first 100 bytes is damaged")
        << ReadingOrder::English << none << none << none << QStringList{"20.wav", "100"}
        << QStringList{"damaged: 20.wav (cut short: 854 sample frames of its data are missing)",
               "600 of 720 times can be spoken"}
        << 1;
    // Six bytes are 3 of 882 frames. So small a gap is not called damage, whereas the row above,
    // with 854 frames gone, is.
    QTest::addRow("a clip a few frames short is whole")
        << ReadingOrder::Japanese << none << none << none << QStringList{"30.wav", "-6"}
        << QStringList{"720 of 720 times can be spoken"} << 0;
    // Every pack of this table has a chime that plays: the user's own sound
    // before an announcement, never needed, but checked when it is there.
    QTest::addRow("a pack without a chime")
        << ReadingOrder::English << QStringList{"chime.wav"} << none << none << none
        << QStringList{"720 of 720 times can be spoken"} << 0;
    QTest::addRow("a chime that does not play is named")
        << ReadingOrder::Japanese << none << none << QStringList{"chime.wav"} << none
        << QStringList{"unplayable: chime.wav", "720 of 720 times can be spoken"} << 1;
    // Of 60 bytes 44 are the header, and the other 16 hold 8 frames: 882 - 8 = 874 are missing. No
    // time is lost, as no announcement needs the chime, yet the exit code is 1.
    QTest::addRow("a chime cut short is named")
        << ReadingOrder::Japanese << none << none << none << QStringList{"chime.wav", "60"}
        << QStringList{"damaged: chime.wav (cut short: 874 sample frames of its data are missing)", "720 of 720 times can be spoken"} << 1;
    QTest::addRow("a chime under other case")
        << ReadingOrder::English << none << QStringList{"chime.wav", "Chime.WAV"} << none << none
        << QStringList{"case: chime.wav as Chime.WAV", "720 of 720 times can be spoken"} << 0;

    // Built by walking the required names, so the row also fixes the order in which the tool lists
    // problems. The folder of this row still holds chime.wav, which the test always adds and which
    // speaks no time.
    QStringList allMissing;
    for (const QString& name : requiredFileNames(ReadingOrder::Japanese))
        allMissing << QStringLiteral("missing: ") + name;
    QTest::addRow("empty folder")
        << ReadingOrder::Japanese << requiredFileNames(ReadingOrder::Japanese) << none << none << none
        << (allMissing << "0 of 720 times can be spoken") << 1;
}

void TestTools::checkReportsEachProblem()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, renamed);
    QFETCH(QStringList, broken);
    QFETCH(QStringList, cut);
    QFETCH(QStringList, expected);
    QFETCH(int, exitCode);

    WorkDir work;
    // The steps below depend on their order. Clips are removed and cut under their proper names,
    // then renamed, and broken last under the new name. Renaming before cutting would make the cut
    // miss its file.
    writeTonePack(work, QStringLiteral("voice"), order);
    work.writeFile(QStringLiteral("voice/chime.wav"), toneWav(880.0, 40));
    QDir dir(QStringLiteral("voice"));
    for (const QString& name : removed)
        QVERIFY(dir.remove(name));
    for (qsizetype i = 0; i + 1 < cut.size(); i += 2) {
        const QString path = QStringLiteral("voice/") + cut[i];
        const QByteArray bytes = work.readFile(path);
        const int kept = cut[i + 1].toInt();
        // bytes.left keeps the header, so the shortened file still promises its old length; that
        // mismatch is what the tool has to notice.
        work.writeFile(path, kept < 0 ? bytes.chopped(-kept) : bytes.left(kept));
    }
    for (qsizetype i = 0; i + 1 < renamed.size(); i += 2)
        QVERIFY(dir.rename(renamed[i], renamed[i + 1]));
    // The bytes start like a WAV and hold no format or samples, so a look at the first letters is
    // not enough to reject them. The length is passed because the text contains zero bytes and
    // would otherwise end after five.
    for (const QString& name : broken)
        work.writeFile(QStringLiteral("voice/") + name, QByteArray("RIFF\x10\0\0\0WAVEjunk data", 20));

    const ToolRun run = runTool({QStringLiteral("check"), QStringLiteral("--order"), orderArgument(order),
        QStringLiteral("voice")});
    // Whole lists are compared, so an extra line, a missing one or another order of the lines
    // fails as well.
    QCOMPARE(run.out, expected);
    QCOMPARE(run.exitCode, exitCode);
}

// A complete tone pack of the order with whole-minute clips added: as
// tones, as bytes that are no WAV, or under other letter case.
void TestTools::checkCountsWholeMinuteClips_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("broken");
    QTest::addColumn<QStringList>("expected");
    // The exit code follows what can be heard and what is broken, not what is missing. With whole
    // clips for the round tens the lost 00m.wav costs nothing and the code is 0; a clip that is
    // there but does not play gives 1, even if 720 times can still be spoken.
    QTest::addColumn<int>("exitCode");

    const QStringList none;
    const QStringList roundTens{"10m.wav", "20m.wav", "30m.wav", "40m.wav", "50m.wav"};
    QTest::addRow("the round tens said whole in every hour")
        << ReadingOrder::Japanese << none << roundTens << none
        << QStringList{"720 of 720 times can be spoken, 60 of them with whole-minute clips"} << 0;
    // The counter alone is needed only where the round tens have no clip.
    QTest::addRow("whole round tens stand in for the counter alone")
        << ReadingOrder::Japanese << QStringList{"00m.wav"} << roundTens << none
        << QStringList{"missing: 00m.wav", "720 of 720 times can be spoken, 60 of them with whole-minute clips"} << 0;
    // The two clips cover 10 and 30 in 12 hours, 24 times. The minutes 20, 40 and 50 still need
    // the missing counter, so 36 times are lost and 684 remain.
    QTest::addRow("some round tens whole, the counter alone missing")
        << ReadingOrder::Japanese << QStringList{"00m.wav"} << QStringList{"10m.wav", "30m.wav"} << none
        << QStringList{"missing: 00m.wav", "684 of 720 times can be spoken, 24 of them with whole-minute clips"} << 1;
    // 8:25 is then said as if there were no 25m.wav: still every time.
    QTest::addRow("a whole-minute clip that does not play is named")
        << ReadingOrder::English << none << QStringList{"25m.wav", "26m.wav"} << QStringList{"25m.wav"}
        << QStringList{"unplayable: 25m.wav", "720 of 720 times can be spoken, 12 of them with whole-minute clips"} << 1;
    // Four working clips cover 48 times. Minute 40 can use neither its broken clip nor the missing
    // counter, so 12 times are lost: 708.
    QTest::addRow("a broken whole-minute clip cannot stand in for a missing one")
        << ReadingOrder::Japanese << QStringList{"00m.wav"} << roundTens << QStringList{"40m.wav"}
        << QStringList{"missing: 00m.wav", "unplayable: 40m.wav", "708 of 720 times can be spoken, 48 of them with whole-minute clips"} << 1;
    QTest::addRow("a whole-minute clip under other case plays")
        << ReadingOrder::English << none << QStringList{"35M.WAV"} << none
        << QStringList{"case: 35m.wav as 35M.WAV", "720 of 720 times can be spoken, 12 of them with whole-minute clips"} << 0;
    // In this order 15m.wav is one of the required files, so it is not counted as an extra
    // whole-minute clip, though its name has the same form.
    QTest::addRow("the English order's own 15m.wav is no whole-minute clip")
        << ReadingOrder::English << none << none << none << QStringList{"720 of 720 times can be spoken"} << 0;
}

void TestTools::checkCountsWholeMinuteClips()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, added);
    QFETCH(QStringList, broken);
    QFETCH(QStringList, expected);
    QFETCH(int, exitCode);

    WorkDir work;
    writeTonePack(work, QStringLiteral("voice"), order);
    for (const QString& name : removed)
        QVERIFY(QFile::remove(QStringLiteral("voice/") + name));
    for (const QString& name : added)
        work.writeFile(QStringLiteral("voice/") + name, toneWav(1234.0, 35));
    // Overwrites files that the loop before has just added, so a name in this list has to be in
    // the added list too if it is meant to be a whole-minute clip.
    for (const QString& name : broken)
        work.writeFile(QStringLiteral("voice/") + name, QByteArray("RIFF\x10\0\0\0WAVEjunk data", 20));

    const ToolRun run = runTool({QStringLiteral("check"), QStringLiteral("--order"), orderArgument(order), QStringLiteral("voice")});
    QCOMPARE(run.out, expected);
    QCOMPARE(run.exitCode, exitCode);
}

// say finds whole-minute clips as the clock does.
void TestTools::sayPlaysTheWholeMinuteClip_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("Japanese 8:40 with its clip") << ReadingOrder::Japanese << "20:40" << QStringList{"08h.wav", "40m.wav"};
    QTest::addRow("English 8:25 with its clip") << ReadingOrder::English << "08:25" << QStringList{"08h.wav", "25m.wav"};
    QTest::addRow("English 1:10 with its clip") << ReadingOrder::English << "13:10" << QStringList{"01h.wav", "10m.wav"};
    // 35m.wav exists in the folder but holds no sound. The tool has to look into the file and go
    // back to the tens and the unit, as if the clip were not there.
    QTest::addRow("Japanese 8:35 past a clip that does not play")
        << ReadingOrder::Japanese << "08:35" << QStringList{"08h.wav", "30.wav", "05m.wav"};
    QTest::addRow("English 8:24 without a clip") << ReadingOrder::English << "08:24" << QStringList{"08h.wav", "20.wav", "04m.wav"};
}

void TestTools::sayPlaysTheWholeMinuteClip()
{
    QFETCH(ReadingOrder, order);
    QFETCH(QString, time);
    QFETCH(QStringList, expected);

    WorkDir work;
    writeTonePack(work, QStringLiteral("voice"), order);
    // The same three clips are added for every row, so a row shows either that its clip is chosen
    // or, as for 8:24, that a minute without one is put together from its parts.
    for (const char* name : {"10m.wav", "25m.wav", "40m.wav"})
        work.writeFile(QStringLiteral("voice/") + QLatin1String(name), toneWav(1234.0, 35));
    work.writeFile(QStringLiteral("voice/35m.wav"), "not a wav");
    const ToolRun run = runTool({QStringLiteral("say"), QStringLiteral("--order"), orderArgument(order), QStringLiteral("voice"), time});
    QCOMPARE(run.out, expected);
    // The broken 35m.wav does not spoil the exit code: not even in the row that asks for 8:35,
    // since the announcement is complete without it.
    QCOMPARE(run.exitCode, 0);
}

// One line per file of the pack make makes: name, tab, words as written.
void TestTools::wordsPrintTheScript_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("lines"); // some of the lines, as printed

    QTest::addRow("English by default") << QStringList{} << "English" << QStringList{"oclock.wav\to'clock", "15m.wav\tfifteen"};
    QTest::addRow("Japanese in kana") << QStringList{"--language", "ja"} << "Japanese"
                                      << QStringList{"04h.wav\tよじ", "30m.wav\tさんじゅっぷん", "02m.wav\tにふん"};
    QTest::addRow("Korean in Hangul, as written, not as respelled") << QStringList{"--language", "Korean"} << "Korean"
                                    << QStringList{"08h.wav\t여덟 시", "16m.wav\t십육 분", "00m.wav\t분"};
    QTest::addRow("Mandarin in Chinese characters") << QStringList{"--language", "cmn-latn-pinyin"} << "Mandarin"
                                                    << QStringList{"02h.wav\t两点", "0.wav\t零", "20m.wav\t二十分", "oclock.wav\t整"};
    QTest::addRow("German, silence before a one-digit minute") << QStringList{"--language", "de", "--order", "english"} << "German"
                                                               << QStringList{"0.wav\t", "25m.wav\tfünfundzwanzig"};
    QTest::addRow("French with its accents and hyphens") << QStringList{"--language", "fr-fr"} << "French"
                                                          << QStringList{"21m.wav\tvingt et une", "25m.wav\tvingt-cinq"};
    QTest::addRow("Spanish") << QStringList{"--language", "es"} << "Spanish" << QStringList{"0.wav\ty", "25m.wav\ty veinticinco"};
    QTest::addRow("Italian") << QStringList{"--language", "italian"} << "Italian" << QStringList{"01h.wav\tl'una", "23m.wav\te ventitré"};
}

void TestTools::wordsPrintTheScript()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, table);
    QFETCH(QStringList, lines);

    // Stays null when no table has the row's name, and the check after the loop then stops the
    // test before the pointer is used.
    const WordTable* words = nullptr;
    for (const WordTable* t : kWordTables)
        if (tableText(t->name) == table)
            words = t;
    QVERIFY(words);

    // Nothing is dropped by the split of blank lines: every line has a tab.
    const ToolRun run = runTool(QStringList{QStringLiteral("words")} + arguments);
    QCOMPARE(run.exitCode, 0);
    // The expected script is built from the table itself, in the order of packFileNames, so names,
    // words and their order are all compared. The few lines spelled out in a row guard against an
    // error that the table and the tool would share.
    QStringList expected;
    for (const QString& name : packFileNames(*words))
        expected << name + QLatin1Char('\t') + tableText(wordFor(*words, name));
    // Last, the chime, which no voice says and no pack needs.
    QVERIFY(!run.out.isEmpty());
    QVERIFY2(run.out.last().startsWith(QLatin1String("chime.wav\t(optional)")), qPrintable(run.out.last()));
    QCOMPARE(run.out.mid(0, run.out.size() - 1), expected);
    for (const QString& line : lines)
        QVERIFY2(run.out.contains(line), qPrintable(line));

    // A language belongs to one reading order. Asking for it in the other one must fail with 1 and
    // name the language, not print words that would come out in the wrong order.
    const ToolRun wrongOrder = runTool(QStringList{QStringLiteral("words"), QStringLiteral("--order"),
        words->order == ReadingOrder::English ? QStringLiteral("japanese") : QStringLiteral("english"),
        QStringLiteral("--language"), tableText(words->language)});
    QCOMPARE(wrongOrder.exitCode, 1);
    QVERIFY2(wrongOrder.err.contains(QLatin1String("no words for language")), qPrintable(wrongOrder.err));
}

// The words of the clips the reading order picks from each built-in pack,
// against the phrase a speaker of the language says on a clock: the hour
// one, joined tens, the full hour, the half hour, twelve o'clock.
void TestTools::speakerSaysTheTime_data()
{
    QTest::addColumn<const WordTable*>("table");
    QTest::addColumn<int>("hour12");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("phrase");


    // A one-digit minute takes three clips, 08h.wav, 0.wav and 05m.wav, and 0.wav says "oh". The
    // full hour takes its second word from oclock.wav. From 11 to 19 one clip says the minute; 25
    // is a tens word and a unit, or a whole clip with the same words.
    QTest::addRow("English 8:05: eight oh five") << &kEnglishWords << 8 << 5 << QStringLiteral("eight oh five");
    QTest::addRow("English 1:00: one o'clock") << &kEnglishWords << 1 << 0 << QStringLiteral("one o'clock");
    QTest::addRow("English 12:00: twelve o'clock") << &kEnglishWords << 12 << 0 << QStringLiteral("twelve o'clock");
    QTest::addRow("English 8:10: eight ten") << &kEnglishWords << 8 << 10 << QStringLiteral("eight ten");
    QTest::addRow("English 8:15: eight fifteen") << &kEnglishWords << 8 << 15 << QStringLiteral("eight fifteen");
    QTest::addRow("English 8:30: eight thirty") << &kEnglishWords << 8 << 30 << QStringLiteral("eight thirty");
    QTest::addRow("English 8:25: eight twenty five") << &kEnglishWords << 8 << 25 << QStringLiteral("eight twenty five");
    QTest::addRow("English 1:01: one oh one") << &kEnglishWords << 1 << 1 << QStringLiteral("one oh one");
    QTest::addRow("English 11:19: eleven nineteen") << &kEnglishWords << 11 << 19 << QStringLiteral("eleven nineteen");
    QTest::addRow("English 10:59: ten fifty nine") << &kEnglishWords << 10 << 59 << QStringLiteral("ten fifty nine");
    QTest::addRow("English 12:40: twelve forty") << &kEnglishWords << 12 << 40 << QStringLiteral("twelve forty");
    QTest::addRow("English 2:11: two eleven") << &kEnglishWords << 2 << 11 << QStringLiteral("two eleven");

    // The hour clip carries "Uhr", and 0.wav is silent, so 8:05 has no zero in it. German puts the
    // unit before the ten in one word, einundzwanzig, which cannot be joined from a tens clip and
    // a unit clip; such minutes need a whole clip like 25m.wav.
    QTest::addRow("German 8:25: acht Uhr fünfundzwanzig") << &kGermanWords << 8 << 25 << QStringLiteral("acht Uhr fünfundzwanzig");
    QTest::addRow("German 1:00: ein Uhr genau") << &kGermanWords << 1 << 0 << QStringLiteral("ein Uhr genau");
    QTest::addRow("German 1:01: ein Uhr eins") << &kGermanWords << 1 << 1 << QStringLiteral("ein Uhr eins");
    QTest::addRow("German 8:05: acht Uhr fünf") << &kGermanWords << 8 << 5 << QStringLiteral("acht Uhr fünf");
    QTest::addRow("German 8:10: acht Uhr zehn") << &kGermanWords << 8 << 10 << QStringLiteral("acht Uhr zehn");
    QTest::addRow("German 8:15: acht Uhr fünfzehn") << &kGermanWords << 8 << 15 << QStringLiteral("acht Uhr fünfzehn");
    QTest::addRow("German 8:30: acht Uhr dreißig") << &kGermanWords << 8 << 30 << QStringLiteral("acht Uhr dreißig");
    QTest::addRow("German 8:21: acht Uhr einundzwanzig") << &kGermanWords << 8 << 21 << QStringLiteral("acht Uhr einundzwanzig");
    QTest::addRow("German 12:00: zwölf Uhr genau") << &kGermanWords << 12 << 0 << QStringLiteral("zwölf Uhr genau");
    QTest::addRow("German 12:59: zwölf Uhr neunundfünfzig") << &kGermanWords << 12 << 59 << QStringLiteral("zwölf Uhr neunundfünfzig");
    QTest::addRow("German 7:17: sieben Uhr siebzehn") << &kGermanWords << 7 << 17 << QStringLiteral("sieben Uhr siebzehn");
    QTest::addRow("German 6:46: sechs Uhr sechsundvierzig") << &kGermanWords << 6 << 46 << QStringLiteral("sechs Uhr sechsundvierzig");
    QTest::addRow("German 11:31: elf Uhr einunddreißig") << &kGermanWords << 11 << 31 << QStringLiteral("elf Uhr einunddreißig");

    // The "y" belongs to the minute and not to the hour: 0.wav says it before a one-digit minute,
    // and 25m.wav holds "y veinticinco". The hour clip can then serve the full hour too, where "en
    // punto" follows without it. One o'clock takes the singular "la una".
    QTest::addRow("Spanish 8:25: las ocho y veinticinco") << &kSpanishWords << 8 << 25 << QStringLiteral("las ocho y veinticinco");
    QTest::addRow("Spanish 1:05: la una y cinco") << &kSpanishWords << 1 << 5 << QStringLiteral("la una y cinco");
    QTest::addRow("Spanish 1:00: la una en punto") << &kSpanishWords << 1 << 0 << QStringLiteral("la una en punto");
    QTest::addRow("Spanish 8:00: las ocho en punto") << &kSpanishWords << 8 << 0 << QStringLiteral("las ocho en punto");
    QTest::addRow("Spanish 12:00: las doce en punto") << &kSpanishWords << 12 << 0 << QStringLiteral("las doce en punto");
    QTest::addRow("Spanish 8:35: las ocho y treinta y cinco") << &kSpanishWords << 8 << 35 << QStringLiteral("las ocho y treinta y cinco");
    QTest::addRow("Spanish 8:10: las ocho y diez") << &kSpanishWords << 8 << 10 << QStringLiteral("las ocho y diez");
    QTest::addRow("Spanish 8:15: las ocho y quince") << &kSpanishWords << 8 << 15 << QStringLiteral("las ocho y quince");
    QTest::addRow("Spanish 8:30: las ocho y treinta") << &kSpanishWords << 8 << 30 << QStringLiteral("las ocho y treinta");
    QTest::addRow("Spanish 8:16: las ocho y dieciséis") << &kSpanishWords << 8 << 16 << QStringLiteral("las ocho y dieciséis");
    QTest::addRow("Spanish 8:21: las ocho y veintiuno") << &kSpanishWords << 8 << 21 << QStringLiteral("las ocho y veintiuno");
    QTest::addRow("Spanish 1:01: la una y uno") << &kSpanishWords << 1 << 1 << QStringLiteral("la una y uno");
    QTest::addRow("Spanish 11:59: las once y cincuenta y nueve") << &kSpanishWords << 11 << 59 << QStringLiteral("las once y cincuenta y nueve");

    // Italian joins tens and units and drops a vowel before one and eight: ventuno, ventotto.
    // Clips for "venti" and "uno" in a row would be wrong, so these need whole clips. Twenty-three
    // also gains an accent, ventitré, and the hour one is l'una.
    QTest::addRow("Italian 8:21: le otto e ventuno") << &kItalianWords << 8 << 21 << QStringLiteral("le otto e ventuno");
    QTest::addRow("Italian 8:15: le otto e quindici") << &kItalianWords << 8 << 15 << QStringLiteral("le otto e quindici");
    QTest::addRow("Italian 1:15: l'una e quindici") << &kItalianWords << 1 << 15 << QStringLiteral("l'una e quindici");
    QTest::addRow("Italian 1:00: l'una in punto") << &kItalianWords << 1 << 0 << QStringLiteral("l'una in punto");
    QTest::addRow("Italian 12:00: le dodici in punto") << &kItalianWords << 12 << 0 << QStringLiteral("le dodici in punto");
    QTest::addRow("Italian 8:05: le otto e cinque") << &kItalianWords << 8 << 5 << QStringLiteral("le otto e cinque");
    QTest::addRow("Italian 8:30: le otto e trenta") << &kItalianWords << 8 << 30 << QStringLiteral("le otto e trenta");
    QTest::addRow("Italian 8:28: le otto e ventotto") << &kItalianWords << 8 << 28 << QStringLiteral("le otto e ventotto");
    QTest::addRow("Italian 8:23: le otto e ventitré") << &kItalianWords << 8 << 23 << QStringLiteral("le otto e ventitré");
    QTest::addRow("Italian 8:10: le otto e dieci") << &kItalianWords << 8 << 10 << QStringLiteral("le otto e dieci");
    QTest::addRow("Italian 11:41: le undici e quarantuno") << &kItalianWords << 11 << 41 << QStringLiteral("le undici e quarantuno");
    QTest::addRow("Italian 8:38: le otto e trentotto") << &kItalianWords << 8 << 38 << QStringLiteral("le otto e trentotto");
    QTest::addRow("Italian 1:01: l'una e uno") << &kItalianWords << 1 << 1 << QStringLiteral("l'una e uno");

    // Minutes are feminine in French, so a minute that ends in one says "une": une, vingt et une,
    // trente et une. The hour one has no plural, "une heure", and the other hours say "heures".
    QTest::addRow("French 8:05: huit heures cinq") << &kFrenchWords << 8 << 5 << QStringLiteral("huit heures cinq");
    QTest::addRow("French 1:21: une heure vingt et une") << &kFrenchWords << 1 << 21 << QStringLiteral("une heure vingt et une");
    QTest::addRow("French 12:00: douze heures pile") << &kFrenchWords << 12 << 0 << QStringLiteral("douze heures pile");
    QTest::addRow("French 1:00: une heure pile") << &kFrenchWords << 1 << 0 << QStringLiteral("une heure pile");
    QTest::addRow("French 8:25: huit heures vingt-cinq") << &kFrenchWords << 8 << 25 << QStringLiteral("huit heures vingt-cinq");
    QTest::addRow("French 8:01: huit heures une") << &kFrenchWords << 8 << 1 << QStringLiteral("huit heures une");
    QTest::addRow("French 8:10: huit heures dix") << &kFrenchWords << 8 << 10 << QStringLiteral("huit heures dix");
    QTest::addRow("French 8:17: huit heures dix-sept") << &kFrenchWords << 8 << 17 << QStringLiteral("huit heures dix-sept");
    QTest::addRow("French 8:30: huit heures trente") << &kFrenchWords << 8 << 30 << QStringLiteral("huit heures trente");
    QTest::addRow("French 8:31: huit heures trente et une") << &kFrenchWords << 8 << 31 << QStringLiteral("huit heures trente et une");
    QTest::addRow("French 8:59: huit heures cinquante-neuf") << &kFrenchWords << 8 << 59 << QStringLiteral("huit heures cinquante-neuf");
    QTest::addRow("French 11:11: onze heures onze") << &kFrenchWords << 11 << 11 << QStringLiteral("onze heures onze");
    QTest::addRow("French 8:40: huit heures quarante") << &kFrenchWords << 8 << 40 << QStringLiteral("huit heures quarante");

    // The phrases are written without spaces. At the full hour the hour clip stands alone. The
    // counter for minutes changes its sound with the number before it, ふん or ぷん, and a round ten
    // shortens to じゅっぷん, which is why a ten and a counter cannot simply be put side by side.
    QTest::addRow("Japanese 8:25: はちじにじゅうごふん") << &kJapaneseWords << 8 << 25 << QStringLiteral("はちじにじゅうごふん");
    QTest::addRow("Japanese 8:10: はちじじゅっぷん") << &kJapaneseWords << 8 << 10 << QStringLiteral("はちじじゅっぷん");
    QTest::addRow("Japanese 4:30: よじさんじゅっぷん") << &kJapaneseWords << 4 << 30 << QStringLiteral("よじさんじゅっぷん");
    QTest::addRow("Japanese 7:00: しちじ") << &kJapaneseWords << 7 << 0 << QStringLiteral("しちじ");
    QTest::addRow("Japanese 9:01: くじいっぷん") << &kJapaneseWords << 9 << 1 << QStringLiteral("くじいっぷん");
    QTest::addRow("Japanese 1:02: いちじにふん") << &kJapaneseWords << 1 << 2 << QStringLiteral("いちじにふん");
    QTest::addRow("Japanese 12:00: じゅうにじ") << &kJapaneseWords << 12 << 0 << QStringLiteral("じゅうにじ");
    QTest::addRow("Japanese 8:08: はちじはっぷん") << &kJapaneseWords << 8 << 8 << QStringLiteral("はちじはっぷん");
    QTest::addRow("Japanese 6:06: ろくじろっぷん") << &kJapaneseWords << 6 << 6 << QStringLiteral("ろくじろっぷん");
    QTest::addRow("Japanese 3:03: さんじさんぷん") << &kJapaneseWords << 3 << 3 << QStringLiteral("さんじさんぷん");
    QTest::addRow("Japanese 4:44: よじよんじゅうよんぷん") << &kJapaneseWords << 4 << 44 << QStringLiteral("よじよんじゅうよんぷん");
    QTest::addRow("Japanese 11:50: じゅういちじごじゅっぷん") << &kJapaneseWords << 11 << 50 << QStringLiteral("じゅういちじごじゅっぷん");
    QTest::addRow("Japanese 9:59: くじごじゅうきゅうふん") << &kJapaneseWords << 9 << 59 << QStringLiteral("くじごじゅうきゅうふん");
    QTest::addRow("Japanese 2:11: にじじゅういっぷん") << &kJapaneseWords << 2 << 11 << QStringLiteral("にじじゅういっぷん");

    // Hours use the native Korean numbers and minutes the Chinese-based ones, so the same number
    // has different words in the two clips. These rows expect the standard spelling; the respelled
    // forms given to the voice, as for eight and sixteen, must not show up here.
    QTest::addRow("Korean 8:16: 여덟 시 십육 분") << &kKoreanWords << 8 << 16 << QStringLiteral("여덟 시 십육 분");
    QTest::addRow("Korean 1:00: 한 시") << &kKoreanWords << 1 << 0 << QStringLiteral("한 시");
    QTest::addRow("Korean 2:05: 두 시 오 분") << &kKoreanWords << 2 << 5 << QStringLiteral("두 시 오 분");
    QTest::addRow("Korean 3:10: 세 시 십 분") << &kKoreanWords << 3 << 10 << QStringLiteral("세 시 십 분");
    QTest::addRow("Korean 4:30: 네 시 삼십 분") << &kKoreanWords << 4 << 30 << QStringLiteral("네 시 삼십 분");
    QTest::addRow("Korean 5:21: 다섯 시 이십일 분") << &kKoreanWords << 5 << 21 << QStringLiteral("다섯 시 이십일 분");
    QTest::addRow("Korean 6:46: 여섯 시 사십육 분") << &kKoreanWords << 6 << 46 << QStringLiteral("여섯 시 사십육 분");
    QTest::addRow("Korean 7:07: 일곱 시 칠 분") << &kKoreanWords << 7 << 7 << QStringLiteral("일곱 시 칠 분");
    QTest::addRow("Korean 9:59: 아홉 시 오십구 분") << &kKoreanWords << 9 << 59 << QStringLiteral("아홉 시 오십구 분");
    QTest::addRow("Korean 10:01: 열 시 일 분") << &kKoreanWords << 10 << 1 << QStringLiteral("열 시 일 분");
    QTest::addRow("Korean 11:11: 열한 시 십일 분") << &kKoreanWords << 11 << 11 << QStringLiteral("열한 시 십일 분");
    QTest::addRow("Korean 12:00: 열두 시") << &kKoreanWords << 12 << 0 << QStringLiteral("열두 시");
    QTest::addRow("Korean 12:36: 열두 시 삼십육 분") << &kKoreanWords << 12 << 36 << QStringLiteral("열두 시 삼십육 분");

    // Two o'clock is 两点, while the minute two is 二. 0.wav says 零 before a one-digit minute, and
    // the full hour ends in 整 from oclock.wav.
    QTest::addRow("Mandarin 8:15: 八点十五分") << &kMandarinWords << 8 << 15 << QStringLiteral("八点十五分");
    QTest::addRow("Mandarin 8:05: 八点零五分") << &kMandarinWords << 8 << 5 << QStringLiteral("八点零五分");
    QTest::addRow("Mandarin 2:00: 两点整") << &kMandarinWords << 2 << 0 << QStringLiteral("两点整");
    QTest::addRow("Mandarin 8:00: 八点整") << &kMandarinWords << 8 << 0 << QStringLiteral("八点整");
    QTest::addRow("Mandarin 12:00: 十二点整") << &kMandarinWords << 12 << 0 << QStringLiteral("十二点整");
    QTest::addRow("Mandarin 1:01: 一点零一分") << &kMandarinWords << 1 << 1 << QStringLiteral("一点零一分");
    QTest::addRow("Mandarin 8:25: 八点二十五分") << &kMandarinWords << 8 << 25 << QStringLiteral("八点二十五分");
    QTest::addRow("Mandarin 8:30: 八点三十分") << &kMandarinWords << 8 << 30 << QStringLiteral("八点三十分");
    QTest::addRow("Mandarin 8:10: 八点十分") << &kMandarinWords << 8 << 10 << QStringLiteral("八点十分");
    QTest::addRow("Mandarin 11:59: 十一点五十九分") << &kMandarinWords << 11 << 59 << QStringLiteral("十一点五十九分");
    QTest::addRow("Mandarin 2:22: 两点二十二分") << &kMandarinWords << 2 << 22 << QStringLiteral("两点二十二分");
    QTest::addRow("Mandarin 8:40: 八点四十分") << &kMandarinWords << 8 << 40 << QStringLiteral("八点四十分");
    QTest::addRow("Mandarin 10:20: 十点二十分") << &kMandarinWords << 10 << 20 << QStringLiteral("十点二十分");
}

void TestTools::speakerSaysTheTime()
{
    QFETCH(const WordTable*, table);
    QFETCH(int, hour12);
    QFETCH(int, minute);
    QFETCH(QString, phrase);

    // The table decides which whole-minute clips exist, and the reading order then picks among
    // them. With other clips the same time may be made of other files, though the phrase has to
    // stay the same.
    const QStringList files = spokenFileNames(table->order, hour12, minute, packWholeMinutes(*table));
    QCOMPARE(writtenPhrase(*table, files), phrase);
    // A file that the order picks but make does not write would leave a gap in the announcement,
    // even if its word were in the table.
    for (const QString& file : files)
        QVERIFY2(packFileNames(*table).contains(file), qPrintable(file));
}

// Every minute of a few hours of each built-in pack, against the phrase
// the language's own counting rules give.
void TestTools::speakerSaysEveryMinute_data()
{
    QTest::addColumn<const WordTable*>("table");
    for (const WordTable* table : kWordTables)
        QTest::addRow("%s says every minute as a speaker does", table->name.data()) << table;
}

void TestTools::speakerSaysEveryMinute()
{
    QFETCH(const WordTable*, table);
    // Mistakes are collected, and the comparison comes after the loops, so a single run shows more
    // than the first wrong minute. Seven hours of 60 minutes make 420 phrases for each table.
    QStringList wrong;
    for (const int hour12 : {1, 2, 4, 7, 8, 9, 12})
        for (int minute = 0; minute < 60; ++minute) {
            const QString said = writtenPhrase(*table, spokenFileNames(table->order, hour12, minute, packWholeMinutes(*table)));
            // The expected phrase comes from counting rules kept apart from the tables, so a slip
            // in a table is not copied into the expectation.
            const QString expected = speakerPhrase(table->name, hour12, minute);
            if (said != expected)
                wrong << QStringLiteral("%1:%2 says \"%3\", not \"%4\"").arg(hour12).arg(minute, 2, 10, QLatin1Char('0')).arg(said, expected);
        }
    QCOMPARE(wrong, QStringList());
}

// The phonemes espeak-ng gives each respelled word: a new version that reads
// one otherwise shows here. Every respelling of the tables has its row.
void TestTools::respelledWordsKeepTheirPhonemes_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("phonemes");

    QTest::addRow("Korean eight o'clock ends in [l], not [p]") << "ko" << "여덜 시" << "j@d'@L s'i";
    QTest::addRow("Korean sixteen minutes takes its nasal") << "ko" << "심뉵 분" << "s'imnjuq p'un";
    QTest::addRow("Korean twenty-six minutes takes its nasal") << "ko" << "이심뉵 분" << "is'imnjuq p'un";
    // Pairs of a syllable with its tone number and the phonemes it must give. Each pair becomes a
    // row of its own, so one changed syllable is reported by name and does not hide the others.
    const char* pinyin[][2] = {{"yi1", "j'i55_|"}, {"er4", "'@r51_|"}, {"liang3", "l'iA214N_|"}, {"san1", "s'a55n_|"},
        {"si4", "s'i[51_|"}, {"wu3", "w'u214_|"}, {"liu4", "l'iou51_|"}, {"qi1", "tS;h'i55_|"}, {"ba1", "p'A55_|"},
        {"jiu3", "tS;'iou214_|"}, {"shi2", "s.'i.35_|"}, {"ling2", "l'i35N_|"}, {"dian3", "t'iE214n_|"},
        {"fen1", "f'@55n_|"}, {"zheng3", "ts.'@214N_|"}};
    for (const auto& syllable : pinyin)
        QTest::addRow("Mandarin %s", syllable[0]) << "cmn-latn-pinyin" << syllable[0] << syllable[1];
}

void TestTools::respelledWordsKeepTheirPhonemes()
{
    QFETCH(QString, voice);
    QFETCH(QString, text);
    QFETCH(QString, phonemes);

    QString error;
    const auto espeak = EspeakVoice::open(voice, error);
    QVERIFY2(espeak, qPrintable(error));
    // Asks for phonemes and compares text, not sound, so the result does not depend on levels or
    // timing. The strings have to match to the letter, stress and tone marks included.
    QCOMPARE(QString::fromStdString(espeak->phonemes(text.toStdString())), phonemes);

    // Each respelling of that voice's table is pinned by some row.
    if (QTest::currentDataTag() != QByteArrayLiteral("Korean eight o'clock ends in [l], not [p]"))
        return;
    // Reached in one row alone, the one whose name is compared just above; if that row is renamed,
    // the comparison has to follow or this scan never runs. It walks the tables except the
    // Mandarin one, whose syllables have rows of their own, and fails for a respelling that is not
    // listed here. A new respelling thus needs an entry here and a row above.
    QStringList pinned{QStringLiteral("여덜"), QStringLiteral("심뉵")};
    for (const WordTable* table : kWordTables)
        for (const Respelling& r : table->respellings)
            if (table->language != "cmn-latn-pinyin")
                QVERIFY2(pinned.contains(tableText(r.spoken).trimmed()), r.spoken.data());
}

// Each clip of a phrase is cut from the phrase said whole, so that the
// clips joined are as long as the phrase itself and not as the words said
// one by one.
void TestTools::espeakClipsAreCutFromThePhrase()
{
    QString error;
    const auto engine = openEngine(Engine::Espeak, QStringLiteral("it"), "it", error);
    QVERIFY2(engine, qPrintable(error));
    // Each entry holds the text before, the word itself and the text after. The two entries
    // describe the same sentence seen from its two halves, so the engine can say it whole and cut
    // it.
    const std::vector<WordInContext> words{{"", "le otto", "e ventuno"}, {"le otto", "e ventuno", ""}};
    const auto clips = engine->speak(words, error);
    QVERIFY2(clips && clips->size() == 2, qPrintable(error));
    // The same sentence as a single word without neighbours: its length is the measure for the two
    // pieces together.
    const auto whole = engine->speak({{"", "le otto e ventuno", ""}}, error);
    QVERIFY2(whole && whole->size() == 1, qPrintable(error));
    const double joined = static_cast<double>((*clips)[0].size() + (*clips)[1].size());
    const double said = static_cast<double>((*whole)[0].size());
    // The pieces may differ from the whole by 2 percent: for 30000 samples, between 29400 and
    // 30600. Words said separately would each have their own ending and come out longer than that.
    QVERIFY2(std::abs(joined / said - 1.0) < 0.02, qPrintable(QStringLiteral("%1 of %2 samples").arg(joined).arg(said)));
    // Each ends where the next begins: the first holds no part of ventuno.
    QVERIFY((*clips)[0].size() < (*clips)[1].size());
}

void TestTools::sayPrintsTheFilesOfATime_data()
{
    QTest::addColumn<ReadingOrder>("order");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QStringList>("expected");

    // The same quarter past eight in both orders: the Japanese one joins the ten and the five, the
    // English one has a single clip for 15.
    QTest::addRow("quarter past eight, Japanese") << ReadingOrder::Japanese << "08:15" << QStringList{"08h.wav", "10.wav", "05m.wav"};
    QTest::addRow("quarter past eight, English") << ReadingOrder::English << "08:15" << QStringList{"08h.wav", "15m.wav"};
    QTest::addRow("five past eight, English") << ReadingOrder::English << "8:05" << QStringList{"08h.wav", "0.wav", "05m.wav"};
    // Hours are folded onto a 12-hour dial: 0 becomes 12 and 13 becomes 1, so no clip for hour 0
    // is ever asked for. The full hour adds oclock.wav in the English order and nothing in the
    // Japanese one.
    QTest::addRow("midnight, English") << ReadingOrder::English << "00:00" << QStringList{"12h.wav", "oclock.wav"};
    QTest::addRow("noon, Japanese") << ReadingOrder::Japanese << "12:00" << QStringList{"12h.wav"};
    QTest::addRow("afternoon hour on the 12-hour dial") << ReadingOrder::English << "13:07" << QStringList{"01h.wav", "0.wav", "07m.wav"};
    // A round ten in the Japanese order is the tens clip followed by 00m.wav, the counter alone.
    // In the English order, as in the next row, the tens clip is already the whole minute.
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
    // Success needs a sound output that opens, not just good files: without one the tool returns
    // 1, as sayWithoutSoundFailsInOneLine shows.
    QCOMPARE(run.exitCode, 0);
}

void TestTools::sayReportsAFileThatStaysSilent()
{
    WorkDir work;
    writeTonePack(work, QStringLiteral("voice"), ReadingOrder::English);
    // One clip is gone and another is there without being a WAV, so that both reports are wanted
    // from the same run and the first problem must not end it.
    QVERIFY(QFile::remove(QStringLiteral("voice/15m.wav")));
    work.writeFile(QStringLiteral("voice/08h.wav"), "not a wav");
    const ToolRun run = runTool({QStringLiteral("say"), QStringLiteral("--order"), QStringLiteral("english"),
        QStringLiteral("voice"), QStringLiteral("20:15")});
    // The output lists the files the time asks for, not the ones that were heard, so both names
    // appear here although neither plays.
    QCOMPARE(run.out, (QStringList{"08h.wav", "15m.wav"}));
    QVERIFY2(run.err.contains(QLatin1String("unplayable: 08h.wav")), qPrintable(run.err));
    QVERIFY2(run.err.contains(QLatin1String("missing: 15m.wav")), qPrintable(run.err));
    QCOMPARE(run.exitCode, 1);
}

// Without any sound output (no server, and an ALSA that knows no device)
// nothing is heard, and the tool says so in one line of its own, with none
// of the sound library's.
void TestTools::sayWithoutSoundFailsInOneLine()
{
    WorkDir work;
    writeTonePack(work, QStringLiteral("voice"), ReadingOrder::English);
    // An empty configuration defines no ALSA device, so opening one fails on any machine, with or
    // without a sound card.
    work.writeFile(QStringLiteral("no-devices.conf"), "");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pins SDL to ALSA. Left to choose, it could find a sound server and play after all.
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("alsa"));
    environment.insert(QStringLiteral("ALSA_CONFIG_PATH"), work.filePath(QStringLiteral("no-devices.conf")));
    const ToolRun run = runProgram(QStringLiteral(ZEPA_VOICE_TOOL),
        {QStringLiteral("say"), QStringLiteral("--order"), QStringLiteral("english"), QStringLiteral("voice"), QStringLiteral("08:15")},
        environment);
    QCOMPARE(run.out, (QStringList{"08h.wav", "15m.wav"}));
    const QStringList said = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line in total: messages that the sound library writes by itself would raise the count.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith(QLatin1String("zepatone-voice: nothing was played: no sound output could be opened")),
        qPrintable(run.err));
    QCOMPARE(run.exitCode, 1);
}

// Levels in dB of a clip's 10 ms windows: its loudest, its last, its first
// and the quietest of the five after the first.
struct EdgeLevels {
    double loudest;
    double last;
    double first;
    // Far below first when a clip starts with a scrap of sound, falls silent and only then says
    // its word.
    double dipAfterFirst;
};

EdgeLevels edgeLevels(const Samples& clip, int rate)
{
    // Ten milliseconds, 220 frames at 22050 Hz. The rate has to be at least 200, since half of
    // this is the step of the loop below and a step of zero would never end.
    const auto window = static_cast<std::size_t>(rate / 100);
    // The mean power of one window in dB of raw sample units, so the numbers are good for
    // differences and are not dBFS: a steady 100 reads 40 dB. The sum is always divided by a full
    // window, so one that runs past the end of the clip reads lower. The tiny 1e-9 keeps the
    // logarithm finite: silence reads -90.
    const auto level = [&clip, window](std::size_t begin) {
        double sum = 0.0;
        for (std::size_t i = begin; i < begin + window && i < clip.size(); ++i)
            sum += static_cast<double>(clip[i]) * clip[i];
        return 10.0 * std::log10(sum / static_cast<double>(window) + 1e-9);
    };
    // The two extreme start values give way to the first real level in the loops below. A clip
    // shorter than a window has its last window start at 0, which also keeps the unsigned
    // subtraction from wrapping round.
    EdgeLevels levels{-1e9, level(clip.size() > window ? clip.size() - window : 0), level(0), 1e9};
    // Windows overlap by half, so a short loud stretch that falls across the edge of one lies
    // inside the next.
    for (std::size_t begin = 0; begin + window <= clip.size(); begin += window / 2)
        levels.loudest = std::max(levels.loudest, level(begin));
    // Looks at the stretch from 10 to 60 ms. A clip that ended earlier would read -90 dB here and
    // look like a dip, so this suits clips of at least 60 ms.
    for (std::size_t n = 1; n <= 5; ++n)
        levels.dipAfterFirst = std::min(levels.dipAfterFirst, level(n * window));
    return levels;
}

// A unit clip begins with its own word, not with a burst of the end of the
// word before (Festival's waveform runs behind its word times), and a round ten
// that ends an announcement fades as a phrase's end does instead of
// stopping at full voice.
void TestTools::englishClipsAreCutClean_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addRow("Festival") << "festival";
    QTest::addRow("espeak-ng") << "espeak";
}

void TestTools::englishClipsAreCutClean()
{
    QFETCH(QString, engine);
    if (!engineInstalled(*parseEngine(engine)))
        QSKIP(qPrintable(engine + QStringLiteral(" is not installed")));
    WorkDir work;
    const ToolRun made = runTool({QStringLiteral("make"), QStringLiteral("--order"), QStringLiteral("english"),
        QStringLiteral("--engine"), engine, QStringLiteral("voice")});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const auto clip = [](const QString& name) { return decodeWav(QStringLiteral("voice/") + name, 22050, 1); };
    // The units are the clips at risk of a scrap, as each is cut from a phrase in which another
    // word comes before it.
    for (int unit = 1; unit <= 9; ++unit) {
        const QString name = QStringLiteral("0%1m.wav").arg(unit);
        const auto wav = clip(name);
        QVERIFY2(wav, qPrintable(name));
        // A clip fails when some window in its first 60 ms lies 10 dB or more below its very first
        // one: beginning at 50 dB, a dip to 42 passes and a dip to 38 does not.
        const EdgeLevels levels = edgeLevels(wav->samples, wav->rate);
        // The end of the word before shows as a burst that falls silent
        // before the word begins.
        QVERIFY2(levels.dipAfterFirst > levels.first - 10.0,
            qPrintable(QStringLiteral("%1 begins at %2 dB, then falls to %3 dB").arg(name).arg(levels.first).arg(levels.dipAfterFirst)));
    }
    for (const char* name : {"20m.wav", "30m.wav", "40m.wav", "50m.wav"}) {
        const auto wav = clip(QLatin1String(name));
        QVERIFY2(wav, name);
        const EdgeLevels levels = edgeLevels(wav->samples, wav->rate);
        // The last 10 ms have to be more than 20 dB under the loudest window. A word cut off in
        // mid-voice would end close to its loudest level.
        QVERIFY2(levels.last < levels.loudest - 20.0,
            qPrintable(QStringLiteral("%1 ends at %2 dB, its loudest %3 dB").arg(QLatin1String(name)).arg(levels.last).arg(levels.loudest)));
    }
}

// A 16 kHz MBROLA voice's pack is written at 16 kHz: its header says the
// rate MBROLA itself renders the voice at, and its words last as long as
// the voice says them.
void TestTools::mbrolaPackPlaysAtTheVoicesOwnRate()
{
    const QString mbrola = QStandardPaths::findExecutable(QStringLiteral("mbrola"));
    const QString voiceFile = QStringLiteral("/usr/share/mbrola/fr1/fr1");
    // The program and the voice's data come in separate packages, so both are looked for; either
    // one missing skips the test.
    if (mbrola.isEmpty() || !QFileInfo(voiceFile).isFile())
        QSKIP("MBROLA's French voice fr1 is not installed (Debian packages mbrola mbrola-fr1)");
    WorkDir work;
    // MBROLA's own rendering of a pause, at the voice's own rate.
    work.writeFile(QStringLiteral("pause.pho"), "_ 100\n");
    // MBROLA itself is asked to render, so the expected rate comes from the voice and no number
    // has to be written into this test.
    const ToolRun own = runProgram(mbrola, {voiceFile, work.filePath(QStringLiteral("pause.pho")), work.filePath(QStringLiteral("own.wav"))});
    QVERIFY2(own.exitCode == 0, qPrintable(own.err));
    const QByteArray ownWav = work.readFile(QStringLiteral("own.wav"));
    // The rate is stored in the bytes 24 to 27 of the header, so at least 28 bytes must be there
    // before it is read.
    QVERIFY(ownWav.size() >= 28);
    const quint32 ownRate = qFromLittleEndian<quint32>(ownWav.constData() + 24);

    const ToolRun made = runTool({QStringLiteral("make"), QStringLiteral("--order"), QStringLiteral("english"),
        QStringLiteral("--voice"), QStringLiteral("mb-fr1"), QStringLiteral("voice")});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));
    const QByteArray clip = work.readFile(QStringLiteral("voice/08h.wav"));
    // A correct rate in the header is not enough by itself: samples converted wrongly could still
    // carry it. The comparison of durations below covers that.
    QCOMPARE(qFromLittleEndian<quint32>(clip.constData() + 24), ownRate);

    // The words as long as the voice says them at its own rate.
    QString error;
    const auto voice = EspeakVoice::open(QStringLiteral("mb-fr1"), error);
    QVERIFY2(voice, qPrintable(error));
    const Samples said = trimSilence(voice->speak("huit heures vingt-cinq."), static_cast<int>(ownRate));
    const double saidSeconds = static_cast<double>(said.size()) / ownRate;
    double packSeconds = 0.0;
    // The two clips together say the sentence spoken above: huit heures, then vingt-cinq.
    for (const char* name : {"08h.wav", "25m.wav"}) {
        const QByteArray wav = work.readFile(QStringLiteral("voice/") + QLatin1String(name));
        // Each clip's length in seconds comes from its own header, the way a player would time it.
        // Samples made at 16000 Hz but labelled 22050 would last 0.73 of the true time and miss
        // the 15 percent allowed below.
        packSeconds += static_cast<double>(monoSamples(wav).size()) / qFromLittleEndian<quint32>(wav.constData() + 24);
    }
    QVERIFY2(std::abs(packSeconds / saidSeconds - 1.0) < 0.15,
        qPrintable(QStringLiteral("%1 s in the pack, %2 s said").arg(packSeconds).arg(saidSeconds)));
}

// MBROLA's Spanish voice lacks diphones the Spanish words need: it would
// say them with silent gaps, so it makes no pack.
void TestTools::mbrolaVoiceThatLacksDiphonesIsRefused()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mbrola")).isEmpty() || !QFileInfo(QStringLiteral("/usr/share/mbrola/es2/es2")).isFile())
        QSKIP("MBROLA's Spanish voice es2 is not installed (Debian packages mbrola mbrola-es2)");
    WorkDir work;
    const ToolRun made = runTool({QStringLiteral("make"), QStringLiteral("--order"), QStringLiteral("english"),
        QStringLiteral("--voice"), QStringLiteral("mb-es2"), QStringLiteral("voice")});
    // The refusal has to come as a plain failure with its reason, before any clip is written: a
    // folder with some files in it would look like a pack.
    QCOMPARE(made.exitCode, 1);
    QVERIFY2(made.err.startsWith(QLatin1String("zepatone-voice: the MBROLA voice mb-es2 lacks diphones of '")), qPrintable(made.err));
    QVERIFY(QDir(QStringLiteral("voice")).entryList(QDir::Files).isEmpty());
}

// On a machine without Open JTalk and MBROLA the first run makes what it
// always made, and says once which of Debian's packages would give the
// languages made with espeak-ng a more natural voice.
void TestTools::firstRunNamesTheBetterVoicesItLacks()
{
    WorkDir work;
    QProcessEnvironment environment = startEnvironment(work);
    // Every program of the PATH but the two.
    work.makeFolder(QStringLiteral("bin"));
    // The names already linked. The first folder of the PATH that has a program wins, as in a
    // normal search, and a second link of the same name could not be made.
    QSet<QString> linked;
    for (const QString& folder : environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        for (const QFileInfo& program : QDir(folder).entryInfoList(QDir::Files | QDir::Executable)) {
            const QString name = program.fileName();
            if (name != QLatin1String("open_jtalk") && name != QLatin1String("mbrola") && !linked.contains(name)) {
                linked.insert(name);
                QVERIFY(QFile::link(program.absoluteFilePath(), work.filePath(QStringLiteral("bin/") + name)));
            }
        }
    // The PATH is now this one folder. The two engines cannot be found even where they are
    // installed, while the shell tools the script needs still are.
    environment.insert(QStringLiteral("PATH"), work.filePath(QStringLiteral("bin")));
    const ToolRun run = runProgram(QStringLiteral(ZEPA_START), {QStringLiteral("clock")}, environment);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // The languages that would use one of the two engines. They have to come out complete with
    // espeak-ng, since a missing better voice is no error.
    for (const char* name : {"Japanese", "German", "French"}) {
        const auto line = std::find_if(run.out.begin(), run.out.end(),
            [name](const QString& l) { return l.startsWith(QLatin1String(name) + QLatin1Char(':')); });
        QVERIFY2(line != run.out.end() && line->contains(QLatin1String(" made with espeak voice ")), name);
    }
    QCOMPARE(QDir(QStringLiteral("clock/Japanese")).entryList(QDir::Files).size(), packFileNames(kJapaneseWords).size());
    const QStringList said = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The advice is given once for the three languages together, not once for each pack, and
    // nothing else may appear on standard error.
    QCOMPARE(said.size(), 1);
    QVERIFY2(said.first().startsWith(QLatin1String("zepatone-start: Japanese, German and French made with espeak-ng; ")), qPrintable(said.first()));
    // The packages come from the same table the engines are described in, so a changed package
    // name needs no change here.
    for (const Engine better : {Engine::OpenJTalk, Engine::Mbrola})
        QVERIFY2(said.first().contains(tableText(engineInfo(better).packages)), qPrintable(said.first()));
    QVERIFY2(said.first().contains(QLatin1String("(contrib non-free)")), qPrintable(said.first()));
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
    // voice/10.wav is one of the tones that the test writes beforehand, so a file stands where the
    // folder should go.
    QTest::addRow("folder that is a file") << QStringList{"make", "--order", "english", "voice/10.wav"} << "cannot make the folder";
}

void TestTools::badArgumentsFail()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    WorkDir work;
    writeTonePack(work, QStringLiteral("voice"), ReadingOrder::English);
    const ToolRun run = runTool(arguments);
    // Greater than zero, not merely different from zero: the -1 of a run that crashed or hung must
    // not pass for a proper refusal.
    QVERIFY(run.exitCode > 0);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(run.out.isEmpty());
    // The rows that ask for a pack name this folder, apart from the one that names a file. A
    // refused request must not leave even an empty folder behind.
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
    // The lists stand for machines with different engines. The choice takes the list as an
    // argument and does not look at the real machine, so these rows give the same result wherever
    // they run.
    const QList<Engine> all{Engine::Festival, Engine::Flite, Engine::OpenJTalk, Engine::Mbrola, Engine::Espeak};
    const QList<Engine> noFestival{Engine::Flite, Engine::Espeak};
    const QList<Engine> espeakOnly{Engine::Espeak};
    const QList<Engine> before{Engine::Festival, Engine::Flite, Engine::Espeak};

    // The order of preference for English is Festival, Flite, espeak-ng. German and French prefer
    // MBROLA, Japanese prefers Open JTalk, and the remaining languages go to espeak-ng.
    QTest::addRow("English with everything: Festival") << "en" << "" << all << "festival";
    QTest::addRow("English without Festival: Flite") << "en" << "" << noFestival << "flite";
    QTest::addRow("English with espeak-ng alone") << "en" << "" << espeakOnly << "espeak";
    QTest::addRow("regional English counts as English") << "en-us" << "" << all << "festival";
    // espeak-ng comes first in this list and still loses: the preference decides, not the order in
    // which the engines were found.
    QTest::addRow("only Festival and espeak-ng") << "en" << "" << QList<Engine>{Engine::Espeak, Engine::Festival} << "festival";
    QTest::addRow("German with everything: MBROLA") << "de" << "" << all << "mbrola";
    QTest::addRow("French with everything: MBROLA") << "fr" << "" << all << "mbrola";
    QTest::addRow("regional French counts as French") << "fr-fr" << "" << all << "mbrola";
    QTest::addRow("Japanese with everything: Open JTalk") << "ja" << "" << all << "open-jtalk";
    QTest::addRow("German without MBROLA: espeak-ng") << "de" << "" << before << "espeak";
    QTest::addRow("Japanese without Open JTalk: espeak-ng") << "ja" << "" << before << "espeak";
    QTest::addRow("Spanish with everything: espeak-ng") << "es" << "" << all << "espeak";
    QTest::addRow("Italian with everything: espeak-ng") << "it" << "" << all << "espeak";
    QTest::addRow("Korean with everything: espeak-ng") << "ko" << "" << all << "espeak";
    QTest::addRow("Mandarin with everything: espeak-ng") << "cmn-latn-pinyin" << "" << all << "espeak";
    QTest::addRow("a language that starts like German") << "dex" << "" << all << "espeak";
    // An engine asked for by name is never swapped for another one. If it cannot speak the
    // language or is not installed, the answer is an error that says so.
    QTest::addRow("Open JTalk asked for Korean") << "ko" << "open-jtalk" << all << "the open-jtalk engine speaks only Japanese, not ko";
    QTest::addRow("MBROLA asked for Spanish") << "es" << "mbrola" << all << "the mbrola engine speaks only German and French, not es";
    QTest::addRow("Open JTalk asked for but missing") << "ja" << "open-jtalk" << before
                                                     << "(Debian packages: open-jtalk open-jtalk-mecab-naist-jdic hts-voice-nitech-jp-atr503-m001)";
    QTest::addRow("a language that starts like English") << "enx" << "" << all << "espeak";
    // Festival and Flite are there but speak English alone, so having some engine is not enough;
    // without espeak-ng this language has none left.
    QTest::addRow("Japanese with no espeak-ng") << "ja" << "" << QList<Engine>{Engine::Festival, Engine::Flite}
                                               << "no installed engine speaks ja";
    QTest::addRow("English with nothing at all") << "en" << "" << QList<Engine>{} << "no installed engine speaks en";
    QTest::addRow("Flite asked for by name") << "en" << "flite" << all << "flite";
    QTest::addRow("espeak-ng asked for by name for English") << "en" << "espeak" << all << "espeak";
    QTest::addRow("Festival asked for but missing") << "en" << "festival" << noFestival
                                                   << "the festival engine is not installed here (Debian packages: festival festvox-us-slt-hts)";
    QTest::addRow("Flite asked for but missing") << "en" << "flite" << espeakOnly << "flite1-dev";
    QTest::addRow("Festival asked for German") << "de" << "festival" << all << "the festival engine speaks only English, not de";
}

void TestTools::engineIsChosen()
{
    QFETCH(QString, language);
    QFETCH(QString, requested);
    QFETCH(QList<Engine>, installed);
    QFETCH(QString, expected);
    const EngineChoice choice = chooseEngine(language.toStdString(),
        requested.isEmpty() ? std::nullopt : parseEngine(requested), installed);
    // Exactly one of the two is filled: an engine with an empty error, or an error and no engine.
    // For an error the column holds a part of the message, so the rest of its wording is free to
    // change.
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
    // A link's target is read from the folder the link lies in, so ../outside.wav is the file
    // beside voice.
    QVERIFY(QFile::link(QStringLiteral("../outside.wav"), QStringLiteral("voice/08h.wav")));
    // This one points into a folder that does not exist. Writing through it would fail or create
    // something outside the pack, while replacing the link itself needs neither.
    QVERIFY(QFile::link(QStringLiteral("../nowhere/new.wav"), QStringLiteral("voice/15m.wav")));

    const ToolRun made = runTool({QStringLiteral("make"), QStringLiteral("--order"), QStringLiteral("english"),
        QStringLiteral("--engine"), QStringLiteral("espeak"), QStringLiteral("voice")});
    QVERIFY2(made.exitCode == 0, qPrintable(made.err));

    // Had the tool opened the old name for writing, the sound would be in this file now and the
    // link would still be in place.
    QCOMPARE(work.readFile(QStringLiteral("outside.wav")), QByteArray("the user's own file"));
    QVERIFY(!QFileInfo::exists(QStringLiteral("nowhere")));
    for (const QString& name : {QStringLiteral("voice/08h.wav"), QStringLiteral("voice/15m.wav")}) {
        QVERIFY2(!QFileInfo(name).isSymLink(), qPrintable(name));
        QVERIFY2(isDecodableWav(name), qPrintable(name));
    }
    // Only the clips: no temporary file is left behind.
    QCOMPARE(QDir(QStringLiteral("voice")).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
        packFileNames(kEnglishWords).size());
}

void TestTools::commandLineAnswers_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // The two failure codes mean different things. 2 is a command line that cannot be understood,
    // such as an unknown option or engine name; 1 is a well-formed request that cannot be met,
    // such as a language without words or an engine that does not speak it.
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
    QTest::addRow("voice tool, Open JTalk for Korean")
        << voice << QStringList{"make", "--order", "japanese", "--language", "ko", "--engine", "open-jtalk", "out"} << 1 << ""
        << "the open-jtalk engine speaks only Japanese, not ko";
    QTest::addRow("voice tool, MBROLA for Italian")
        << voice << QStringList{"make", "--order", "english", "--language", "it", "--engine", "mbrola", "out"} << 1 << ""
        << "the mbrola engine speaks only German and French, not it";
    QTest::addRow("voice tool, an espeak-ng voice named for MBROLA")
        << voice << QStringList{"make", "--order", "english", "--engine", "mbrola", "--voice", "fr", "out"} << 1 << ""
        << "'fr' is no MBROLA voice";
    QTest::addRow("voice tool, engines") << voice << QStringList{"engines"} << 0 << "festival\t" << "";
    QTest::addRow("voice tool, engines with an option") << voice << QStringList{"engines", "--order", "english"} << 2 << ""
                                                        << "engines takes no option";
    QTest::addRow("starter --help") << start << QStringList{"--help"} << 0 << "Usage: zepatone-start" << "";
    // Help wins over the folder that follows: nothing is made in it, which the list of names at
    // the end of the test confirms.
    QTest::addRow("starter -h before a folder") << start << QStringList{"-h", "somewhere"} << 0 << "Usage: zepatone-start" << "";
    QTest::addRow("starter --version") << start << QStringList{"--version"} << 0 << "zepatone-start " + version << "";
    // The reason comes on its own line, before the usage text, and both go to standard error.
    QTest::addRow("starter, unknown option") << start << QStringList{"--bogus"} << 2 << ""
                                             << "unknown option '--bogus'\nUsage: zepatone-start";
    QTest::addRow("starter, unknown option after a folder") << start << QStringList{"somewhere", "-x"} << 2 << ""
                                                            << "unknown option '-x'";
    QTest::addRow("starter, two folders") << start << QStringList{"one", "two"} << 2 << "" << "too many arguments";
    QTest::addRow("starter, --autostart without on or off") << start << QStringList{"--autostart"} << 2 << ""
                                                            << "--autostart takes on or off\nUsage: zepatone-start";
    QTest::addRow("starter, --autostart maybe") << start << QStringList{"--autostart", "maybe", "one"} << 2 << ""
                                                << "--autostart takes on or off, not 'maybe'";
    QTest::addRow("starter, --autostart with --speak") << start << QStringList{"--speak", "--autostart=on"} << 2 << ""
                                                       << "--autostart and --speak do not go together";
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
    // An empty column means that nothing at all may be printed there, so an error must not leak
    // into standard output.
    if (out.isEmpty())
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out.join(QLatin1Char('\n'))));
    else
        QVERIFY2(!run.out.isEmpty() && run.out.first().startsWith(out), qPrintable(run.out.join(QLatin1Char('\n'))));
    // An empty expectation is contained in any text, so the rows that succeed say nothing about
    // standard error.
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
    // Answered before anything on disk was touched, and the clock not started.
    for (const char* made : {"data", "home", "config", "somewhere", "one", "out", "clock.note"})
        QVERIFY2(!QFileInfo::exists(QLatin1String(made)), made);
}

void TestTools::firstRunMakesEveryLanguage()
{
    WorkDir work;
    // The folder's name has a space in it, so an unquoted variable in the script would split it
    // into two arguments or two folders.
    const ToolRun run = runStart(work, {QStringLiteral("clock folder")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    // The expected settings file is built up here in the order the script must write it, key and
    // value on separate lines, with CR LF at each end. The loop adds one pair per language.
    QByteArray settings = "*TimeInterval\r\n15min\r\n";
    QStringList lines;
    QMap<QString, Engine> engines;
    for (const LanguageSlot* slot : languageSlots()) {
        const QString name = tableText(slot->builtInName);
        QVERIFY2(isCompletePack(QStringLiteral("clock folder/") + name, slot->order), qPrintable(name));
        // With the whole-minute clips of its language, and nothing else.
        const QString tableName = name == QLatin1String("Chinese") ? QStringLiteral("Mandarin") : name;
        const auto table = std::find_if(kWordTables.begin(), kWordTables.end(),
            [&tableName](const WordTable* t) { return tableText(t->name) == tableName; });
        QVERIFY2(table != kWordTables.end(), qPrintable(name));
        // The engine is worked out the way the tool does by default, since it depends on what this
        // machine has. It is remembered by name for the summary lines checked further down.
        const Engine engine = *chooseEngine((*table)->language, std::nullopt, installedEngines((*table)->language)).engine;
        engines[name] = engine;
        const bool wholeFromTen = engineInfo(engine).wholeMinutesFromTen;
        // The clips found on disk are compared with those the table plans, minute by minute. The
        // file count after it then catches anything in the folder that belongs to no plan.
        QCOMPARE(checkPack(slot->order, QStringLiteral("clock folder/") + name, isDecodableWav).wholeMinutes,
            packWholeMinutes(**table, wholeFromTen));
        QCOMPARE(QDir(QStringLiteral("clock folder/") + name).entryList(QDir::Files | QDir::Hidden).size(),
            packFileNames(**table, wholeFromTen).size());
        // A slot is put in use by a key made of a star, its short name and "oN", followed by a
        // line with the folder's name. For German that gives *GermoN and German.
        settings += "*" + QByteArray(slot->shortName.data(), static_cast<qsizetype>(slot->shortName.size())) + "oN\r\n"
            + name.toLatin1() + "\r\n";
        lines << name;
    }
    settings += "*Language\r\nEnglish\r\n*AlrmoN\r\noFF\r\n*AlmTim\r\n08:00\r\n";
    // Then the quiet hours and the chime, each after a line that says what
    // it is and how to change it.
    const QByteArray written = work.readFile(QStringLiteral("clock folder/zepa01.ini"));
    // Only the start of the file is compared byte by byte; the rest has lines of explanation,
    // whose wording is checked just for the menu path they name.
    QCOMPARE(written.left(settings.size()), settings);
    // Splitting at the newline leaves the carriage return at the end of each part. Seven lines
    // that each end in a newline give eight parts, the last one empty.
    const QList<QByteArray> rest = written.mid(settings.size()).split('\n');
    QCOMPARE(rest.size(), 8);
    QVERIFY(!rest[0].startsWith('*') && !rest[1].startsWith('*') && rest[1].contains("Setting > Quiet Hours"));
    QCOMPARE(rest[2], QByteArray("*QuietHours\r"));
    QCOMPARE(rest[3], QByteArray("22:00-07:00\r"));
    QVERIFY(!rest[4].startsWith('*') && rest[4].contains("Setting > Chime"));
    QCOMPARE(rest[5], QByteArray("*ChimeOn\r"));
    QCOMPARE(rest[6], QByteArray("oFF\r"));
    QCOMPARE(rest[7], QByteArray());
    for (const QByteArray& line : rest.mid(0, 7))
        QVERIFY2(line.endsWith('\r') && !line.chopped(1).contains('\r'), line.constData());
    // As the clock reads it: the quiet hours on, the chime off.
    const ChoiceState read = restoredChoices(settingPairsOf(written, "UTF-8"));
    QVERIFY(read.quietHours);
    QCOMPARE(read.quietHours->text(), std::string("22:00-07:00"));
    QVERIFY(!read.chimeOn);
    QCOMPARE(read.languageFolder, QStringLiteral("English"));
    // The language folders and the settings file, nothing more: with eight slots nine entries,
    // hidden ones included, so a leftover build folder would show.
    QCOMPARE(QDir(QStringLiteral("clock folder")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        languageSlots().size() + 1);

    // One line per pack, English first, each made with the most natural
    // engine installed for its language, and saying so.
    QCOMPARE(run.out.size(), lines.size());
    // English is made first whatever its place in the slot table, and the others follow in table
    // order.
    lines.move(lines.indexOf(QStringLiteral("English")), 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QVERIFY2(run.out[i].startsWith(lines[i] + QStringLiteral(": ")), qPrintable(run.out[i]));
        QVERIFY2(run.out[i].contains(QStringLiteral(" made with %1 voice ").arg(tableText(engineInfo(engines[lines[i]]).name))),
            qPrintable(run.out[i]));
    }

    // Nothing better to suggest where every better engine is there.
    if (openJTalkInstalled() && mbrolaInstalled("de") && mbrolaInstalled("fr"))
        QVERIFY2(!run.err.contains(QLatin1String("made with espeak-ng")), qPrintable(run.err));

    // The clock is started in the folder, with no argument.
    QCOMPARE(work.readFile(QStringLiteral("clock.note")), QFileInfo(QStringLiteral("clock folder")).canonicalFilePath().toUtf8() + "\n\n");
}

void TestTools::firstRunLeavesWhatIsThere()
{
    WorkDir work;
    const QByteArray settings = "*TimeInterval\r\nNothing\r\n*Language\r\nGerman\r\n";
    work.writeFile(QStringLiteral("folder/zepa01.ini"), settings);
    work.writeFile(QStringLiteral("folder/English/08h.wav"), toneWav(440.0, 40));
    // Four different things are already in the way: a settings file, a voice folder with a single
    // clip, a file where a folder should go and, below, a link to nowhere. None of them may be
    // completed, replaced or followed.
    work.writeFile(QStringLiteral("folder/Korean"), "a file, not a folder");
    QVERIFY(QFile::link(QStringLiteral("nowhere"), QStringLiteral("folder/German")));

    const ToolRun run = runStart(work, {QStringLiteral("--speak"), QStringLiteral("folder")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    QCOMPARE(work.readFile(QStringLiteral("folder/zepa01.ini")), settings);
    // The folder keeps its one clip. An existing folder counts as the user's own, even if it is
    // far from a full pack.
    QCOMPARE(QDir(QStringLiteral("folder/English")).entryList(QDir::Files | QDir::Hidden), QStringList{"08h.wav"});
    QCOMPARE(work.readFile(QStringLiteral("folder/English/08h.wav")), toneWav(440.0, 40));
    QCOMPARE(work.readFile(QStringLiteral("folder/Korean")), QByteArray("a file, not a folder"));
    QVERIFY(QFileInfo(QStringLiteral("folder/German")).isSymLink());
    QVERIFY(!QFileInfo::exists(QStringLiteral("folder/nowhere")));

    QStringList made;
    for (const QString& line : run.out)
        made << line.section(QLatin1Char(':'), 0, 0);
    // The three names that were taken are absent and the other five come in slot order. English,
    // usually first, was there already.
    QCOMPARE(made, (QStringList{"Japanese", "Chinese", "French", "Spanish", "Italian"}));
    for (const QString& name : made)
        QVERIFY2(isCompletePack(QStringLiteral("folder/") + name, name == QLatin1String("Japanese") ? ReadingOrder::Japanese : ReadingOrder::English),
            qPrintable(name));

    // --speak reaches the clock, started in the folder.
    QCOMPARE(work.readFile(QStringLiteral("clock.note")), QFileInfo(QStringLiteral("folder")).canonicalFilePath().toUtf8() + "\n--speak\n");
}

void TestTools::autostartEntry_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Decides which of two places the entry goes to, so both the variable and the fallback to
    // .config in the home are covered.
    QTest::addColumn<bool>("configHome");  // XDG_CONFIG_HOME set, else the default under HOME
    // %1 in these two is the folder the script is run in.
    QTest::addColumn<QString>("execFolder"); // the Exec line's word after the program; empty: none
    QTest::addColumn<QString>("told");

    QTest::addRow("on: the default folder of the login") << QStringList{"--autostart", "on"} << false << QString()
                                                         << "the clock starts at login in its default folder";
    QTest::addRow("=on, under XDG_CONFIG_HOME") << QStringList{"--autostart=on"} << true << QString()
                                                << "the clock starts at login in its default folder";
    // Quoted, with the quoting's escapes and then the entry's own.
    QTest::addRow("on, a folder of odd characters given relative")
        << QStringList{"--autostart", "on", "my \"clock\" $HOME \\ 100%"} << false
        << QStringLiteral("\"%1/my \\\\\"clock\\\\\" \\\\$HOME \\\\\\\\ 100%%\"")
        << "the clock starts at login in %1/my \"clock\" $HOME \\ 100%";
}

// The entry is written in a scratch home, is valid, starts this script and,
// run, the clock; off removes it. Nothing else is made or started.
void TestTools::autostartEntry()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, configHome);
    QFETCH(QString, execFolder);
    QFETCH(QString, told);
    WorkDir work;
    // The marker is replaced by hand because some rows have none: replace leaves such a text as it
    // is, where arg() would print a warning. The path is the WorkDir's, so that has to exist by
    // now.
    execFolder.replace(QLatin1String("%1"), QDir::currentPath());
    told.replace(QLatin1String("%1"), QDir::currentPath());
    QProcessEnvironment environment = startEnvironment(work);
    // The variable may be set on the machine that runs the tests; left in place, it would send the
    // entry into a real configuration folder.
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    if (configHome)
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    const QString entry = (configHome ? work.filePath(QStringLiteral("config")) : work.filePath(QStringLiteral("home/.config")))
        + QStringLiteral("/autostart/zepatone.desktop");

    const ToolRun on = runProgram(QStringLiteral(ZEPA_START), arguments, environment);
    QVERIFY2(on.exitCode == 0, qPrintable(on.err));
    QCOMPARE(on.out.size(), 1);
    // Both values go in with one call, so a percent sign inside the path or the message is not
    // taken for a marker of its own.
    QVERIFY2(on.out.first().startsWith(QStringLiteral("zepatone-start: wrote %1; %2").arg(entry, told)), qPrintable(on.out.first()));
    for (const char* made : {"data", "clock.note", "my \"clock\" $HOME \\ 100%"})
        QVERIFY2(!QFileInfo::exists(QString::fromUtf8(made)), made);
    // The entry runs a program at login, so no one but the owner may be able to change it.
    QCOMPARE(QFileInfo(entry).permissions() & (QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    QCOMPARE(QDir(QFileInfo(entry).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("zepatone.desktop")});

    if (!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        const ToolRun valid = runProgram(QStringLiteral("desktop-file-validate"), {entry});
        // The validator also prints warnings while returning 0, so its output has to be empty as
        // well.
        QVERIFY2(valid.exitCode == 0 && valid.out.isEmpty(), qPrintable(valid.out.join(u'\n') + valid.err));
    } else {
        qWarning("desktop-file-validate is not installed; the entry was not validated");
    }
    QFile entryFile(entry);
    QVERIFY(entryFile.open(QIODevice::ReadOnly));
    const QByteArray text = entryFile.readAll();
    QVERIFY(text.startsWith("[Desktop Entry]\n"));
    QVERIFY(text.contains("\nType=Application\n"));
    // The entry holds the full path with links resolved, as a login session starts it from some
    // other folder and with its own PATH.
    const QString program = QFileInfo(QStringLiteral(ZEPA_START)).canonicalFilePath();
    const QString exec = execFolder.isEmpty() ? program : program + u' ' + execFolder;
    QVERIFY2(text.contains("\nExec=" + exec.toUtf8() + "\n"), text.constData());

    // The session runs the line as it stands: the clock starts in the
    // default folder, whose voice folders are there already.
    if (execFolder.isEmpty()) {
        // With the eight folders in place the run has no pack to make, so this part tests the
        // start of the clock and takes little time.
        for (const LanguageSlot* slot : languageSlots())
            work.makeFolder(QStringLiteral("data/zepatone/") + tableText(slot->builtInName));
        const ToolRun login = runProgram(exec, {}, environment);
        QVERIFY2(login.exitCode == 0, qPrintable(login.err));
        QCOMPARE(work.readFile(QStringLiteral("clock.note")),
                 QFileInfo(QStringLiteral("data/zepatone")).canonicalFilePath().toUtf8() + "\n\n");
    }

    const ToolRun off = runProgram(QStringLiteral(ZEPA_START), {QStringLiteral("--autostart"), QStringLiteral("off")}, environment);
    QVERIFY2(off.exitCode == 0, qPrintable(off.err));
    QCOMPARE(off.out, QStringList{QStringLiteral("zepatone-start: removed %1; the clock no longer starts at login").arg(entry)});
    QVERIFY(!QFileInfo::exists(entry));
    // Switching off twice is no error. The second answer says that there was nothing to remove,
    // and the exit code stays 0.
    const ToolRun again = runProgram(QStringLiteral(ZEPA_START), {QStringLiteral("--autostart"), QStringLiteral("off")}, environment);
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(again.out, QStringList{QStringLiteral("zepatone-start: there is no %1; the clock does not start at login").arg(entry)});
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
    // The engine expected to take over is found by the normal choice with Festival struck from the
    // list, so the test fits machines with and without Flite.
    installed.removeAll(Engine::Festival);
    const Engine next = *chooseEngine("en", std::nullopt, installed).engine;
    const QString nextName = tableText(engineInfo(next).name);

    WorkDir work;
    const QProcessEnvironment environment = withFailingFestival(work, startEnvironment(work));
    const ToolRun run = runProgram(firstRun ? QStringLiteral(ZEPA_START) : QStringLiteral(ZEPA_VOICE_TOOL), arguments, environment);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    // Festival's own reason, and what took its place.
    QVERIFY2(run.err.contains(QStringLiteral("Festival failed: text2wave: no voice today")), qPrintable(run.err));
    // The first run puts its packs inside the clock's folder, while make writes straight to the
    // folder it was given.
    const QString folder = firstRun ? QStringLiteral("clock folder/English") : QStringLiteral("English");
    // Festival was asked for by name, so its failure ends the run: no word of another engine and
    // no finished pack under the name.
    if (!fallsBack) {
        QVERIFY2(!run.err.contains(QStringLiteral("instead")), qPrintable(run.err));
        QVERIFY(!isCompletePack(folder, ReadingOrder::English));
        return;
    }
    QVERIFY2(run.err.contains(QStringLiteral("; making the pack with %1 instead").arg(nextName)), qPrintable(run.err));
    QVERIFY(isCompletePack(folder, ReadingOrder::English));
    // The first run prints one line per pack with English first, whereas make ends its progress
    // lines with the summary.
    const QString summary = firstRun ? run.out.first() : run.out.last();
    QVERIFY2(summary.startsWith(QStringLiteral("English: ")) && summary.contains(QStringLiteral(" made with %1 ").arg(nextName)),
        qPrintable(summary));
    // The first run builds a pack in a hidden folder before giving it its name. That working name
    // means nothing to the user and must not appear in a message.
    if (firstRun)
        QVERIFY2(!run.err.contains(QStringLiteral(".English.partial")), qPrintable(run.err));
}

void TestTools::fullDiskIsToldAndTheRunFails()
{
    WorkDir work;
    const QString folder = work.filePath(QStringLiteral("disk"));
    // Sixty-four kilobytes hold less than the English pack, so the disk fills while clips are
    // being written. The object follows the WorkDir and is therefore unmounted before it.
    SmallDisk disk(folder, "64k");
    if (!disk.mounted())
        QSKIP(qPrintable(disk.whyNot()));

    const ToolRun full = runStart(work, {folder});
    QCOMPARE(full.exitCode, 1);
    // The message has to name the language, the file by its place in the finished pack, and the
    // system's own reason. Multiline matching lets it stand anywhere among the other lines.
    QVERIFY2(full.err.contains(QRegularExpression(
                 QStringLiteral("^zepatone-start: could not make the English voice pack: cannot write English/\\S+\\.wav: "
                                "No space left on device$"),
                 QRegularExpression::MultilineOption)),
        qPrintable(full.err));
    QVERIFY2(!full.err.contains(QStringLiteral("Unknown error")), qPrintable(full.err));
    // Nothing half made is left; the packs that fitted are whole.
    QStringList made;
    // What is present has to be usable: no hidden working folder, and each visible folder a
    // complete pack in its own order. The names are kept, since the second half of the test
    // depends on which packs already existed.
    for (const QString& entry : entriesOf(folder)) {
        QVERIFY2(!entry.startsWith(QLatin1Char('.')), qPrintable(entry));
        if (entry == QLatin1String("zepa01.ini"))
            continue;
        made << entry;
        QVERIFY2(isCompletePack(folder + QLatin1Char('/') + entry, entry == QLatin1String("Japanese") || entry == QLatin1String("Korean")
                ? ReadingOrder::Japanese : ReadingOrder::English), qPrintable(entry));
    }
    // Packs made and packs complained of must add up to the number of slots, so none can fail
    // without a word.
    QCOMPARE(full.err.count(QStringLiteral("could not make the")), languageSlots().size() - made.size());
    // The clock still starts, with what there is.
    QCOMPARE(work.readFile(QStringLiteral("clock.note")), QFileInfo(folder).canonicalFilePath().toUtf8() + "\n\n");

    // With room again, a later run makes the rest and says how to put them in
    // use, as the settings of before name only what they named. A folder
    // name that reads like a key puts no slot in use.
    QVERIFY(disk.grow("64m"));
    const QByteArray settings = "*GermoN\r\nGerman\r\n*Us01oN\r\n*EngloN\r\n*Language\r\nGerman\r\n";
    work.writeFile(QStringLiteral("disk/zepa01.ini"), settings);
    // Takes the German pack away, so that the next run makes it again although the settings
    // already have it in use. It is the case of a new pack that needs no advice.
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
        // Advice is due for a pack that was missing before and is not named in the settings.
        // German was made anew too but is in use. English counts as not in use: its key appears
        // just as the folder name of another slot.
        if (!made.contains(name) && name != QLatin1String("German"))
            expected << name;
    }
    // Sorted on both sides, because the order of the advice lines does not matter here.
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
    // Temporary files go to a folder of the test's own, where the end of the test can see whether
    // any were left; in the shared one they could not be told from those of other programs.
    environment.insert(QStringLiteral("TMPDIR"), work.filePath(QStringLiteral("tmp")));
    // Started by hand and not through runProgram, which waits for the end: the signal has to
    // arrive while the script is still at work.
    QProcess start;
    start.setProcessEnvironment(environment);
    start.start(QStringLiteral(ZEPA_START), {QStringLiteral("folder")});
    // The process number used for the signal below is valid only once the program has started.
    QVERIFY(start.waitForStarted());

    // Stopped while the packs are being made.
    const auto halfMade = [] {
        for (const QString& entry : entriesOf(QStringLiteral("folder")))
            if (entry.endsWith(QLatin1String(".partial")) && !entriesOf(QStringLiteral("folder/") + entry).isEmpty())
                return true;
        return false;
    };
    // Polls every 5 ms for up to about 10 seconds until some working folder holds at least one
    // file. A signal sent at a fixed delay could come before the first clip or after the last one.
    for (int i = 0; i < 2000 && !halfMade(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVERIFY2(halfMade(), "no pack was being made");
    // The signal goes to the script's process alone, not to a group as a terminal would send it.
    // The script itself therefore has to stop the programs it started.
    QCOMPARE(::kill(static_cast<pid_t>(start.processId()), signal), 0);
    QVERIFY(start.waitForFinished(30000));
    QCOMPARE(start.exitStatus(), QProcess::NormalExit);
    // The script catches the signal, tidies up and then ends by itself with the shell's usual
    // code: 130 for SIGINT and 143 for SIGTERM. Dying from the signal directly would fail the
    // NormalExit check above.
    QCOMPARE(start.exitCode(), 128 + signal);

    // Only whole packs, no temporary folder or file, nothing still running,
    // and no clock.
    const QList<const LanguageSlot*> knownSlots = languageSlots();
    for (const QString& entry : entriesOf(QStringLiteral("folder"))) {
        QVERIFY2(!entry.startsWith(QLatin1Char('.')), qPrintable(entry));
        const auto slot = std::find_if(knownSlots.begin(), knownSlots.end(),
            [&entry](const LanguageSlot* s) { return tableText(s->builtInName) == entry; });
        QVERIFY2(slot != knownSlots.end(), qPrintable(entry));
        QVERIFY2(isCompletePack(QStringLiteral("folder/") + entry, (*slot)->order), qPrintable(entry));
    }
    QCOMPARE(entriesOf(QStringLiteral("tmp")), QStringList{});
    QStringList running = processesNaming(work.path());
    // A stopped child may need a moment to vanish, so the list is read again for up to 2 seconds.
    // The search goes by the scratch folder's path in the command line, which no other test run
    // shares.
    for (int i = 0; i < 100 && !running.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        running = processesNaming(work.path());
    }
    QVERIFY2(running.isEmpty(), qPrintable(running.join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("clock.note")));
}

// Runs without a graphical application, so no display is needed. The include after it brings in
// the generated meta object code, which a class with Q_OBJECT needs when it is declared in a
// source file.
QTEST_GUILESS_MAIN(TestTools)
#include "test_tools.moc"
