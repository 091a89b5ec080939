/*
 * Speaks words through the Flite library linked into the program, one audio clip for each word.
 * The opening function matches the voice name against a fixed table, registers that voice and
 * hands it to an engine object, which unregisters it when destroyed. Speaking renders each word
 * separately, and the first clip of a call sets the sample rate that the rest of the call follows.
 */
#include "tools/Engines.h"
#include "tools/SpeechEngine.h"

#include "core/TableText.h"

#include <flite/flite.h>

extern "C" {
cst_voice* register_cmu_us_slt(const char* voxdir);
void unregister_cmu_us_slt(cst_voice* voice);
cst_voice* register_cmu_us_kal(const char* voxdir);
void unregister_cmu_us_kal(cst_voice* voice);
}

namespace {

struct FliteVoice {
    const char* name;
    cst_voice* (*registerVoice)(const char*);
    void (*unregisterVoice)(cst_voice*);
};

// Engines keep a reference to their entry, so the table must outlive them; the error for an
// unknown voice repeats these names by hand.
constexpr FliteVoice kVoices[] = {
    {"cmu_us_slt", register_cmu_us_slt, unregister_cmu_us_slt},
    {"cmu_us_kal", register_cmu_us_kal, unregister_cmu_us_kal},
};

class FliteEngine final : public SpeechEngine {
public:
    FliteEngine(const FliteVoice& kind, cst_voice* voice)
        : m_kind(kind)
        , m_voice(voice)
    {
    }
    ~FliteEngine() override { m_kind.unregisterVoice(m_voice); }

    // A copy would unregister the same voice a second time.
    FliteEngine(const FliteEngine&) = delete;
    FliteEngine& operator=(const FliteEngine&) = delete;

    int sampleRate() const override { return m_rate; }
    QString voiceName() const override { return QString::fromLatin1(m_kind.name); }
    std::string language() const override { return "en"; }

    // All or nothing: one word without usable mono audio drops the clips already made. No words
    // give an empty list and leave the rate alone.
    std::optional<std::vector<Samples>> speak(const std::vector<WordInContext>& words, QString& error) override
    {
        std::vector<Samples> clips;
        for (const WordInContext& word : words) {
            cst_wave* wave = flite_text_to_wave(phrasedWord(word).c_str(), m_voice);
            if (!wave || cst_wave_num_samples(wave) <= 0 || cst_wave_num_channels(wave) != 1) {
                if (wave)
                    delete_wave(wave);
                error = QStringLiteral("Flite said nothing for '%1'").arg(QString::fromStdString(word.word));
                return std::nullopt;
            }
            // Every clip of a pack at the rate of the first.
            if (clips.empty())
                m_rate = cst_wave_sample_rate(wave);
            if (cst_wave_sample_rate(wave) != m_rate)
                cst_wave_resample(wave, m_rate);
            // Read after any resampling, which changes the sample count; the samples are copied,
            // so the wave can then be freed.
            clips.emplace_back(cst_wave_samples(wave), cst_wave_samples(wave) + cst_wave_num_samples(wave));
            delete_wave(wave);
        }
        return clips;
    }

private:
    const FliteVoice& m_kind;
    cst_voice* m_voice;
    // Reported until a first clip has been made.
    int m_rate = 16000;
};

} // namespace

bool fliteInstalled()
{
    return true; // linked in when the build found it
}

std::unique_ptr<SpeechEngine> openFliteEngine(const QString& voice, QString& error)
{
    const QString name = voice.isEmpty() ? tableText(engineInfo(Engine::Flite).defaultVoice) : voice;
    for (const FliteVoice& kind : kVoices) {
        if (name != QLatin1String(kind.name))
            continue;
        // A static initialiser runs once per process, so Flite is set up before the first voice is
        // registered and not again for later engines.
        static const bool started = [] {
            flite_init();
            return true;
        }();
        (void)started;
        cst_voice* registered = kind.registerVoice(nullptr);
        if (!registered) {
            error = QStringLiteral("Flite cannot load its voice %1").arg(name);
            return nullptr;
        }
        return std::make_unique<FliteEngine>(kind, registered);
    }
    error = QStringLiteral("unknown Flite voice '%1' (cmu_us_slt or cmu_us_kal)").arg(name);
    return nullptr;
}
