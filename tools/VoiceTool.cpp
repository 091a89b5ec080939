#include "tools/VoiceTool.h"

#include "clock/TableText.h"
#include "clock/TimeText.h"
#include "speech/MediaDevice.h"
#include "speech/SdlMediaDevice.h"
#include "speech/SpokenTime.h"
#include "speech/WavDecoder.h"
#include "speech/WavWriter.h"
#include "tools/EspeakVoice.h"
#include "tools/PackCheck.h"
#include "tools/VoiceAudio.h"
#include "tools/WordTables.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <QTime>

#include <optional>

namespace {

constexpr auto kHelp = R"(Makes, checks and tries the voice folders of the talking clock.

Usage:
  zepatone-voice make  --order ORDER [--voice VOICE] FOLDER
  zepatone-voice check --order ORDER FOLDER
  zepatone-voice say   --order ORDER FOLDER HH:MM

Commands:
  make   Synthesise every file the reading order needs into FOLDER (made if
         missing) with an espeak-ng voice: trimmed, evened in loudness,
         16-bit PCM mono WAV.
  check  List each file of FOLDER that is missing, differently cased or
         cannot be played, then how many of the 720 times of the dial can be
         spoken. Exits with 1 unless all of them can.
  say    Print the files the 24-hour time HH:MM is spoken with and play them.

Options:
  --order ORDER  japanese or english: the reading order of the folder's slot
  --voice VOICE  espeak-ng voice, e.g. ja, ko, en, en-us, fr (see
                 espeak-ng --voices); the default is ja for the japanese
                 order, en for the english one. Its language picks the words:
%1
  -h, --help     Show this help.
)";

QString wordTableList()
{
    QString list;
    for (const WordTable* table : kWordTables)
        list += QStringLiteral("                   %1 (%2, %3 order)\n")
                    .arg(QLatin1String(table->name), QLatin1String(table->language),
                        table->order == ReadingOrder::English ? QStringLiteral("english") : QStringLiteral("japanese"));
    list.chop(1);
    return list;
}

QString orderName(ReadingOrder order)
{
    return order == ReadingOrder::English ? QStringLiteral("english") : QStringLiteral("japanese");
}

std::optional<ReadingOrder> parseOrder(const QString& text)
{
    if (text.compare(QLatin1String("japanese"), Qt::CaseInsensitive) == 0)
        return ReadingOrder::Japanese;
    if (text.compare(QLatin1String("english"), Qt::CaseInsensitive) == 0)
        return ReadingOrder::English;
    return std::nullopt;
}

class Commands final {
public:
    Commands(QTextStream& out, QTextStream& err)
        : m_out(out)
        , m_err(err)
    {
    }

    int usage(const QString& message)
    {
        m_err << "zepatone-voice: " << message << "\nTry 'zepatone-voice --help'.\n";
        return kExitUsage;
    }

    int failure(const QString& message)
    {
        m_err << "zepatone-voice: " << message << '\n';
        return kExitFailed;
    }

