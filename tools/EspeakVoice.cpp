#include "tools/EspeakVoice.h"

#include "core/TableText.h"
#include "tools/Engines.h"
#include "tools/SpeechEngine.h"

#include <espeak-ng/speak_lib.h>

#include <cstdlib>

namespace {

bool g_open = false;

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
    if (name.isEmpty() || espeak_SetVoiceByName(name.constData()) != EE_OK) {
        error = QStringLiteral("unknown voice '%1' (espeak-ng --voices lists the voices)").arg(voiceName);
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
    return std::unique_ptr<EspeakVoice>(new EspeakVoice(sampleRate, std::move(language)));
}

EspeakVoice::EspeakVoice(int sampleRate, std::string language)
    : m_sampleRate(sampleRate)
    , m_language(std::move(language))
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
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &collected);
    espeak_Synchronize();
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
    explicit EspeakEngine(std::unique_ptr<EspeakVoice> voice)
        : m_voice(std::move(voice))
    {
    }

    int sampleRate() const override { return m_voice->sampleRate(); }
    std::string language() const override { return m_voice->language(); }

    std::optional<std::vector<Samples>> speak(const std::vector<WordInContext>& words, QString& error) override
    {
        std::vector<Samples> clips;
        for (const WordInContext& word : words) {
            std::optional<Samples> clip = cutFromPhrase(word);
            clips.push_back(clip ? std::move(*clip) : m_voice->speak(phrasedWord(word)));
            if (clips.back().empty()) {
                error = QStringLiteral("espeak-ng said nothing for '%1'").arg(QString::fromStdString(word.word));
                return std::nullopt;
            }
        }
        return clips;
    }

private:
    // The word cut out of its whole announcement, from where espeak-ng
    // begins it to where it begins the words after it; before the first
    // word and after the last the phrase's own silence stays, for the trim
    // to take. None when espeak-ng gave no start for a word it must.
    std::optional<Samples> cutFromPhrase(const WordInContext& word) const
    {
        if (word.before.empty() && word.after.empty())
            return std::nullopt;
        const auto characters = [](const std::string& text) { return static_cast<int>(QString::fromStdString(text).toUcs4().size()); };
        const std::string lead = word.before.empty() ? std::string() : word.before + ' ';
        const std::string phrase = lead + word.word + (word.after.empty() ? std::string() : ' ' + word.after) + '.';
        const int wordStart = characters(lead);
        const int afterStart = wordStart + characters(word.word) + 1;

        const EspeakVoice::Spoken spoken = m_voice->speakWithWordStarts(phrase);
        const auto startAt = [&spoken](int character) -> std::optional<std::size_t> {
            for (const EspeakVoice::WordStart& start : spoken.words)
                if (start.character >= character)
                    return std::min(start.sample, spoken.samples.size());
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
};

} // namespace

std::unique_ptr<SpeechEngine> openEspeakEngine(const QString& voice, QString& error)
{
    auto opened = EspeakVoice::open(voice.isEmpty() ? tableText(engineInfo(Engine::Espeak).defaultVoice) : voice, error);
    if (!opened)
        return nullptr;
    return std::make_unique<EspeakEngine>(std::move(opened));
}
