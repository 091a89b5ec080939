#include "tools/Engines.h"
#include "tools/SpeechEngine.h"

#include "core/TableText.h"
#include "core/WavDecoder.h"
#include "tools/VoiceAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <deque>
#include <memory>

namespace {

constexpr auto kDictionary = "/var/lib/mecab/dic/open-jtalk/naist-jdic";
constexpr auto kVoicesFolder = "/usr/share/hts-voice";
// Open JTalk loads its dictionary and voice in a few milliseconds and says
// a phrase in some tens; a run that takes this long is stuck.
constexpr int kTimeLimitMs = 60000;

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("open_jtalk"));
}

bool dictionaryInstalled()
{
    return QFileInfo(QDir(QString::fromLatin1(kDictionary)).filePath(QStringLiteral("sys.dic"))).isFile();
}

// An HTS voice by name (the file's name without .htsvoice, looked for in
// the voices' folder) or by path; empty when there is no such file.
QString voiceFile(const QString& voice)
{
    if (voice.contains(QLatin1Char('/')))
        return QFileInfo(voice).isFile() ? voice : QString();
    const QDir voices(QString::fromLatin1(kVoicesFolder));
    for (const QString& folder : voices.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = voices.filePath(folder + QLatin1Char('/') + voice + QStringLiteral(".htsvoice"));
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// How many of Open JTalk's phonemes the kana say: a mora of consonant and
// vowel two (ch, ts, sh, ky are one phoneme each), a vowel, ん (N), っ (cl)
// and ー one each; a small ゃ, ゅ, ょ or vowel only colours the mora before.
int phonemeCount(const QString& kana)
{
    static const QString vowels = QStringLiteral("あいうえおアイウエオ");
    static const QString ones = QStringLiteral("んンっッー");
    static const QString smalls = QStringLiteral("ゃゅょぁぃぅぇぉャュョァィゥェォ");
    int count = 0;
    for (const QChar c : kana) {
        if (smalls.contains(c))
            continue;
        if (vowels.contains(c) || ones.contains(c))
            count += 1;
        else if (c.unicode() >= 0x3040 && c.unicode() <= 0x30FF)
            count += 2;
    }
    return count;
}

struct Label {
    std::size_t start; // in samples
    QString phoneme;
};

// The phonemes of the trace's label list, with their starts, pauses left out.
std::vector<Label> labelsOf(const QByteArray& trace, int rate)
{
    std::vector<Label> labels;
    bool inLabels = false;
    for (const QByteArray& line : trace.split('\n')) {
        if (line.startsWith("[Output label]")) {
            inLabels = true;
            continue;
        }
        if (!inLabels)
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            break;
        const QByteArray& full = fields[2];
        const qsizetype minus = full.indexOf('-');
        const qsizetype plus = full.indexOf('+', minus + 1);
        if (minus < 0 || plus < 0)
            break;
        const QString phoneme = QString::fromLatin1(full.mid(minus + 1, plus - minus - 1));
        if (phoneme == QLatin1String("sil") || phoneme == QLatin1String("pau"))
            continue;
        // Times in units of 100 ns.
        labels.push_back({static_cast<std::size_t>(fields[0].toLongLong() * rate / 10000000), phoneme});
    }
    return labels;
}

class OpenJTalkEngine final : public SpeechEngine {
public:
    OpenJTalkEngine(QString program, QString voicePath)
        : m_program(std::move(program))
        , m_voicePath(std::move(voicePath))
    {
    }

    int sampleRate() const override { return m_rate; }
    QString voiceName() const override { return QFileInfo(m_voicePath).completeBaseName(); }
    std::string language() const override { return "ja"; }

    std::optional<std::vector<Samples>> speak(const std::vector<WordInContext>& words, QString& error) override
    {
        QTemporaryDir folder;
        if (!folder.isValid()) {
            error = QStringLiteral("cannot make a temporary folder for Open JTalk");
            return std::nullopt;
        }
        const QDir dir(folder.path());
        const auto path = [&dir](std::size_t i, const char* suffix) { return dir.filePath(QString::number(i) + QLatin1String(suffix)); };
        for (std::size_t i = 0; i < words.size(); ++i) {
            QFile text(path(i, ".txt"));
            const WordInContext& w = words[i];
            if (!text.open(QIODevice::WriteOnly) || text.write((w.before + w.word + w.after + '\n').c_str()) < 0 || !text.flush()) {
                error = QStringLiteral("cannot write Open JTalk's text in a temporary folder");
                return std::nullopt;
            }
        }

        // One phrase per run (it says only the first line it reads), a few
        // runs side by side.
        const std::size_t sideBySide = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
        std::deque<std::unique_ptr<QProcess>> running;
        const auto finish = [&error](QProcess& run) {
            if (!run.waitForFinished(kTimeLimitMs)) {
                run.kill();
                run.waitForFinished(2000);
                error = QStringLiteral("Open JTalk did not finish within %1 s").arg(kTimeLimitMs / 1000);
                return false;
            }
            if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
                error = QStringLiteral("Open JTalk failed: %1").arg(QString::fromLocal8Bit(run.readAllStandardError()).trimmed());
                return false;
            }
            return true;
        };
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (running.size() >= sideBySide) {
                if (!finish(*running.front()))
                    return std::nullopt;
                running.pop_front();
            }
            auto run = std::make_unique<QProcess>();
            run->setStandardInputFile(QProcess::nullDevice());
            run->setStandardOutputFile(QProcess::nullDevice());
            // An argument list, no shell: nothing in a word reaches a command line.
            run->start(m_program, {QStringLiteral("-x"), QString::fromLatin1(kDictionary), QStringLiteral("-m"), m_voicePath,
                                      QStringLiteral("-ow"), path(i, ".wav"), QStringLiteral("-ot"), path(i, ".trace"), path(i, ".txt")});
            if (!run->waitForStarted(10000)) {
                error = QStringLiteral("cannot start %1: %2").arg(m_program, run->errorString());
                return std::nullopt;
            }
            running.push_back(std::move(run));
        }
        for (const auto& run : running)
            if (!finish(*run))
                return std::nullopt;

        std::vector<Samples> clips;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const WordInContext& w = words[i];
            // At the voice's own rate, whatever it is.
            const auto stream = openWavStream(path(i, ".wav"), 0, 1);
            const auto wav = stream ? decodeWav(path(i, ".wav"), stream->rate(), 1) : std::nullopt;
            QFile trace(path(i, ".trace"));
            if (!wav || !trace.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("Open JTalk said nothing usable for '%1'").arg(QString::fromStdString(w.word));
                return std::nullopt;
            }
            if (clips.empty())
                m_rate = wav->rate;
            const std::vector<Label> labels = labelsOf(trace.readAll(), wav->rate);
            const int before = phonemeCount(QString::fromStdString(w.before));
            const int word = phonemeCount(QString::fromStdString(w.word));
            const int after = phonemeCount(QString::fromStdString(w.after));
            // It read the kana as written, or its positions say nothing of
            // where our words are.
            if (wav->rate != m_rate || static_cast<int>(labels.size()) != before + word + after || word == 0) {
                error = QStringLiteral("Open JTalk read '%1' otherwise than it is written")
                            .arg(QString::fromStdString(w.before + w.word + w.after));
                return std::nullopt;
            }
            const auto cutAt = [&](int phoneme) {
                return quietestNear(wav->samples, m_rate, labels[static_cast<std::size_t>(phoneme)].start, -15, 15);
            };
            const std::size_t begin = before == 0 ? 0 : cutAt(before);
            const std::size_t end = after == 0 ? wav->samples.size() : cutAt(before + word);
            clips.emplace_back(wav->samples.begin() + static_cast<std::ptrdiff_t>(begin),
                wav->samples.begin() + static_cast<std::ptrdiff_t>(std::max(begin, end)));
        }
        return clips;
    }

private:
    QString m_program;
    QString m_voicePath;
    int m_rate = 48000;
};

} // namespace

bool openJTalkInstalled()
{
    return !program().isEmpty() && dictionaryInstalled()
        && !voiceFile(tableText(engineInfo(Engine::OpenJTalk).defaultVoice)).isEmpty();
}

std::unique_ptr<SpeechEngine> openOpenJTalkEngine(const QString& voice, QString& error)
{
    const QString found = program();
    if (found.isEmpty() || !dictionaryInstalled()) {
        error = QStringLiteral("Open JTalk is not installed (Debian packages open-jtalk open-jtalk-mecab-naist-jdic)");
        return nullptr;
    }
    const QString name = voice.isEmpty() ? tableText(engineInfo(Engine::OpenJTalk).defaultVoice) : voice;
    const QString path = voiceFile(name);
    if (path.isEmpty()) {
        error = QStringLiteral("unknown HTS voice '%1' (see %2; Debian package hts-voice-nitech-jp-atr503-m001)")
                    .arg(name, QString::fromLatin1(kVoicesFolder));
        return nullptr;
    }
    return std::make_unique<OpenJTalkEngine>(found, path);
}
