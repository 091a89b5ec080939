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
// The rate of its voices, until one has spoken.
constexpr int kUsualRate = 48000;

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

// The phonemes Open JTalk says for the kana as written: a consonant and a
// vowel for most, ch, ts, sh, j as one consonant, N for ん, cl for っ; a
// small ゃ, ゅ or ょ turns the vowel before it (きゅ: ky u, じゅ: j u).
QStringList kanaPhonemes(const QString& kana)
{
    struct Sound {
        char16_t kana;
        const char* consonant;
        const char* vowel;
    };
    // clang-format off
    static constexpr Sound kSounds[] = {
        {u'あ', "", "a"}, {u'い', "", "i"}, {u'う', "", "u"}, {u'え', "", "e"}, {u'お', "", "o"},
        {u'か', "k", "a"}, {u'き', "k", "i"}, {u'く', "k", "u"}, {u'け', "k", "e"}, {u'こ', "k", "o"},
        {u'が', "g", "a"}, {u'ぎ', "g", "i"}, {u'ぐ', "g", "u"}, {u'げ', "g", "e"}, {u'ご', "g", "o"},
        {u'さ', "s", "a"}, {u'し', "sh", "i"}, {u'す', "s", "u"}, {u'せ', "s", "e"}, {u'そ', "s", "o"},
        {u'ざ', "z", "a"}, {u'じ', "j", "i"}, {u'ず', "z", "u"}, {u'ぜ', "z", "e"}, {u'ぞ', "z", "o"},
        {u'た', "t", "a"}, {u'ち', "ch", "i"}, {u'つ', "ts", "u"}, {u'て', "t", "e"}, {u'と', "t", "o"},
        {u'だ', "d", "a"}, {u'で', "d", "e"}, {u'ど', "d", "o"},
        {u'な', "n", "a"}, {u'に', "n", "i"}, {u'ぬ', "n", "u"}, {u'ね', "n", "e"}, {u'の', "n", "o"},
        {u'は', "h", "a"}, {u'ひ', "h", "i"}, {u'ふ', "f", "u"}, {u'へ', "h", "e"}, {u'ほ', "h", "o"},
        {u'ば', "b", "a"}, {u'び', "b", "i"}, {u'ぶ', "b", "u"}, {u'べ', "b", "e"}, {u'ぼ', "b", "o"},
        {u'ぱ', "p", "a"}, {u'ぴ', "p", "i"}, {u'ぷ', "p", "u"}, {u'ぺ', "p", "e"}, {u'ぽ', "p", "o"},
        {u'ま', "m", "a"}, {u'み', "m", "i"}, {u'む', "m", "u"}, {u'め', "m", "e"}, {u'も', "m", "o"},
        {u'や', "y", "a"}, {u'ゆ', "y", "u"}, {u'よ', "y", "o"},
        {u'ら', "r", "a"}, {u'り', "r", "i"}, {u'る', "r", "u"}, {u'れ', "r", "e"}, {u'ろ', "r", "o"},
        {u'わ', "w", "a"}, {u'を', "", "o"},
    };
    // clang-format on
    QStringList phonemes;
    for (const QChar c : kana) {
        const char16_t k = c.unicode();
        if (k == u'ん') {
            phonemes << QStringLiteral("N");
        } else if (k == u'っ') {
            phonemes << QStringLiteral("cl");
        } else if (k == u'ゃ' || k == u'ゅ' || k == u'ょ') {
            if (phonemes.size() < 2)
                return {};
            QString& consonant = phonemes[phonemes.size() - 2];
            if (QStringLiteral("kgnhbpmr").contains(consonant))
                consonant += QLatin1Char('y');
            phonemes.last() = QString(QLatin1Char(k == u'ゃ' ? 'a' : k == u'ゅ' ? 'u' : 'o'));
        } else if (const auto sound = std::find_if(std::begin(kSounds), std::end(kSounds), [k](const Sound& s) { return s.kana == k; });
                   sound != std::end(kSounds)) {
            if (*sound->consonant)
                phonemes << QString::fromLatin1(sound->consonant);
            phonemes << QString::fromLatin1(sound->vowel);
        } else if (!c.isSpace()) {
            return {}; // no kana this engine's words use
        }
    }
    return phonemes;
}

