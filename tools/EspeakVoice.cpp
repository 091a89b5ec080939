#include "tools/EspeakVoice.h"

#include "core/TableText.h"
#include "tools/Engines.h"
#include "tools/SpeechEngine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

bool g_open = false;

// Where Debian puts MBROLA's voices: /usr/share/mbrola/de6/de6.
constexpr auto kMbrolaFolder = "/usr/share/mbrola";

// MBROLA's voices for a language, most natural first. Each says every
// phrase of its language's pack with all its diphones; the voices of the
// other languages do not, and are not offered.
struct MbrolaVoices {
    std::string_view language;
    std::array<std::string_view, 2> voices;
};
constexpr std::array<MbrolaVoices, 2> kMbrolaVoices{{
    {"de", {"mb-de6", "mb-de2"}},
    {"fr", {"mb-fr1", "mb-fr4"}},
}};

bool isMbrolaName(const QString& voice)
{
    return voice.startsWith(QLatin1String("mb-"), Qt::CaseInsensitive);
}

// Whether espeak-ng's MBROLA voice would find its diphones and the program
// that says them.
bool mbrolaVoiceInstalled(std::string_view voice)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mbrola")).isEmpty() || !voice.starts_with("mb-"))
        return false;
    const QString id = QString::fromLatin1(voice.substr(3).data(), static_cast<qsizetype>(voice.size() - 3));
    const QDir folder(QString::fromLatin1(kMbrolaFolder));
    return QFileInfo(folder.filePath(id + QLatin1Char('/') + id)).isFile() || QFileInfo(folder.filePath(id)).isFile();
}

// What the process writes to its standard error meanwhile, kept instead of
// shown: espeak-ng's MBROLA voices report there, through the program that
// says them, what they lack.
class StandardErrorCapture final {
public:
    StandardErrorCapture()
        : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = m_file ? ::dup(STDERR_FILENO) : -1;
        if (m_saved >= 0)
            ::dup2(::fileno(m_file), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        static_cast<void>(finish());
        if (m_file)
            std::fclose(m_file);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Puts the standard error back and returns what was written to it.
    std::string finish()
    {
        std::string text;
        if (m_saved < 0)
            return text;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
        std::rewind(m_file);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            text.append(buffer, n);
        return text;
    }

private:
    std::FILE* m_file;
    int m_saved = -1;
};

struct Collected {
    EspeakVoice::Spoken spoken;
    int sampleRate = 0;
};

int collectSamples(short* wav, int count, espeak_EVENT* events)
{
    auto* out = static_cast<Collected*>(events->user_data);
    if (!out)
        return 0;
    if (wav && count > 0)
        out->spoken.samples.insert(out->spoken.samples.end(), wav, wav + count);
    for (const espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e)
        if (e->type == espeakEVENT_WORD)
            out->spoken.words.push_back({e->text_position - 1,
                static_cast<std::size_t>(e->audio_position) * static_cast<std::size_t>(out->sampleRate) / 1000});
    return 0; // go on
}

} // namespace

