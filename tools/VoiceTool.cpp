/*
 * Parses the tool's command line, checks it and hands it to one method of Commands, which prints
 * to the two streams it was given and returns the exit code. Making a pack runs from choosing an
 * engine through speakPack, which opens a voice and says the words, to levelling the clips
 * together and replacing the files. No file is written before the whole pack has been spoken and
 * levelled, so an engine that fails halfway leaves the folder's old files as they were. Clips and
 * file names are tied together by position alone, so both must come from the same word table and
 * the same whole-minute flag. Checking and trying a folder share checkPack, and trying it then
 * plays the files through the sound device.
 */
#include "tools/VoiceTool.h"

#include "core/TableText.h"
#include "core/TimeText.h"
#include "speech/MediaDevice.h"
#include "speech/WavMediaDevice.h"
#include "core/SpokenTime.h"
#include "core/WavDecoder.h"
#include "speech/WavWriter.h"
#include "tools/PackWriter.h"
#include "tools/SpeechEngine.h"
#include "tools/Version.h"
#include "tools/PackCheck.h"
#include "tools/VoiceAudio.h"
#include "tools/WordTables.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>
#include <QTime>

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Read as Latin-1 and filled by arg(), so the text has to stay within Latin-1, and a percent sign
// before a digit is a place marker. The line break after each marker belongs to this text, not to
// the list put there.
constexpr auto kHelp = R"(Makes, checks and tries the voice folders of the talking clock.

Usage:
  zepatone-voice make  --order ORDER [--language LANG] [--engine ENGINE] [--voice VOICE] FOLDER
  zepatone-voice check --order ORDER FOLDER
  zepatone-voice say   --order ORDER FOLDER HH:MM
  zepatone-voice words [--order ORDER] [--language LANG]
  zepatone-voice engines

Commands:
  make   Synthesise every file of the language's pack into FOLDER (made if
         missing): the files the reading order needs and the whole-minute
         clips MMm.wav the language joins its minutes with, each cut from
         an announcement said whole, trimmed with short fades, the pack
         levelled as a whole to an EBU R128 loudness of -20 LUFS with every
         true peak at most -1 dBFS, 16-bit PCM mono WAV at the voice's own
         rate. A file already there is replaced, never written through.
  check  List each file of FOLDER that is missing, differently cased,
         cannot be played or is damaged (holds less than its header says),
         whole-minute clips and an optional chime.wav included, then how many
         of the 720 times of the dial can be spoken. Exits with 1 unless all
         of them can and every file there plays.
  say    Print the files the 24-hour time HH:MM is spoken with and play them
         the way the clock does, whole-minute clip included. Exits with 1,
         saying why, when nothing could be played.
  words  Print the recording script of the pack make makes for the language:
         one line per file, its name, a tab and the words said in it, as the
         language is written. Nothing after the tab: a short silence. Last,
         chime.wav, optional: a short sound before interval announcements.
  engines
         List the engines, one line each, tab-separated: name, installed or
         not installed, the languages it speaks (* for every one), what it
         is, and the Debian packages that bring it, with their sections.

Options:
  --order ORDER      japanese or english: the reading order of the folder's slot
                     (for words, the order of the language unless given)
  --language LANG    the language of the words (default en for the english
                     order, ja for the japanese one):
%1
  --engine ENGINE    the synthesiser; by default the most natural one installed
                     that speaks the language (English: Festival, Flite;
                     Japanese: Open JTalk; German, French: MBROLA; then
                     espeak-ng). On this machine:
%2
  --voice VOICE      a voice of the engine: for espeak-ng e.g. ja, en-us+f3, fr
                     (espeak-ng --voices; naming one without --engine picks
                     espeak-ng, or MBROLA for mb-de6, mb-fr1, ...), for Flite
                     cmu_us_slt or cmu_us_kal, for Festival
                     cmu_us_slt_arctic_hts, for Open JTalk an HTS voice by name
                     or path (nitech_jp_atr503_m001)
  -h, --help         Show this help.
  --version          Show the version.
)";

