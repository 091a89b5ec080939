#pragma once

#include "core/SlotTable.h"

#include <QStringView>

#include <array>
#include <string_view>

// The words a voice pack is synthesised from, one table per language, each
// written for one reading order and for espeak-ng's reading of that language.
// A file's word is found from the file's name (see wordFor); which names a
// pack needs comes from the reading order itself.
struct WordTable {
    std::string_view name;         // e.g. "Japanese"
    std::string_view language;     // espeak-ng language the words are written for
    std::string_view defaultVoice; // espeak-ng voice used when none is named
    ReadingOrder order;
    std::array<std::string_view, 12> hours; // HHh.wav, one to twelve
    std::array<std::string_view, 5> tens;   // T0.wav, ten to fifty
    std::array<std::string_view, 10> units; // 0Um.wav; the Japanese order's 00m.wav is the counter alone
    std::array<std::string_view, 9> teens;  // 1Um.wav, eleven to nineteen
    std::string_view zero;                  // 0.wav, said before a one-digit minute
    std::string_view oclock;                // oclock.wav, said at the full hour
};

// clang-format off

// Written in kana, which is what espeak-ng reads in Japanese. The minutes
// counter after a tens word is always geminated (じゅっぷん, にじゅっぷん, …),
// so the counter alone is "ぷん".
inline constexpr WordTable kJapaneseWords{
    .name = "Japanese", .language = "ja", .defaultVoice = "ja", .order = ReadingOrder::Japanese,
    .hours = {"いちじ", "にじ", "さんじ", "よじ", "ごじ", "ろくじ",
              "しちじ", "はちじ", "くじ", "じゅうじ", "じゅういちじ", "じゅうにじ"},
    .tens = {"じゅう", "にじゅう", "さんじゅう", "よんじゅう", "ごじゅう"},
    .units = {"ぷん", "いっぷん", "にふん", "さんぷん", "よんぷん",
              "ごふん", "ろっぷん", "ななふん", "はっぷん", "きゅうふん"},
    .teens = {}, .zero = {}, .oclock = {},
};

// Native hours, Sino-Korean minutes with the counter 분.
inline constexpr WordTable kKoreanWords{
    .name = "Korean", .language = "ko", .defaultVoice = "ko", .order = ReadingOrder::Japanese,
    .hours = {"한 시", "두 시", "세 시", "네 시", "다섯 시", "여섯 시",
              "일곱 시", "여덟 시", "아홉 시", "열 시", "열한 시", "열두 시"},
    .tens = {"십", "이십", "삼십", "사십", "오십"},
    .units = {"분", "일 분", "이 분", "삼 분", "사 분", "오 분", "육 분", "칠 분", "팔 분", "구 분"},
    .teens = {}, .zero = {}, .oclock = {},
};

inline constexpr WordTable kEnglishWords{
    .name = "English", .language = "en", .defaultVoice = "en", .order = ReadingOrder::English,
    .hours = {"one", "two", "three", "four", "five", "six",
              "seven", "eight", "nine", "ten", "eleven", "twelve"},
    .tens = {"ten", "twenty", "thirty", "forty", "fifty"},
    .units = {"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"},
    .teens = {"eleven", "twelve", "thirteen", "fourteen", "fifteen",
              "sixteen", "seventeen", "eighteen", "nineteen"},
    .zero = "oh", .oclock = "o'clock",
};

// Pinyin with tone numbers: espeak-ng's Mandarin dictionary lacks many common
// characters, its pinyin voice reads these reliably.
inline constexpr WordTable kMandarinWords{
    .name = "Mandarin", .language = "cmn-latn-pinyin", .defaultVoice = "cmn-latn-pinyin",
    .order = ReadingOrder::English,
    .hours = {"yi1 dian3", "liang3 dian3", "san1 dian3", "si4 dian3", "wu3 dian3", "liu4 dian3",
              "qi1 dian3", "ba1 dian3", "jiu3 dian3", "shi2 dian3", "shi2 yi1 dian3", "shi2 er4 dian3"},
    .tens = {"shi2 fen1", "er4 shi2", "san1 shi2", "si4 shi2", "wu3 shi2"},
    .units = {"", "yi1", "er4", "san1", "si4", "wu3", "liu4", "qi1", "ba1", "jiu3"},
    .teens = {"shi2 yi1", "shi2 er4", "shi2 san1", "shi2 si4", "shi2 wu3",
              "shi2 liu4", "shi2 qi1", "shi2 ba1", "shi2 jiu3"},
    .zero = "ling2", .oclock = "zheng3",
};

