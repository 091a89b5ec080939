#include "tools/Engines.h"
#include "tools/SpeechEngine.h"

#include "core/TableText.h"
#include "core/WavDecoder.h"
#include "tools/VoiceAudio.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <string_view>
#include <cmath>

namespace {

constexpr auto kVoicesFolder = "/usr/share/festival/voices";
// Also what decodeWav is asked for and what turns Festival's seconds into sample positions, so a
// change here moves the cuts as well as the reported rate.
constexpr int kRate = 32000; // the HTS voice's own rate
// Festival needs about a second to load the voice and far less per word; a
// run that takes this long is stuck.
constexpr int kTimeLimitMs = 120000;

QString defaultVoice()
{
    return tableText(engineInfo(Engine::Festival).defaultVoice);
}

// Searched on PATH at each call; empty when there is none, which both functions at the end of the
// file test for.
QString text2wave()
{
    return QStandardPaths::findExecutable(QStringLiteral("text2wave"));
}

// The HTS waveform runs this far behind the segment times Festival gives,
// so a cut at a segment's start keeps the end of the word before.
constexpr int kWaveformLagMs = 17;

// The folders of Festival's English voices; its voices of other languages
// lie beside them (italian, spanish, ...).
constexpr std::array<std::string_view, 3> kEnglishFolders{"english", "us", "british"};

// Festival's voices lie in one folder per language, one folder per voice;
// the language folder the voice lies in, empty when there is none.
QString voiceLanguage(const QString& name)
{
    const QDir voices(QString::fromLatin1(kVoicesFolder));
    for (const QString& language : voices.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(voices.filePath(language + QLatin1Char('/') + name)).isDir())
            return language;
    return {};
}

bool isEnglishFolder(const QString& language)
{
    return std::any_of(kEnglishFolders.begin(), kEnglishFolders.end(),
        [&language](std::string_view folder) { return language == tableText(folder); });
}

// The text as a Scheme string literal: quotes and backslashes get a backslash before them, so that
// neither can end the string early. For example, a"b becomes "a\"b".
QString schemeString(const std::string& text)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : QString::fromStdString(text)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// Counts by the same blanks script() joins a phrase with. The count serves as an index into
// Festival's word items, so it holds only while Festival makes one item of each blank-separated
// word.
int wordCount(const std::string& text)
{
    return static_cast<int>(QString::fromStdString(text).split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
}

// Says each word inside its phrase in one Festival session and prints, per
// phrase, its number and the start and end of every word in seconds.
QString script(const QString& voice, const std::vector<WordInContext>& words, const QDir& folder)
{
    // The voice is selected first, as every later utterance uses it. The %d and %f in the text are
    // left alone by arg(), which replaces only a percent sign followed by a digit.
    QString text = QStringLiteral(
        "(voice_%1)\n"
        "(define (zepa-say n text path)\n"
        // Utterance quotes its text; eval hands it the string instead.
        "  (let ((u (utt.synth (eval (list 'Utterance 'Text text)))))\n"
        "    (utt.save.wave u path 'riff)\n"
        "    (mapcar (lambda (w) (format t \"%d %f %f\\n\" n\n"
        "      (item.feat w \"R:SylStructure.daughter1.daughter1.segment_start\")\n"
        "      (item.feat w \"R:SylStructure.daughtern.daughtern.segment_end\")))\n"
        "      (utt.relation.items u 'Word))))\n")
                       .arg(voice);
    // With "it is" before, "five" as the word and nothing after, the phrase is "it is five."; with
    // "o'clock" after, it is "it is five o'clock."
    for (std::size_t i = 0; i < words.size(); ++i) {
        const WordInContext& w = words[i];
        std::string phrase = w.before.empty() ? std::string() : w.before + ' ';
        phrase += w.word;
        phrase += w.after.empty() ? std::string(".") : ' ' + w.after + '.';
        // Both strings go into one arg() call, which fills them in together; chained calls would
        // take a "%3" inside the phrase for a place marker.
        text += QStringLiteral("(zepa-say %1 %2 %3)\n")
                    .arg(i)
                    .arg(schemeString(phrase), schemeString(folder.filePath(QString::number(i) + QStringLiteral(".wav")).toStdString()));
    }
    return text + QStringLiteral("(quit)\n");
}

class FestivalEngine final : public SpeechEngine {
public:
    FestivalEngine(QString program, QString voice)
        : m_program(std::move(program))
        , m_voice(std::move(voice))
    {
    }

    int sampleRate() const override { return kRate; }
    QString voiceName() const override { return m_voice; }
    std::string language() const override { return "en"; }

    std::optional<std::vector<Samples>> speak(const std::vector<WordInContext>& words, QString& error) override
    {
        QTemporaryDir folder;
        QFile scriptFile(folder.filePath(QStringLiteral("say.scm")));
        if (!folder.isValid() || !scriptFile.open(QIODevice::WriteOnly)
            || scriptFile.write(script(m_voice, words, QDir(folder.path())).toUtf8()) < 0 || !scriptFile.flush()) {
            error = QStringLiteral("cannot write Festival's script in a temporary folder");
            return std::nullopt;
        }
        scriptFile.close();

        // An argument list, no shell: nothing in a word reaches a command line.
        QProcess festival;
        festival.setStandardInputFile(QProcess::nullDevice());
        festival.start(m_program, {QStringLiteral("-eval"), scriptFile.fileName(), QStringLiteral("-o"), QProcess::nullDevice()});
        if (!festival.waitForStarted(10000)) {
            error = QStringLiteral("cannot start %1: %2").arg(m_program, festival.errorString());
            return std::nullopt;
        }
        if (!festival.waitForFinished(kTimeLimitMs)) {
            festival.kill();
            festival.waitForFinished(2000);
            error = QStringLiteral("Festival did not finish within %1 s").arg(kTimeLimitMs / 1000);
            return std::nullopt;
        }
        if (festival.exitStatus() != QProcess::NormalExit || festival.exitCode() != 0) {
            error = QStringLiteral("Festival failed: %1").arg(QString::fromLocal8Bit(festival.readAllStandardError()).trimmed());
            return std::nullopt;
        }

        std::vector<std::vector<std::pair<double, double>>> times(words.size());
        for (const QByteArray& line : festival.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            bool ok = fields.size() == 3;
            const int n = ok ? fields[0].toInt(&ok) : -1;
            if (ok && n >= 0 && n < static_cast<int>(words.size()))
                times[static_cast<std::size_t>(n)].emplace_back(fields[1].toDouble(), fields[2].toDouble());
        }

        std::vector<Samples> clips;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const auto wav = decodeWav(folder.filePath(QString::number(i) + QStringLiteral(".wav")), kRate, 1);
            const int first = wordCount(words[i].before);
            const int count = wordCount(words[i].word);
            if (!wav || static_cast<int>(times[i].size()) < first + count) {
                error = QStringLiteral("Festival said nothing usable for '%1'").arg(QString::fromStdString(words[i].word));
                return std::nullopt;
            }
            // Where the sound of a word boundary is: behind the segment
            // time by the waveform's lag, at the quietest moment there.
            const auto cut = [&wav](double seconds) {
                const auto at = std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(seconds * kRate)), 0, wav->samples.size());
                return quietestNear(wav->samples, kRate, at, kWaveformLagMs - 12, kWaveformLagMs + 12);
            };
            // The whole phrase before the first word and after the last is
            // silence, so an alone-standing word keeps its breath-free edges.
            const std::size_t begin = first == 0 ? 0 : cut(times[i][static_cast<std::size_t>(first)].first);
            const std::size_t end = first + count == static_cast<int>(times[i].size())
                ? wav->samples.size()
                : cut(times[i][static_cast<std::size_t>(first + count - 1)].second);
            clips.emplace_back(wav->samples.begin() + static_cast<std::ptrdiff_t>(begin),
                wav->samples.begin() + static_cast<std::ptrdiff_t>(std::max(begin, end)));
        }
        return clips;
    }

private:
    QString m_program;
    QString m_voice;
};

} // namespace

bool festivalInstalled()
{
    return !text2wave().isEmpty() && !voiceLanguage(defaultVoice()).isEmpty();
}

std::unique_ptr<SpeechEngine> openFestivalEngine(const QString& voice, QString& error)
{
    const QString program = text2wave();
    if (program.isEmpty()) {
        error = QStringLiteral("text2wave not found (Debian package festival)");
        return nullptr;
    }
    const QString name = voice.isEmpty() ? defaultVoice() : voice;
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QString language = plainName.match(name).hasMatch() ? voiceLanguage(name) : QString();
    if (language.isEmpty()) {
        error = QStringLiteral("unknown Festival voice '%1' (see %2)").arg(name, QString::fromLatin1(kVoicesFolder));
        return nullptr;
    }
    // The words are English; a voice of another language would read them
    // as its own.
    if (!isEnglishFolder(language)) {
        error = QStringLiteral("the Festival voice '%1' speaks %2, not English").arg(name, language);
        return nullptr;
    }
    return std::make_unique<FestivalEngine>(program, name);
}