// Ends without a line break because usage() goes on with its own.
constexpr auto kUsage = "Usage: zepatone-voice make|check|say --order ORDER [OPTION]... FOLDER [HH:MM]\n"
                       "       zepatone-voice words [--order ORDER] [--language LANG]\n"
                       "       zepatone-voice engines";

// The length of a pack's silent clip: enough to be a WAV the clock plays,
// too short to be heard as a pause.
constexpr int kSilenceMs = 5;

// What words prints for the chime, which no voice says.
constexpr auto kChimeWords = "(optional) a short sound of your own, played before each interval announcement";

// How long say waits for the sound output to open before its first clip.
constexpr int kOutputWaitMs = 3000;

// The ALSA library writes its own lines to standard error whenever a device
// cannot be opened. Its handler is set through the library the sound output
// already loaded; without it there is nothing to quiet.
void quietAlsaHandler(const char*, int, const char*, int, const char*, ...) { }

void silenceAlsaErrors()
{
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    // Looked up by name at run time, so the tool needs no link to ALSA of its own; a null result
    // means no loaded library offers the function, and the call is skipped.
    if (void* set = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
        reinterpret_cast<SetHandler>(set)(quietAlsaHandler);
}

QString engineList()
{
    // Asked without a language, so MBROLA is not tested here for a voice of any particular one.
    const QList<Engine> installed = installedEngines();
    QString list;
    // The blanks line the list up with the help's option descriptions. Names are padded to ten
    // characters, the length of open-jtalk, and "(missing)" carries two blanks to be as wide as
    // "(installed)", so a longer engine name would push its row out of line.
    for (const EngineInfo& info : kEngines)
        list += QStringLiteral("                       %1 %2 %3\n")
                    .arg(tableText(info.name), -10)
                    .arg(installed.contains(info.engine) ? QStringLiteral("(installed)") : QStringLiteral("(missing)  "),
                        tableText(info.description));
    // The help text has its own line break after the marker; without this a blank line would
    // follow the list.
    list.chop(1);
    return list;
}

QString engineNames()
{
    QStringList names;
    for (const EngineInfo& info : kEngines)
        names << tableText(info.name);
    return names.join(QStringLiteral(", "));
}

// The table named by a language code or a table's name; null when none of
// that order has it.
const WordTable* wordTableNamed(ReadingOrder order, const QString& language)
{
    // A table's own name is tried first, in any case. Anything else is taken for a language code
    // and lowered before the lookup, so "FR" is looked up as "fr".
    for (const WordTable* table : kWordTables)
        if (table->order == order && language.compare(tableText(table->name), Qt::CaseInsensitive) == 0)
            return table;
    return wordTableFor(order, language.toLower().toStdString());
}

// The same in whichever order has it.
const WordTable* wordTableNamed(const QString& language)
{
    // The Japanese order is tried first, so a name that both orders know gives the table of that
    // order.
    for (const ReadingOrder order : {ReadingOrder::Japanese, ReadingOrder::English})
        if (const WordTable* table = wordTableNamed(order, language))
            return table;
    return nullptr;
}

// Each file's words with its neighbours in the announcements it is most
// often part of: an hour word is usually followed by minutes, a tens word
// usually by units. Hours are tried from eight on so the examples read
// naturally. Silent clips are no neighbours; all is spelled for the engine.
std::vector<WordInContext> wordsInContext(const WordTable& words, const QStringList& names, bool wholeFromTen)
{
    const ReadingOrder order = words.order;
    // Says which minutes the finished pack has as one clip, so that the announcements below are
    // split into the same files the pack will have.
    const WholeMinutes held = packWholeMinutes(words, wholeFromTen);
    const auto wordOf = [&](const QString& name) { return engineText(words, packWordsFor(words, name, wholeFromTen)); };
    // Every announcement's sounding files, worked out once for all names.
    std::vector<QStringList> announcements;
    // Twelve hours of sixty minutes make 720 announcements. Building them inside the loop over
    // names would repeat all that work for each file.
    announcements.reserve(12 * 60);
    for (int h = 0; h < 12; ++h) {
        for (int minute = 0; minute < 60; ++minute) {
            // Turns the loop's 0 to 11 into the hours 8 to 12 and then 1 to 7: h = 0 gives 7 % 12
            // + 1 = 8, h = 4 gives 12, h = 5 gives 1 and h = 11 gives 7. Since the first fitting
            // announcement is kept below, this order decides which example a word gets.
            QStringList files = spokenFileNames(order, (h + 7) % 12 + 1, minute, held);
            // Taken out before neighbours are looked up, so that the words on both sides of a
            // silent clip become each other's neighbours, as they are to the ear.
            files.removeIf([&](const QString& file) { return packWordsFor(words, file, wholeFromTen).empty(); });
            announcements.push_back(std::move(files));
        }
    }
    std::vector<WordInContext> result;
    // Counts for each file how often it ends an announcement and how often something follows it,
    // keeping the first example of either kind. The more frequent place then decides the phrasing
    // the engine is asked for.
    for (const QString& name : names) {
        std::optional<WordInContext> ending;
        std::optional<WordInContext> inside;
        int endings = 0;
        int insides = 0;
        for (const QStringList& files : announcements) {
            const qsizetype at = files.indexOf(name);
            if (at < 0)
                continue;
            // An empty before or after marks the start or end of the announcement; the choice
            // below, and the phrasing, rest on that.
            WordInContext word{at > 0 ? wordOf(files[at - 1]) : std::string(), wordOf(name),
                at + 1 < files.size() ? wordOf(files[at + 1]) : std::string()};
            // The slot and the counter are both picked from word.after, which has to happen before
            // word is moved away.
            auto& first = word.after.empty() ? ending : inside;
            ++(word.after.empty() ? endings : insides);
            if (!first)
                first = std::move(word);
        }
        // With 12 endings and 24 places inside, the inside example is used; with 12 of each, the
        // ending. A file that never ends an announcement takes its inside example, and one found
        // in no announcement at all is said alone, so result still has one entry per name, in the
        // order of names.
        result.push_back(insides > endings || !ending ? inside.value_or(WordInContext{{}, wordOf(name), {}}) : *ending);
    }
    return result;
}

QString orderName(ReadingOrder order)
{
    return tableText(orderOptionName(order));
}

QString wordTableList()
{
    QString list;
    for (const WordTable* table : kWordTables)
        list += QStringLiteral("                       %1 (%2, %3 order)\n")
                    .arg(QLatin1String(table->name), QLatin1String(table->language),
                         orderName(table->order));
    list.chop(1);
    return list;
}

// Compares with the same names that orderName prints, so what messages show is also what is
// accepted. An unknown order gives none, which runVoiceTool turns into a usage error.
std::optional<ReadingOrder> parseOrder(const QString& text)
{
    for (const ReadingOrder order : {ReadingOrder::Japanese, ReadingOrder::English})
        if (text.compare(orderName(order), Qt::CaseInsensitive) == 0)
            return order;
    return std::nullopt;
}

// One method per command. The streams are held by reference and must outlive the object. What
// check finds is its result and goes to the output stream, whereas say reports damaged or missing
// files on the error stream, apart from the file names it prints.
class Commands final {
public:
    Commands(QTextStream& out, QTextStream& err)
        : m_out(out)
        , m_err(err)
    {
    }

    // For a command line that is wrong in itself: it adds the usage lines and has its own exit
    // code. A well-formed command that could not be carried out goes through failure() instead.
    int usage(const QString& message)
    {
        m_err << "zepatone-voice: " << message << '\n' << kUsage << "\nTry 'zepatone-voice --help'.\n";
        return kExitUsage;
    }

    int failure(const QString& message)
    {
        m_err << "zepatone-voice: " << message << '\n';
        return kExitFailed;
    }

    // Settles which language to look for an engine in, lets speakPack try engines until one
    // delivers a pack, then levels and writes it. The words finally used are those of the opened
    // voice, which need not be the table asked for.
    int make(ReadingOrder order, const QString& languageName, std::optional<Engine> requested, const QString& voiceName,
        const QString& folder)
    {
        QElapsedTimer clock;
        clock.start();
        const WordTable* asked = languageName.isEmpty() ? &defaultWordTable(order) : wordTableNamed(order, languageName);
        if (!asked)
            return failure(QStringLiteral("no words for language '%1' in the %2 order; see --help").arg(languageName, orderName(order)));
        // A voice named without an engine is one of espeak-ng's, as it
        // always was, or one of MBROLA's through it (mb-fr1); the name of
        // one of espeak-ng's own begins with its language.
        const bool espeakVoiceNamed = !requested && !voiceName.isEmpty();
        // Setting requested here also rules out the fallback below: an engine implied by its voice
        // counts as asked for by name.
        if (espeakVoiceNamed)
            requested = voiceName.startsWith(QLatin1String("mb-"), Qt::CaseInsensitive) ? Engine::Mbrola : Engine::Espeak;
        // An MBROLA voice named is tried in whatever language it speaks,
        // which is known once it is open: it must say every phrase whole.
        const bool mbrolaVoiceNamed = requested == Engine::Mbrola && !voiceName.isEmpty();
        // Used to choose the engine, not the words. The voice "en-us+f3" alone gives "en-us", the
        // part before the plus sign; "mb-fr1" gives an empty string, which leaves the language to
        // the voice; --language gives the language of the table found for it.
        const std::string language = mbrolaVoiceNamed ? std::string()
            : !languageName.isEmpty()                 ? std::string(asked->language)
            : espeakVoiceNamed                        ? voiceName.section(QLatin1Char('+'), 0, 0).toLower().toStdString()
                                                      : std::string(asked->language);
        // An engine chosen for the user that fails gives way to the next one
        // of the table that speaks the language; one asked for by name does
        // not. A voice named for MBROLA is its own test of being installed.
        QList<Engine> untried = installedEngines(language);
        QString error;
        std::optional<SpokenPack> pack;
        // Each failed round takes one engine out of untried, so the loop ends with a pack, with an
        // error that no other engine can mend, or when chooseEngine has nothing left to offer.
        while (!pack) {
            const EngineChoice choice = chooseEngine(language, requested, untried);
            // Once an engine has been tried and failed, its own error says more than the
            // chooser's, which would just find no engine left.
            if (!choice.engine)
                return failure(error.isEmpty() ? choice.error : error);
            // Error is still empty in the first round, so text here comes from the engine that
            // failed in the round before. It must be printed now, because speakPack clears it.
            if (!error.isEmpty())
                m_err << "zepatone-voice: " << error << "; making the pack with " << tableText(engineInfo(*choice.engine).name)
                      << " instead\n";
            bool engineFailed = false;
            pack = speakPack(*choice.engine, order, *asked, voiceName, folder, error, engineFailed);
            // Another engine is tried only if the engine was at fault and the user had not asked
            // for it; a folder that cannot be made would fail with the next one too.
            if (!pack && (!engineFailed || requested))
                return failure(error);
            untried.removeAll(*choice.engine);
        }
        const auto& engine = pack->engine;
        const WordTable* words = pack->words;
        const QString& engineName = pack->engineName;
        const QString& shownVoice = pack->shownVoice;
        const bool wholeFromTen = engineInfo(pack->engineKind).wholeMinutesFromTen;
        // Worked out from the same table and flag as in speakPack, which gives the same list in
        // the same order; that is what makes clips[i] the sound of names[i].
        const QStringList names = packFileNames(*words, wholeFromTen);
        std::vector<Samples>& clips = pack->clips;
        // Needs the complete pack, since one gain is worked out from all clips together. Levelling
        // them one by one would lose the differences in level between words.
        levelPack(clips, engine->sampleRate());

        const QDir dir(folder);
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString& name = names[i];
            const Samples& clip = clips[static_cast<std::size_t>(i)];
            // A failed write ends the command at once; files replaced before it stay replaced.
            if (!replaceFile(dir.filePath(name), pcm16Wav(clip, engine->sampleRate(), 1), error))
                return failure(QStringLiteral("cannot write %1: %2").arg(dir.filePath(name), error));
            // The length is samples divided by rate: 11025 samples at 22050 Hz show as 0.50 s.
            m_out << QStringLiteral("[%1/%2] %3  %4  %5 s\n")
                         .arg(i + 1, 2)
                         .arg(names.size())
                         .arg(name, -10)
                         .arg(QString::fromStdString(packWordsFor(*words, name, wholeFromTen)))
                         .arg(static_cast<double>(clip.size()) / engine->sampleRate(), 0, 'f', 2);
        }
        m_out << QStringLiteral("%1: %2 %3 files made with %4 voice %5 in %6 s\n")
                     .arg(folder)
                     .arg(names.size())
                     .arg(tableText(words->name), engineName, shownVoice)
                     .arg(static_cast<double>(clock.elapsed()) / 1000.0, 0, 'f', 1);
        return kExitOk;
    }

    int check(ReadingOrder order, const QString& folder)
    {
        if (!QFileInfo(folder).isDir())
            return failure(QStringLiteral("no such folder: %1").arg(folder));
        // The decoder's test is handed in, so a file counts as playable by whether it decodes, not
        // merely by being there.
        const PackReport report = checkPack(order, folder, isDecodableWav);
        for (const PackProblem& problem : report.problems)
            m_out << problem.text() << '\n';
        m_out << report.speakableTimes << " of " << PackReport::kDialTimes << " times can be spoken";
        // Left out at zero, so a folder without usable whole-minute clips gets just the first
        // figure.
        if (report.wholeMinuteTimes > 0)
            m_out << ", " << report.wholeMinuteTimes << " of them with whole-minute clips";
        m_out << '\n';
        return report.sound() ? kExitOk : kExitFailed;
    }

    int say(ReadingOrder order, const QString& folder, const QString& timeText)
    {
        // Checks the shape only: one or two digits for the hour, exactly two for the minutes. The
        // range is left to QTime, so 7:05 passes, 7:5 fails here, and 24:00 matches but gives an
        // invalid time; both failures end as a usage error.
        static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
        const auto match = form.match(timeText);
        const QTime time = match.hasMatch() ? QTime(match.captured(1).toInt(), match.captured(2).toInt()) : QTime();
        if (!time.isValid())
            return usage(QStringLiteral("bad time '%1' (use HH:MM, 00:00 to 23:59)").arg(timeText));
        if (!QFileInfo(folder).isDir())
            return failure(QStringLiteral("no such folder: %1").arg(folder));

        // The twelve-hour figure is cut from the text GetTimeText returns, two characters after
        // the first three, instead of being worked out here. If the layout of that text changes,
        // this position must change with it, or toInt() reads the wrong characters.
        const int hour12 = GetTimeText(time.hour(), systemTimeText(time)).mid(3, 2).toInt();
        // Unlike make, which plans by language and engine, this goes by the whole-minute clips the
        // folder really holds for this minute.
        const QStringList names = spokenFileNames(order, hour12, time.minute(), wholeMinutesHeld(folder, time.minute()));
        for (const QString& name : names)
            m_out << name << '\n';
        // Shows the names before the wait for the output and the playing begin.
        m_out.flush();

        const PackReport report = checkPack(order, folder, isDecodableWav);
        // Set by a problem with one of this time's own files; faults elsewhere in the folder do
        // not matter here. A name that differs only in case is not counted.
        bool silent = false;
        for (const PackProblem& problem : report.problems)
            if (problem.kind != PackProblem::Kind::Case && names.contains(problem.name)) {
                m_err << problem.text() << '\n';
                silent = true;
            }

        // The sound system's own complaints are not this tool's to print:
        // what matters is told once, below, in one line.
        silenceAlsaErrors();
        // Has to come before the device is made and started. The rules replace those set earlier
        // by the same call and hold for the rest of the process.
        QLoggingCategory::setFilterRules(QStringLiteral("zepatone.speech.warning=false"));
        WavMediaDevice device;
        QStringList paths;
        for (const QString& name : names)
            paths << voicePath(folder, name);
        // The output's first start can take longer than the device waits at
        // a clip; waiting for it here keeps the first word from being lost.
        device.warmUp(paths);
        QElapsedTimer waited;
        waited.start();
        // Looks every 10 ms for at most three seconds. If the output is still closed then, playing
        // is tried all the same, and the reason comes from whySilent() below.
        while (!device.outputOpen() && waited.elapsed() < kOutputWaitMs)
            QThread::msleep(10);
        int played = 0;
        QString why;
        // Goes on after a clip that stays silent, and keeps the first reason only, so one fault is
        // told once and not for each word. The reason is read straight after each clip, before the
        // next one is played.
        for (const QString& path : paths) {
            PlayWav(device, path);
            if (device.whySilent().isEmpty())
                ++played;
            else if (why.isEmpty())
                why = device.whySilent();
        }
        // If a file was at fault, that has been printed already and decides the exit code, so the
        // device's reason is not added. Otherwise one clip that played is enough for success.
        if (played == 0 && !silent)
            return failure(QStringLiteral("nothing was played: %1").arg(why));
        return silent ? kExitFailed : kExitOk;
    }

    int engines()
    {
        // An empty language list is printed as *, so that this column is not left blank between
        // its tabs.
        for (const EngineInfo& info : kEngines) {
            const QString sections = info.sections.empty() ? QString() : QStringLiteral(" (%1)").arg(tableText(info.sections));
            m_out << tableText(info.name) << '\t' << (engineInstalled(info.engine) ? "installed" : "not installed") << '\t'
                  << (info.languages.empty() ? QStringLiteral("*") : tableText(info.languages)) << '\t'
                  << tableText(info.description) << '\t' << tableText(info.packages) << sections << '\n';
        }
        return kExitOk;
    }

    int words(std::optional<ReadingOrder> order, const QString& languageName)
    {
        const QString language = languageName.isEmpty() ? QStringLiteral("en") : languageName;
        // Without an order, both orders are searched for the language.
        const WordTable* table = order ? wordTableNamed(*order, language) : wordTableNamed(language);
        if (!table)
            return failure(order ? QStringLiteral("no words for language '%1' in the %2 order; see --help").arg(language, orderName(*order))
                                 : QStringLiteral("no words for language '%1'; see --help").arg(language));
        // Prints wordFor's text, the words as written, where make sends the engine the spelling
        // from engineText.
        for (const QString& name : packFileNames(*table))
            m_out << name << '\t' << tableText(wordFor(*table, name)) << '\n';
        m_out << kChimeFileName << '\t' << kChimeWords << '\n';
        return kExitOk;
    }

private:
    // The clips of a pack as one engine says them, each trimmed to its word.
    struct SpokenPack {
        // Kept open after speaking, because make still asks it for the sample rate when levelling
        // and writing.
        std::unique_ptr<SpeechEngine> engine;
        Engine engineKind = Engine::Espeak;
        // The table for the language the voice reports; not owned here.
        const WordTable* words = nullptr;
        QString engineName;
        QString shownVoice;
        // One clip for each name of packFileNames, in that order, silent ones included.
        std::vector<Samples> clips;
    };

    // None, with the reason in error, when the folder cannot be made or the
    // engine failed (engineFailed then set).
    std::optional<SpokenPack> speakPack(Engine chosen, ReadingOrder order, const WordTable& asked, const QString& voiceName,
        const QString& folder, QString& error, bool& engineFailed)
    {
        // Set at the start so that each early return counts as the engine's failure; only the one
        // for the folder takes it back. It is still set on success too, so it means something only
        // when no pack is returned.
        engineFailed = true;
        error.clear();
        SpokenPack pack;
        // The table's default voice is a name for espeak-ng. Any other engine gets an empty name
        // and picks its own default for the language.
        const QString engineVoice = voiceName.isEmpty() && chosen == Engine::Espeak ? tableText(asked.defaultVoice) : voiceName;
        pack.engine = openEngine(chosen, engineVoice, asked.language, error);
        if (!pack.engine)
            return std::nullopt;
        pack.engineKind = chosen;
        pack.engineName = tableText(engineInfo(chosen).name);
        pack.shownVoice = pack.engine->voiceName();
        // Goes by the voice that was opened, not by the table asked for: with --voice fr and no
        // --language, asked is the order's default table, but the lookup uses the language the
        // voice reports. If this order has no words for it, that counts as the engine's failure.
        pack.words = wordTableFor(order, pack.engine->language());
        if (!pack.words) {
            error = QStringLiteral("no words for voice '%1' (language %2) in the %3 order; see --help")
                        .arg(pack.shownVoice, QString::fromStdString(pack.engine->language()), orderName(order));
            return std::nullopt;
        }

        // Done once the voice and its words are known but before anything is spoken, so a folder
        // that cannot be made is noticed before the long part. A folder already there is no error.
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("cannot make the folder %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
            engineFailed = false;
            return std::nullopt;
        }

        const WordTable& words = *pack.words;
        const bool wholeFromTen = engineInfo(chosen).wholeMinutesFromTen;
        const QStringList names = packFileNames(words, wholeFromTen);
        m_out << "making " << names.size() << " " << tableText(words.name) << " files with " << pack.engineName
              << " voice " << pack.shownVoice << " in " << folder << '\n';
        m_out.flush();
        // Only files with words are sent to the engine, so its clips are numbered by said and not
        // by names. If the second of three files is silent, the third has clip 1, which is why
        // said.indexOf is used below.
        QStringList said = names;
        said.removeIf([&](const QString& name) { return packWordsFor(words, name, wholeFromTen).empty(); });
        auto spoken = pack.engine->speak(wordsInContext(words, said, wholeFromTen), error);
        if (!spoken)
            return std::nullopt;
        const int rate = pack.engine->sampleRate();
        for (const QString& name : names) {
            if (!said.contains(name)) {
                // Zeros for 5 ms, rounded down to whole samples: 22050 * 5 / 1000 = 110. The file
                // is still written, so the pack has no gap where the reading order names it.
                pack.clips.emplace_back(static_cast<std::size_t>(rate * kSilenceMs / 1000), 0);
                continue;
            }
            pack.clips.push_back(trimSilence((*spoken)[static_cast<std::size_t>(said.indexOf(name))], rate));
            // trimSilence gives back nothing only for a clip that is empty or all zeros. Taking
            // that as a failure keeps a word from dropping out of the announcements unnoticed, and
            // lets make try another engine if none was asked for.
            if (pack.clips.back().empty()) {
                error = QStringLiteral("the voice said nothing for %1 (%2)")
                            .arg(name, QString::fromStdString(packWordsFor(words, name, wholeFromTen)));
                return std::nullopt;
            }
        }
        return pack;
    }

    QTextStream& m_out;
    QTextStream& m_err;
};

} // namespace

