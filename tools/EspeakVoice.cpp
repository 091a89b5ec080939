#include "tools/EspeakVoice.h"

#include "core/TableText.h"
#include "tools/Engines.h"
#include "tools/SpeechEngine.h"

#include <espeak-ng/speak_lib.h>

namespace {

bool g_open = false;

int collectSamples(short* wav, int count, espeak_EVENT* events)
{
    auto* out = static_cast<Samples*>(events->user_data);
    if (wav && count > 0 && out)
        out->insert(out->end(), wav, wav + count);
    return 0; // go on
}

} // namespace

std::unique_ptr<EspeakVoice> EspeakVoice::open(const QString& voiceName, QString& error)
{
    if (g_open) {
        error = QStringLiteral("espeak-ng is already in use");
        return nullptr;
    }
    const int sampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (sampleRate <= 0) {
        error = QStringLiteral("espeak-ng cannot start (is espeak-ng-data installed?)");
        return nullptr;
    }
    const QByteArray name = voiceName.toUtf8();
    if (name.isEmpty() || espeak_SetVoiceByName(name.constData()) != EE_OK) {
        espeak_Terminate();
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
    espeak_Terminate();
    g_open = false;
}

Samples EspeakVoice::speak(std::string_view utf8Text) const
{
    const std::string text(utf8Text); // espeak-ng reads up to a terminating zero
    Samples samples;
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &samples);
    espeak_Synchronize();
    return samples;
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
            clips.push_back(m_voice->speak(phrasedWord(word)));
            if (clips.back().empty()) {
                error = QStringLiteral("espeak-ng said nothing for '%1'").arg(QString::fromStdString(word.word));
                return std::nullopt;
            }
        }
        return clips;
    }

private:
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