std::unique_ptr<EspeakVoice> EspeakVoice::open(const QString& voiceName, QString& error)
{
    if (g_open) {
        error = QStringLiteral("espeak-ng is already in use");
        return nullptr;
    }
    // Started once per process: espeak-ng started again after
    // espeak_Terminate can hang in its next synthesis.
    static const int sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    static const bool terminatedAtExit = sampleRate > 0 && std::atexit([] { espeak_Terminate(); }) == 0;
    static_cast<void>(terminatedAtExit);
    if (sampleRate <= 0) {
        error = QStringLiteral("espeak-ng cannot start (is espeak-ng-data installed?)");
        return nullptr;
    }
    const QByteArray name = voiceName.toUtf8();
    const bool mbrola = isMbrolaName(voiceName);
    if (mbrola && !mbrolaVoiceInstalled(name.toLower().toStdString())) {
        error = QStringLiteral("the MBROLA voice '%1' is not installed (Debian packages mbrola and mbrola-%2)")
                    .arg(voiceName, voiceName.mid(3).toLower());
        return nullptr;
    }
    StandardErrorCapture said;
    const bool known = !name.isEmpty() && espeak_SetVoiceByName(name.constData()) == EE_OK;
    const std::string complaints = said.finish();
    if (!known) {
        error = QStringLiteral("unknown voice '%1' (espeak-ng --voices lists the voices)").arg(voiceName);
        if (mbrola && !complaints.empty())
            error += QStringLiteral(": ") + QString::fromLocal8Bit(complaints.c_str()).simplified();
        return nullptr;
    }
    // The list holds a priority byte before each name; the first name is the
    // voice's own language.
    const espeak_VOICE* current = espeak_GetCurrentVoice();
    std::string language;
    if (current && current->languages && current->languages[0] != '\0')
        language = current->languages + 1;
    // One pace and pitch for every word of a pack, whatever the voice file
    // or an earlier run left set.
    espeak_SetParameter(espeakRATE, 165, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    espeak_SetParameter(espeakRANGE, 50, 0);
    espeak_SetSynthCallback(collectSamples);
    g_open = true;
    // An MBROLA voice says its diphones at their recorded rate, which is
    // known only once the voice is set.
    const int voiceRate = espeak_ng_GetSampleRate();
    return std::unique_ptr<EspeakVoice>(new EspeakVoice(voiceRate > 0 ? voiceRate : sampleRate, std::move(language), mbrola));
}

EspeakVoice::EspeakVoice(int sampleRate, std::string language, bool mbrola)
    : m_sampleRate(sampleRate)
    , m_language(std::move(language))
    , m_mbrola(mbrola)
{
}

EspeakVoice::~EspeakVoice()
{
    g_open = false;
}

Samples EspeakVoice::speak(std::string_view utf8Text) const
{
    return speakWithWordStarts(utf8Text).samples;
}

EspeakVoice::Spoken EspeakVoice::speakWithWordStarts(std::string_view utf8Text) const
{
    const std::string text(utf8Text); // espeak-ng reads up to a terminating zero
    Collected collected;
    collected.sampleRate = m_sampleRate;
    std::optional<StandardErrorCapture> said;
    if (m_mbrola)
        said.emplace();
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &collected);
    espeak_Synchronize();
    if (said)
        collected.spoken.complaints = said->finish();
    return std::move(collected.spoken);
}

std::string EspeakVoice::phonemes(std::string_view utf8Text) const
{
    const std::string text(utf8Text);
    const void* next = text.c_str();
    std::string result;
    // One clause per call; next becomes null after the last.
    while (next) {
        const char* clause = espeak_TextToPhonemes(&next, espeakCHARS_UTF8, 0);
        if (!clause)
            break;
        if (!result.empty() && *clause != '\0')
            result += ' ';
        result += clause;
    }
    return result;
}

namespace {

class EspeakEngine final : public SpeechEngine {
public:
    EspeakEngine(std::unique_ptr<EspeakVoice> voice, QString name)
        : m_voice(std::move(voice))
        , m_name(std::move(name))
    {
    }

    int sampleRate() const override { return m_voice->sampleRate(); }
    QString voiceName() const override { return m_name; }
    std::string language() const override { return m_voice->language(); }

    std::optional<std::vector<Samples>> speak(const std::vector<WordInContext>& words, QString& error) override
    {
        std::vector<Samples> clips;
        for (const WordInContext& word : words) {
            QString lacking;
            std::optional<Samples> clip = cutFromPhrase(word, lacking);
            if (!clip && !lacking.isEmpty()) {
                error = lacking;
                return std::nullopt;
            }
            if (!clip) {
                EspeakVoice::Spoken alone = m_voice->speakWithWordStarts(phrasedWord(word));
                if (!lacksNothing(alone, phrasedWord(word), error))
                    return std::nullopt;
                clip = std::move(alone.samples);
            }
            clips.push_back(std::move(*clip));
            if (clips.back().empty()) {
                error = QStringLiteral("espeak-ng said nothing for '%1'").arg(QString::fromStdString(word.word));
                return std::nullopt;
            }
        }
        return clips;
    }

private:
    // An MBROLA voice that lacks a diphone says silence in its place, and
    // a pack with a hole in a word is no pack.
    bool lacksNothing(const EspeakVoice::Spoken& spoken, const std::string& phrase, QString& error) const
    {
        if (!m_voice->isMbrola())
            return true;
        const QString complaints = QString::fromLocal8Bit(spoken.complaints.c_str());
        if (!complaints.contains(QLatin1String("unknown"), Qt::CaseInsensitive)
            && !complaints.contains(QLatin1String("unkown"), Qt::CaseInsensitive)
            && !complaints.contains(QLatin1String("replaced"), Qt::CaseInsensitive))
            return true;
        error = QStringLiteral("the MBROLA voice %1 lacks diphones of '%2' and would leave silent gaps (%3)")
                    .arg(m_name, QString::fromStdString(phrase), complaints.simplified().left(160));
        return false;
    }