    int make(ReadingOrder order, const QString& voiceName, const QString& folder)
    {
        const QString voiceToUse = voiceName.isEmpty() ? tableText(defaultWordTable(order).defaultVoice) : voiceName;
        QString error;
        const auto voice = EspeakVoice::open(voiceToUse, error);
        if (!voice)
            return failure(error);

        const WordTable* words = wordTableFor(order, voice->language());
        if (!words)
            return failure(QStringLiteral("no words for voice '%1' (language %2) in the %3 order; see --help")
                               .arg(voiceToUse, QString::fromStdString(voice->language()), orderName(order)));

        if (!QDir().mkpath(folder))
            return failure(QStringLiteral("cannot make the folder %1").arg(folder));

        const QStringList names = requiredFileNames(order);
        m_out << "making " << names.size() << " " << tableText(words->name) << " files with voice " << voiceToUse
              << " in " << folder << '\n';
        const QDir dir(folder);
        int done = 0;
        for (const QString& name : names) {
            const std::string_view word = wordFor(*words, name);
            const Samples clip = normaliseLoudness(trimSilence(voice->speak(word), voice->sampleRate()));
            if (clip.empty())
                return failure(QStringLiteral("the voice said nothing for %1 (%2)").arg(name, tableText(word)));

            QSaveFile file(dir.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write(pcm16Wav(clip, voice->sampleRate(), 1)) < 0 || !file.commit())
                return failure(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));

            ++done;
            m_out << QStringLiteral("[%1/%2] %3  %4  %5 s\n")
                         .arg(done, 2)
                         .arg(names.size())
                         .arg(name, -10)
                         .arg(tableText(word))
                         .arg(static_cast<double>(clip.size()) / voice->sampleRate(), 0, 'f', 2);
            m_out.flush();
        }
        return kExitOk;
    }

    int check(ReadingOrder order, const QString& folder)
    {
        if (!QFileInfo(folder).isDir())
            return failure(QStringLiteral("no such folder: %1").arg(folder));
        const PackReport report = checkPack(order, folder, isDecodableWav);
        for (const PackProblem& problem : report.problems)
            m_out << problem.text() << '\n';
        m_out << report.speakableTimes << " of " << PackReport::kDialTimes << " times can be spoken\n";
        return report.complete() ? kExitOk : kExitFailed;
    }

    int say(ReadingOrder order, const QString& folder, const QString& timeText)
    {
        static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
        const auto match = form.match(timeText);
        const QTime time = match.hasMatch() ? QTime(match.captured(1).toInt(), match.captured(2).toInt()) : QTime();
        if (!time.isValid())
            return usage(QStringLiteral("bad time '%1' (use HH:MM, 00:00 to 23:59)").arg(timeText));
        if (!QFileInfo(folder).isDir())
            return failure(QStringLiteral("no such folder: %1").arg(folder));

        const int hour12 = GetTimeText(time.hour(), systemTimeText(time)).mid(3, 2).toInt();
        const QStringList names = spokenFileNames(order, hour12, time.minute());
        for (const QString& name : names)
            m_out << name << '\n';
        m_out.flush();

        SdlMediaDevice device;
        for (const QString& name : names)
            PlayWav(device, voicePath(folder, name));

        const PackReport report = checkPack(order, folder, isDecodableWav);
        bool silent = false;
        for (const PackProblem& problem : report.problems)
            if (problem.kind != PackProblem::Kind::Case && names.contains(problem.name)) {
                m_err << problem.text() << '\n';
                silent = true;
            }
        return silent ? kExitFailed : kExitOk;
    }

private:
    QTextStream& m_out;
    QTextStream& m_err;
};

} // namespace

int runVoiceTool(const QStringList& arguments, QTextStream& out, QTextStream& err)
{
    Commands commands(out, err);

    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption orderOption(QStringLiteral("order"), {}, QStringLiteral("ORDER"));
    const QCommandLineOption voiceOption(QStringLiteral("voice"), {}, QStringLiteral("VOICE"));
    parser.addOptions({help, orderOption, voiceOption});
    if (!parser.parse(arguments))
        return commands.usage(parser.errorText());
    if (parser.isSet(help)) {
        out << QString::fromLatin1(kHelp).arg(wordTableList());
        return kExitOk;
    }

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return commands.usage(QStringLiteral("no command given"));
    const QString command = positional.first();
    const QStringList operands = positional.mid(1);

    const qsizetype wanted = command == QLatin1String("make") || command == QLatin1String("check") ? 1
        : command == QLatin1String("say")                                                          ? 2
                                                                                                   : -1;
    if (wanted < 0)
        return commands.usage(QStringLiteral("unknown command '%1' (make, check or say)").arg(command));
    if (operands.size() != wanted)
        return commands.usage(wanted == 1 ? QStringLiteral("%1 takes one FOLDER").arg(command)
                                          : QStringLiteral("say takes FOLDER and HH:MM"));
    if (!parser.isSet(orderOption))
        return commands.usage(QStringLiteral("--order japanese|english is required"));
    const auto order = parseOrder(parser.value(orderOption));
    if (!order)
        return commands.usage(QStringLiteral("unknown reading order '%1' (japanese or english)").arg(parser.value(orderOption)));
    if (parser.isSet(voiceOption) && command != QLatin1String("make"))
        return commands.usage(QStringLiteral("--voice belongs to make"));

    if (command == QLatin1String("make"))
        return commands.make(*order, parser.value(voiceOption), operands[0]);
    if (command == QLatin1String("check"))
        return commands.check(*order, operands[0]);
    return commands.say(*order, operands[0], operands[1]);
}