// The kana of the words as numerals and counters, which Open JTalk's
// dictionary parses as the time they are and accents as a speaker does;
// kana alone it may split wrongly (さんじよ|ん as a verb). Longest first.
struct Numeral {
    std::u16string_view kana;
    std::u16string_view kanji;
};
// clang-format off
constexpr Numeral kNumerals[] = {
    {u"じゅういちじ", u"十一時"}, {u"じゅうにじ", u"十二時"}, {u"じゅうじ", u"十時"}, {u"いちじ", u"一時"},
    {u"にじゅっぷん", u"二十分"}, {u"さんじゅっぷん", u"三十分"}, {u"よんじゅっぷん", u"四十分"},
    {u"ごじゅっぷん", u"五十分"}, {u"じゅっぷん", u"十分"},
    {u"にじゅう", u"二十"}, {u"さんじゅう", u"三十"}, {u"よんじゅう", u"四十"}, {u"ごじゅう", u"五十"},
    {u"きゅうふん", u"九分"}, {u"いっぷん", u"一分"}, {u"さんぷん", u"三分"}, {u"よんぷん", u"四分"},
    {u"ろっぷん", u"六分"}, {u"ななふん", u"七分"}, {u"はっぷん", u"八分"}, {u"にふん", u"二分"}, {u"ごふん", u"五分"},
    {u"さんじ", u"三時"}, {u"ろくじ", u"六時"}, {u"しちじ", u"七時"}, {u"はちじ", u"八時"}, {u"にじ", u"二時"},
    {u"よじ", u"四時"}, {u"ごじ", u"五時"}, {u"くじ", u"九時"}, {u"じゅう", u"十"}, {u"ぷん", u"分"},
};
// clang-format on