    // The word cut out of its whole announcement, from where espeak-ng
    // begins it to where it begins the words after it, each cut moved to the
    // quietest moment near there; before the first word and after the last
    // the phrase's own silence stays, for the trim to take. None when
    // espeak-ng gave no start for a word it must, or (with error set) when
    // the voice lacks diphones.
    std::optional<Samples> cutFromPhrase(const WordInContext& word, QString& error) const
    {
        if (word.before.empty() && word.after.empty())
            return std::nullopt;
        const auto characters = [](const std::string& text) { return static_cast<int>(QString::fromStdString(text).toUcs4().size()); };
        const std::string lead = word.before.empty() ? std::string() : word.before + ' ';
        const std::string phrase = lead + word.word + (word.after.empty() ? std::string() : ' ' + word.after) + '.';
        const int wordStart = characters(lead);
        const int afterStart = wordStart + characters(word.word) + 1;

        const EspeakVoice::Spoken spoken = m_voice->speakWithWordStarts(phrase);
        if (!lacksNothing(spoken, phrase, error))
            return std::nullopt;
        const int rate = m_voice->sampleRate();
        const auto startAt = [&spoken, rate](int character) -> std::optional<std::size_t> {
            for (const EspeakVoice::WordStart& start : spoken.words)
                if (start.character >= character)
                    return quietestNear(spoken.samples, rate, std::min(start.sample, spoken.samples.size()), -15, 15);
            return std::nullopt;
        };
        const std::optional<std::size_t> begin = word.before.empty() ? std::optional<std::size_t>(0) : startAt(wordStart);
        const std::optional<std::size_t> end = word.after.empty() ? std::optional<std::size_t>(spoken.samples.size()) : startAt(afterStart);
        if (!begin || !end || *end <= *begin)
            return std::nullopt;
        return Samples(spoken.samples.begin() + static_cast<std::ptrdiff_t>(*begin),
            spoken.samples.begin() + static_cast<std::ptrdiff_t>(*end));
    }

    std::unique_ptr<EspeakVoice> m_voice;
    QString m_name;
};

} // namespace

std::unique_ptr<SpeechEngine> openEspeakEngine(const QString& voice, QString& error)
{
    const QString name = voice.isEmpty() ? tableText(engineInfo(Engine::Espeak).defaultVoice) : voice;
    auto opened = EspeakVoice::open(name, error);
    if (!opened)
        return nullptr;
    return std::make_unique<EspeakEngine>(std::move(opened), name);
}

bool mbrolaInstalled(std::string_view language)
{
    for (const MbrolaVoices& entry : kMbrolaVoices)
        if (language.empty() || language == entry.language || language.starts_with(std::string(entry.language) + '-'))
            for (const std::string_view voice : entry.voices)
                if (mbrolaVoiceInstalled(voice))
                    return true;
    return false;
}

std::unique_ptr<SpeechEngine> openMbrolaEngine(const QString& voice, std::string_view language, QString& error)
{
    QString name = voice;
    if (name.isEmpty()) {
        for (const MbrolaVoices& entry : kMbrolaVoices)
            if (language == entry.language || language.starts_with(std::string(entry.language) + '-'))
                for (const std::string_view candidate : entry.voices)
                    if (name.isEmpty() && mbrolaVoiceInstalled(candidate))
                        name = tableText(candidate);
        if (name.isEmpty()) {
            error = QStringLiteral("no MBROLA voice for %1 is installed").arg(tableText(language));
            return nullptr;
        }
    } else if (!isMbrolaName(name)) {
        error = QStringLiteral("'%1' is no MBROLA voice (their names begin with mb-, as mb-de6)").arg(name);
        return nullptr;
    }
    auto opened = EspeakVoice::open(name, error);
    if (!opened)
        return nullptr;
    return std::make_unique<EspeakEngine>(std::move(opened), name);
}
