#pragma once

#include "tools/VoiceAudio.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The synthesisers a voice pack can be made with.
enum class Engine { Festival, Flite, OpenJTalk, Mbrola, Espeak };

struct EngineInfo {
    Engine engine;
    std::string_view name;        // as given to --engine
    std::string_view description; // for --help and engines
    std::string_view packages;    // the Debian packages that bring it
    std::string_view sections;    // the Debian sections beyond main they lie in
    std::string_view defaultVoice;
    // The languages it speaks, blank-separated word table languages; empty
    // for every language.
    std::string_view languages;
    // Whether its pack says every minute from ten on as one clip: an engine
    // whose pitch accent runs across the whole minute cannot have the tens
    // and the units joined from two.
    bool wholeMinutesFromTen;
};

// clang-format off
// From the most natural to the most robotic: the default for a language is
// the first one installed that speaks it.
inline constexpr std::array<EngineInfo, 5> kEngines{{
    {Engine::Festival, "festival", "Festival with its HTS voice cmu_us_slt_arctic_hts (English)",
     "festival festvox-us-slt-hts", "", "cmu_us_slt_arctic_hts", "en", false},
    {Engine::Flite, "flite", "Flite, voice cmu_us_slt or cmu_us_kal (English)", "flite1-dev", "", "cmu_us_slt", "en", false},
    {Engine::OpenJTalk, "open-jtalk", "Open JTalk with an HTS voice, real pitch accent (Japanese)",
     "open-jtalk open-jtalk-mecab-naist-jdic hts-voice-nitech-jp-atr503-m001", "contrib", "nitech_jp_atr503_m001", "ja", true},
    {Engine::Mbrola, "mbrola", "MBROLA's recorded diphones through espeak-ng, mb-de6 or mb-de2, mb-fr1 or mb-fr4 (German, French)",
     "mbrola mbrola-de6 mbrola-fr1", "contrib non-free", "", "de fr", false},
    {Engine::Espeak, "espeak", "espeak-ng, any of its voices (every language)", "libespeak-ng-dev espeak-ng-data", "", "en", "", false},
}};
// clang-format on

[[nodiscard]] const EngineInfo& engineInfo(Engine engine);
[[nodiscard]] std::optional<Engine> parseEngine(QStringView name);

struct EngineChoice {
    std::optional<Engine> engine; // none: error says why
    QString error;
};

// Whether the engine speaks the language (a word table's language, or a
// regional form of it: "en-us", "fr-fr").
[[nodiscard]] bool speaksLanguage(const EngineInfo& info, std::string_view language);

// The engine a pack in that language is made with: the requested one, which
// must be installed and speak the language, or else the most natural
// installed one that speaks it; a language not known yet (empty: that of a
// voice named) is the voice's to decide. A missing engine that was asked
// for is an error, never a quiet fallback.
[[nodiscard]] EngineChoice chooseEngine(std::string_view language, std::optional<Engine> requested,
    const QList<Engine>& installed);

// Whether the engine is installed here; for MBROLA, with a voice for the
// language when one is given.
[[nodiscard]] bool engineInstalled(Engine engine, std::string_view language = {});

// The engines this machine has, in the order of kEngines; MBROLA only with a
// voice for the language when one is given.
[[nodiscard]] QList<Engine> installedEngines(std::string_view language = {});

// One word of a pack, with the words said before and after it in a real
// announcement. An engine that knows where its words fall says the whole
// phrase and keeps only the word; the others say the word alone, with
// the phrasing (a pause that rises or a final fall) its place calls for.
struct WordInContext {
    std::string before;
    std::string word;
    std::string after;
};

class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;

    // The rate of the voice as set, which is the rate of its clips.
    [[nodiscard]] virtual int sampleRate() const = 0;
    // The voice, as the pack's summary names it.
    [[nodiscard]] virtual QString voiceName() const = 0;
    // The language the engine's voice speaks, e.g. "en" or "fr-fr".
    [[nodiscard]] virtual std::string language() const = 0;
    // One clip per word, in order; none, with the reason in error, when the
    // engine failed.
    [[nodiscard]] virtual std::optional<std::vector<Samples>> speak(const std::vector<WordInContext>& words,
        QString& error) = 0;
};

// Opens the engine with its voice (empty for the engine's default for the
// language); null, with the reason in error, when it cannot start or knows no
// such voice.
[[nodiscard]] std::unique_ptr<SpeechEngine> openEngine(Engine engine, const QString& voice, std::string_view language,
    QString& error);

// The text an engine without word times says for one word: a comma where
// the announcement goes on, a full stop where it ends.
[[nodiscard]] std::string phrasedWord(const WordInContext& word);