QString asNumerals(const QString& kana)
{
    QString text;
    const std::u16string_view rest(reinterpret_cast<const char16_t*>(kana.utf16()), static_cast<std::size_t>(kana.size()));
    for (std::size_t i = 0; i < rest.size();) {
        const Numeral* best = nullptr;
        for (const Numeral& n : kNumerals)
            if (rest.substr(i).starts_with(n.kana) && (!best || n.kana.size() > best->kana.size()))
                best = &n;
        if (best) {
            text += QString::fromUtf16(best->kanji.data(), static_cast<qsizetype>(best->kanji.size()));
            i += best->kana.size();
        } else {
            text += QChar(rest[i++]);
        }
    }
    return text;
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

    int sampleRate() const override { return m_rate > 0 ? m_rate : kUsualRate; }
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
        const auto kana = [](const std::string& text) { return QString::fromStdString(text); };

        // Said with numerals first; a phrase Open JTalk then reads otherwise
        // than its kana (十分 as じゅうぶん) is said again as written.
        std::vector<std::size_t> todo(words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            todo[i] = i;
        std::vector<Samples> clips(words.size());
        for (const bool numerals : {true, false}) {
            if (todo.empty())
                break;
            for (const std::size_t i : todo) {
                const WordInContext& w = words[i];
                const QString text = numerals ? asNumerals(kana(w.before)) + asNumerals(kana(w.word)) + asNumerals(kana(w.after))
                                              : kana(w.before + w.word + w.after);
                QFile file(path(i, ".txt"));
                if (!file.open(QIODevice::WriteOnly) || file.write((text + QLatin1Char('\n')).toUtf8()) < 0 || !file.flush()) {
                    error = QStringLiteral("cannot write Open JTalk's text in a temporary folder");
                    return std::nullopt;
                }
            }
            if (!run(todo, path, error))
                return std::nullopt;
            std::vector<std::size_t> misread;
            for (const std::size_t i : todo) {
                const WordInContext& w = words[i];
                std::optional<Samples> clip = cut(w, path(i, ".wav"), path(i, ".trace"), error);
                if (!error.isEmpty())
                    return std::nullopt;
                if (clip)
                    clips[i] = std::move(*clip);
                else if (numerals)
                    misread.push_back(i);
                else {
                    error = QStringLiteral("Open JTalk read '%1' otherwise than it is written").arg(kana(w.before + w.word + w.after));
                    return std::nullopt;
                }
            }
            todo = std::move(misread);
        }
        return clips;
    }

private:
    // Says each phrase of todo, its text in its .txt file, one run each (it
    // says only the first line it reads), a few runs side by side.
    template <typename Path>
    bool run(const std::vector<std::size_t>& todo, const Path& path, QString& error) const
    {
        const std::size_t sideBySide = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
        std::deque<std::unique_ptr<QProcess>> running;
        const auto finish = [&error](QProcess& process) {
            if (!process.waitForFinished(kTimeLimitMs)) {
                process.kill();
                process.waitForFinished(2000);
                error = QStringLiteral("Open JTalk did not finish within %1 s").arg(kTimeLimitMs / 1000);
                return false;
            }
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
                error = QStringLiteral("Open JTalk failed: %1").arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
                return false;
            }
            return true;
        };
        for (const std::size_t i : todo) {
            if (running.size() >= sideBySide) {
                if (!finish(*running.front()))
                    return false;
                running.pop_front();
            }
            auto process = std::make_unique<QProcess>();
            process->setStandardInputFile(QProcess::nullDevice());
            process->setStandardOutputFile(QProcess::nullDevice());
            // An argument list, no shell: nothing in a word reaches a command line.
            process->start(m_program, {QStringLiteral("-x"), QString::fromLatin1(kDictionary), QStringLiteral("-m"), m_voicePath,
                                          QStringLiteral("-ow"), path(i, ".wav"), QStringLiteral("-ot"), path(i, ".trace"), path(i, ".txt")});
            if (!process->waitForStarted(10000)) {
                error = QStringLiteral("cannot start %1: %2").arg(m_program, process->errorString());
                return false;
            }
            running.push_back(std::move(process));
        }
        for (const auto& process : running)
            if (!finish(*process))
                return false;
        return true;
    }

    // The word cut out of the phrase said, at the quietest moments near
    // where Open JTalk says its first phoneme and the first one after it
    // begin; none when it said other phonemes than the kana's, and none
    // with error set when there is nothing to read.
    std::optional<Samples> cut(const WordInContext& w, const QString& wavPath, const QString& tracePath, QString& error)
    {
        // At the voice's own rate, whatever it is.
        const auto stream = openWavStream(wavPath, 0, 1);
        const auto wav = stream ? decodeWav(wavPath, stream->rate(), 1) : std::nullopt;
        QFile trace(tracePath);
        if (!wav || !trace.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("Open JTalk said nothing usable for '%1'").arg(QString::fromStdString(w.word));
            return std::nullopt;
        }
        if (m_rate == 0)
            m_rate = wav->rate;
        if (wav->rate != m_rate) {
            error = QStringLiteral("Open JTalk changed its rate from %1 Hz to %2 Hz").arg(m_rate).arg(wav->rate);
            return std::nullopt;
        }
        const std::vector<Label> labels = labelsOf(trace.readAll(), wav->rate);
        const QStringList before = kanaPhonemes(QString::fromStdString(w.before));
        const QStringList word = kanaPhonemes(QString::fromStdString(w.word));
        const QStringList after = kanaPhonemes(QString::fromStdString(w.after));
        const QStringList expected = before + word + after;
        if (word.isEmpty() || labels.size() != static_cast<std::size_t>(expected.size()))
            return std::nullopt;
        for (std::size_t i = 0; i < labels.size(); ++i)
            // A devoiced vowel is written in capitals (sh I ch i).
            if (labels[i].phoneme.compare(expected[static_cast<qsizetype>(i)], Qt::CaseInsensitive) != 0)
                return std::nullopt;
        const auto cutAt = [&](qsizetype phoneme) {
            return quietestNear(wav->samples, m_rate, labels[static_cast<std::size_t>(phoneme)].start, -15, 15);
        };
        const std::size_t begin = before.isEmpty() ? 0 : cutAt(before.size());
        const std::size_t end = after.isEmpty() ? wav->samples.size() : cutAt(before.size() + word.size());
        return Samples(wav->samples.begin() + static_cast<std::ptrdiff_t>(begin),
            wav->samples.begin() + static_cast<std::ptrdiff_t>(std::max(begin, end)));
    }

    QString m_program;
    QString m_voicePath;
    int m_rate = 0;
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