// Checks from the general to the particular: help and version first, so they work without a
// command, then the command and its number of operands, then the options it may have. The first
// entry of arguments is taken as the program's name and skipped by the parser.
int runVoiceTool(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    Commands commands(out, err);

    QCommandLineParser parser;
    // The options carry no descriptions because the help is printed from kHelp, not by the parser.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version(QStringLiteral("version"), {});
    const QCommandLineOption orderOption(QStringLiteral("order"), {}, QStringLiteral("ORDER"));
    const QCommandLineOption languageOption(QStringLiteral("language"), {}, QStringLiteral("LANG"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), {}, QStringLiteral("ENGINE"));
    const QCommandLineOption voiceOption(QStringLiteral("voice"), {}, QStringLiteral("VOICE"));
    parser.addOptions({help, version, orderOption, languageOption, engineOption, voiceOption});
    // parse() reports a bad option back, where process() would print and end the program itself,
    // so the caller still gets an exit code and the message reaches err.
    if (!parser.parse(arguments))
        return commands.usage(parser.errorText());
    if (parser.isSet(help)) {
        // Both lists go in with one arg() call, so a percent sign inside the first is not taken
        // for a marker of the second.
        out << QString::fromLatin1(kHelp).arg(wordTableList(), engineList());
        return kExitOk;
    }
    if (parser.isSet(version)) {
        out << "zepatone-voice " << kZepatoneVersion << '\n';
        return kExitOk;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return commands.usage(QStringLiteral("no command given"));
    const QString command = positional.first();
    const QStringList operands = positional.mid(1);

    const bool words = command == QLatin1String("words");
    const bool engines = command == QLatin1String("engines");
    // The number of operands the command takes, or -1 for an unknown command, which has to be
    // sorted out before the counts are compared.
    const qsizetype wanted = command == QLatin1String("make") || command == QLatin1String("check") ? 1
        : command == QLatin1String("say")                                                          ? 2
        : words || engines                                                                         ? 0
                                                                                                   : -1;
    if (wanted < 0)
        return commands.usage(QStringLiteral("unknown command '%1' (make, check, say, words or engines)").arg(command));
    if (operands.size() != wanted)
        return commands.usage(wanted == 1 ? QStringLiteral("%1 takes one FOLDER").arg(command)
            : wanted == 2                 ? QStringLiteral("say takes FOLDER and HH:MM")
                                          : QStringLiteral("%1 takes no FOLDER").arg(command));
    // Answered before the check for --order, which this command must not be given.
    if (engines) {
        if (parser.isSet(orderOption) || parser.isSet(languageOption) || parser.isSet(engineOption) || parser.isSet(voiceOption))
            return commands.usage(QStringLiteral("engines takes no option"));
        return commands.engines();
    }
    if (!parser.isSet(orderOption) && !words)
        return commands.usage(QStringLiteral("--order japanese|english is required"));
    // From here on order can be empty for words alone; the other commands have been turned away
    // without it, so they may dereference it below.
    const auto order = parser.isSet(orderOption) ? parseOrder(parser.value(orderOption)) : std::nullopt;
    if (parser.isSet(orderOption) && !order)
        return commands.usage(QStringLiteral("unknown reading order '%1' (japanese or english)").arg(parser.value(orderOption)));
    // Refused instead of ignored, so nobody believes a voice or engine had an effect on check or
    // say. The one exception is --language, which words takes too.
    for (const QCommandLineOption* makeOnly : {&voiceOption, &engineOption, &languageOption})
        if (parser.isSet(*makeOnly) && command != QLatin1String("make") && !(words && makeOnly == &languageOption))
            return commands.usage(QStringLiteral("--%1 belongs to make").arg(makeOnly->names().first()));
    // Stays empty when the option is not given, which leaves the choice, and the fallback to
    // another engine, to make.
    std::optional<Engine> engine;
    if (parser.isSet(engineOption)) {
        engine = parseEngine(parser.value(engineOption));
        if (!engine)
            return commands.usage(QStringLiteral("unknown engine '%1' (%2)").arg(parser.value(engineOption), engineNames()));
    }

    if (words)
        return commands.words(order, parser.value(languageOption));
    if (command == QLatin1String("make"))
        return commands.make(*order, parser.value(languageOption), engine, parser.value(voiceOption), operands[0]);
    if (command == QLatin1String("check"))
        return commands.check(*order, operands[0]);
    // Only say is left: unknown commands were refused above and the others have returned.
    return commands.say(*order, operands[0], operands[1]);
}
