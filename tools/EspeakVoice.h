#pragma once

#include "tools/VoiceAudio.h"

#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One espeak-ng voice, synthesising into memory. espeak-ng keeps its state
// process-wide, so at most one may exist at a time.
class EspeakVoice final {
public:
    // Null, with the reason in error, when espeak-ng cannot start or knows
    // no such voice. The name may carry a variant ("en+f3").
    [[nodiscard]] static std::unique_ptr<EspeakVoice> open(const QString& voiceName, QString& error);
    ~EspeakVoice();

    EspeakVoice(const EspeakVoice&) = delete;
    EspeakVoice& operator=(const EspeakVoice&) = delete;

    // The rate of the voice as set: an MBROLA voice has its own.
    [[nodiscard]] int sampleRate() const { return m_sampleRate; }
    // The voice's own language, e.g. "fr-fr".
    [[nodiscard]] const std::string& language() const { return m_language; }
    // Whether it is one of MBROLA's recorded voices ("mb-fr1").
    [[nodiscard]] bool isMbrola() const { return m_mbrola; }

    [[nodiscard]] Samples speak(std::string_view utf8Text) const;

    // A text said whole, with where each of its words begins: the word's
    // first character (counted in characters from 0) and its first sample.
    struct WordStart {
        int character;
        std::size_t sample;
    };
    struct Spoken {
        Samples samples;
        std::vector<WordStart> words;
        // What an MBROLA voice complained of while saying it, such as the
        // diphones it lacks and said as silence; empty for espeak-ng's own.
        std::string complaints;
    };
    [[nodiscard]] Spoken speakWithWordStarts(std::string_view utf8Text) const;

    // The phonemes espeak-ng gives the text, in its own notation, clauses
    // joined by blanks.
    [[nodiscard]] std::string phonemes(std::string_view utf8Text) const;

private:
    EspeakVoice(int sampleRate, std::string language, bool mbrola);

    int m_sampleRate;
    std::string m_language;
    bool m_mbrola;
};