// German joins the units before the tens (fünfundzwanzig); this order says
// them after, as when digits are read out.
inline constexpr WordTable kGermanWords{
    .name = "German", .language = "de", .defaultVoice = "de", .order = ReadingOrder::English,
    .hours = {"ein Uhr", "zwei Uhr", "drei Uhr", "vier Uhr", "fünf Uhr", "sechs Uhr",
              "sieben Uhr", "acht Uhr", "neun Uhr", "zehn Uhr", "elf Uhr", "zwölf Uhr"},
    .tens = {"zehn", "zwanzig", "dreißig", "vierzig", "fünfzig"},
    .units = {"", "eins", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht", "neun"},
    .teens = {"elf", "zwölf", "dreizehn", "vierzehn", "fünfzehn",
              "sechzehn", "siebzehn", "achtzehn", "neunzehn"},
    .zero = "null", .oclock = "genau",
};

inline constexpr WordTable kFrenchWords{
    .name = "French", .language = "fr", .defaultVoice = "fr", .order = ReadingOrder::English,
    .hours = {"une heure", "deux heures", "trois heures", "quatre heures", "cinq heures", "six heures",
              "sept heures", "huit heures", "neuf heures", "dix heures", "onze heures", "douze heures"},
    .tens = {"dix", "vingt", "trente", "quarante", "cinquante"},
    .units = {"", "un", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf"},
    .teens = {"onze", "douze", "treize", "quatorze", "quinze",
              "seize", "dix-sept", "dix-huit", "dix-neuf"},
    .zero = "zéro", .oclock = "pile",
};

inline constexpr WordTable kSpanishWords{
    .name = "Spanish", .language = "es", .defaultVoice = "es", .order = ReadingOrder::English,
    .hours = {"la una", "las dos", "las tres", "las cuatro", "las cinco", "las seis",
              "las siete", "las ocho", "las nueve", "las diez", "las once", "las doce"},
    .tens = {"diez", "veinte", "treinta", "cuarenta", "cincuenta"},
    .units = {"", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"},
    .teens = {"once", "doce", "trece", "catorce", "quince",
              "dieciséis", "diecisiete", "dieciocho", "diecinueve"},
    .zero = "cero", .oclock = "en punto",
};

inline constexpr WordTable kItalianWords{
    .name = "Italian", .language = "it", .defaultVoice = "it", .order = ReadingOrder::English,
    .hours = {"l'una", "le due", "le tre", "le quattro", "le cinque", "le sei",
              "le sette", "le otto", "le nove", "le dieci", "le undici", "le dodici"},
    .tens = {"dieci", "venti", "trenta", "quaranta", "cinquanta"},
    .units = {"", "uno", "due", "tre", "quattro", "cinque", "sei", "sette", "otto", "nove"},
    .teens = {"undici", "dodici", "tredici", "quattordici", "quindici",
              "sedici", "diciassette", "diciotto", "diciannove"},
    .zero = "zero", .oclock = "in punto",
};

// clang-format on

inline constexpr std::array<const WordTable*, 8> kWordTables{
    &kJapaneseWords, &kKoreanWords, &kEnglishWords, &kMandarinWords,
    &kGermanWords, &kFrenchWords, &kSpanishWords, &kItalianWords,
};

// The word a voice file says, from its name; empty when the table has none
// for that name.
[[nodiscard]] std::string_view wordFor(const WordTable& table, QStringView fileName);

// The table of that order whose language is the voice's language or a
// broader form of it ("fr" for "fr-fr"); null when there is none.
[[nodiscard]] const WordTable* wordTableFor(ReadingOrder order, std::string_view voiceLanguage);

[[nodiscard]] const WordTable& defaultWordTable(ReadingOrder order);
