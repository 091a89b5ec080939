#pragma once

#include "core/SlotTable.h"
#include "core/SpokenTime.h"

#include <QStringList>
#include <QStringView>

#include <array>
#include <span>
#include <string>
#include <string_view>

// A word the engine reads wrongly as written, and the spelling it reads
// right.
struct Respelling {
    std::string_view written;
    std::string_view spoken;
};

// The words of a voice pack, one table per language, each written as the
// language is written and chosen for the way the reading order joins the
// clips, so that every time of the dial comes out as a speaker says it.
// A file's words are found from its name (see wordFor); which names a pack
// holds comes from the reading order and the table's whole-minute clips.
// An empty entry of a file the order needs is a short silence.
struct WordTable {
    std::string_view name;         // e.g. "Japanese"
    std::string_view language;     // espeak-ng language the words are spoken in
    std::string_view defaultVoice; // espeak-ng voice used when none is named
    ReadingOrder order;
    std::string_view joiner;                // between the words of two clips, written out
    std::array<std::string_view, 12> hours; // HHh.wav, one to twelve
    std::array<std::string_view, 5> tens;   // T0.wav, ten to fifty
    std::array<std::string_view, 10> units; // 0Um.wav; the Japanese order's 00m.wav is the counter alone
    std::array<std::string_view, 9> teens;  // 1Um.wav of the English order, eleven to nineteen
    std::string_view zero;                  // 0.wav, said before a one-digit minute
    std::string_view oclock;                // oclock.wav, said at the full hour
    // MMm.wav by minute, 10 to 59: the whole minute where the order's own
    // clips cannot join it as a speaker says it; empty where no such clip.
    std::array<std::string_view, 60> wholeMinutes;
    // Applied to the words before the engine reads them, longest first.
    std::span<const Respelling> respellings;
};

// clang-format off

// Kana. The minutes counter after a round ten is geminated (じゅっぷん),
// which a tens clip and the counter alone cannot join, so the round tens
// have clips of their own.
inline constexpr WordTable kJapaneseWords{
    .name = "Japanese", .language = "ja", .defaultVoice = "ja", .order = ReadingOrder::Japanese, .joiner = "",
    .hours = {"いちじ", "にじ", "さんじ", "よじ", "ごじ", "ろくじ",
              "しちじ", "はちじ", "くじ", "じゅうじ", "じゅういちじ", "じゅうにじ"},
    .tens = {"じゅう", "にじゅう", "さんじゅう", "よんじゅう", "ごじゅう"},
    .units = {"ぷん", "いっぷん", "にふん", "さんぷん", "よんぷん",
              "ごふん", "ろっぷん", "ななふん", "はっぷん", "きゅうふん"},
    .teens = {}, .zero = {}, .oclock = {},
    .wholeMinutes = {
        "", "", "", "", "", "", "", "", "", "",
        "じゅっぷん", "", "", "", "", "", "", "", "", "",
        "にじゅっぷん", "", "", "", "", "", "", "", "", "",
        "さんじゅっぷん", "", "", "", "", "", "", "", "", "",
        "よんじゅっぷん", "", "", "", "", "", "", "", "", "",
        "ごじゅっぷん", "", "", "", "", "", "", "", "", "",
    },
    .respellings = {},
};

// espeak-ng reads the final ㄼ of 여덟 as [p], and joins 십 and 육 without
// the nasal 십육 takes ([심뉵]).
inline constexpr std::array<Respelling, 2> kKoreanRespellings{{
    {"여덟", "여덜"},
    {"십육", "심뉵"},
}};

// Native hours, Sino-Korean minutes with the counter 분. Every minute from
// ten on changes its sounds across the tens and the units (십일 [시빌],
// 십육 [심뉵], 십 분 [십뿐]), so each has a clip of its own.
inline constexpr WordTable kKoreanWords{
    .name = "Korean", .language = "ko", .defaultVoice = "ko", .order = ReadingOrder::Japanese, .joiner = " ",
    .hours = {"한 시", "두 시", "세 시", "네 시", "다섯 시", "여섯 시",
              "일곱 시", "여덟 시", "아홉 시", "열 시", "열한 시", "열두 시"},
    .tens = {"십", "이십", "삼십", "사십", "오십"},
    .units = {"분", "일 분", "이 분", "삼 분", "사 분", "오 분", "육 분", "칠 분", "팔 분", "구 분"},
    .teens = {}, .zero = {}, .oclock = {},
    .wholeMinutes = {
        "", "", "", "", "", "", "", "", "", "",
        "십 분", "십일 분", "십이 분", "십삼 분", "십사 분", "십오 분", "십육 분", "십칠 분", "십팔 분", "십구 분",
        "이십 분", "이십일 분", "이십이 분", "이십삼 분", "이십사 분", "이십오 분", "이십육 분", "이십칠 분", "이십팔 분", "이십구 분",
        "삼십 분", "삼십일 분", "삼십이 분", "삼십삼 분", "삼십사 분", "삼십오 분", "삼십육 분", "삼십칠 분", "삼십팔 분", "삼십구 분",
        "사십 분", "사십일 분", "사십이 분", "사십삼 분", "사십사 분", "사십오 분", "사십육 분", "사십칠 분", "사십팔 분", "사십구 분",
        "오십 분", "오십일 분", "오십이 분", "오십삼 분", "오십사 분", "오십오 분", "오십육 분", "오십칠 분", "오십팔 분", "오십구 분",
    },
    .respellings = kKoreanRespellings,
};

inline constexpr WordTable kEnglishWords{
    .name = "English", .language = "en", .defaultVoice = "en", .order = ReadingOrder::English, .joiner = " ",
    .hours = {"one", "two", "three", "four", "five", "six",
              "seven", "eight", "nine", "ten", "eleven", "twelve"},
    .tens = {"ten", "twenty", "thirty", "forty", "fifty"},
    .units = {"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"},
    .teens = {"eleven", "twelve", "thirteen", "fourteen", "fifteen",
              "sixteen", "seventeen", "eighteen", "nineteen"},
    .zero = "oh", .oclock = "o'clock",
    // A round ten ends the announcement, where the tens clip before a unit
    // goes on ("eight twenty-one"): cut from a phrase that goes on, it stops
    // at full voice, and is heard as the start of another number.
    .wholeMinutes = {
        "", "", "", "", "", "", "", "", "", "",
        "", "", "", "", "", "", "", "", "", "",
        "twenty", "", "", "", "", "", "", "", "", "",
        "thirty", "", "", "", "", "", "", "", "", "",
        "forty", "", "", "", "", "", "", "", "", "",
        "fifty", "", "", "", "", "", "", "", "", "",
    },
    .respellings = {},
};

// espeak-ng's Mandarin dictionary lacks many common characters; its pinyin
// voice reads these syllables reliably.
inline constexpr std::array<Respelling, 15> kMandarinRespellings{{
    {"一", "yi1 "}, {"二", "er4 "}, {"两", "liang3 "}, {"三", "san1 "}, {"四", "si4 "},
    {"五", "wu3 "}, {"六", "liu4 "}, {"七", "qi1 "}, {"八", "ba1 "}, {"九", "jiu3 "},
    {"十", "shi2 "}, {"零", "ling2 "}, {"点", "dian3 "}, {"分", "fen1 "}, {"整", "zheng3 "},
}};

// Every minute ends in 分 (八点十五分, 八点零五分); a round ten is said
// whole, since the tens clip before a unit has none.
inline constexpr WordTable kMandarinWords{
    .name = "Mandarin", .language = "cmn-latn-pinyin", .defaultVoice = "cmn-latn-pinyin",
    .order = ReadingOrder::English, .joiner = "",
    .hours = {"一点", "两点", "三点", "四点", "五点", "六点",
              "七点", "八点", "九点", "十点", "十一点", "十二点"},
    .tens = {"十分", "二十", "三十", "四十", "五十"},
    .units = {"", "一分", "二分", "三分", "四分", "五分", "六分", "七分", "八分", "九分"},
    .teens = {"十一分", "十二分", "十三分", "十四分", "十五分",
              "十六分", "十七分", "十八分", "十九分"},
    .zero = "零", .oclock = "整",
    .wholeMinutes = {
        "", "", "", "", "", "", "", "", "", "",
        "", "", "", "", "", "", "", "", "", "",
        "二十分", "", "", "", "", "", "", "", "", "",
        "三十分", "", "", "", "", "", "", "", "", "",
        "四十分", "", "", "", "", "", "", "", "", "",
        "五十分", "", "", "", "", "", "", "", "", "",
    },
    .respellings = kMandarinRespellings,
};

// German says the units before the tens (fünfundzwanzig) and nothing
// before a one-digit minute (acht Uhr fünf).
inline constexpr WordTable kGermanWords{
    .name = "German", .language = "de", .defaultVoice = "de", .order = ReadingOrder::English, .joiner = " ",
    .hours = {"ein Uhr", "zwei Uhr", "drei Uhr", "vier Uhr", "fünf Uhr", "sechs Uhr",
              "sieben Uhr", "acht Uhr", "neun Uhr", "zehn Uhr", "elf Uhr", "zwölf Uhr"},
    .tens = {"zehn", "zwanzig", "dreißig", "vierzig", "fünfzig"},
    .units = {"", "eins", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht", "neun"},
    .teens = {"elf", "zwölf", "dreizehn", "vierzehn", "fünfzehn",
              "sechzehn", "siebzehn", "achtzehn", "neunzehn"},
    .zero = "", .oclock = "genau",
    .wholeMinutes = {
        "", "", "", "", "", "", "", "", "", "",
        "", "", "", "", "", "", "", "", "", "",
        "", "einundzwanzig", "zweiundzwanzig", "dreiundzwanzig", "vierundzwanzig", "fünfundzwanzig", "sechsundzwanzig", "siebenundzwanzig", "achtundzwanzig", "neunundzwanzig",
        "", "einunddreißig", "zweiunddreißig", "dreiunddreißig", "vierunddreißig", "fünfunddreißig", "sechsunddreißig", "siebenunddreißig", "achtunddreißig", "neununddreißig",
        "", "einundvierzig", "zweiundvierzig", "dreiundvierzig", "vierundvierzig", "fünfundvierzig", "sechsundvierzig", "siebenundvierzig", "achtundvierzig", "neunundvierzig",
        "", "einundfünfzig", "zweiundfünfzig", "dreiundfünfzig", "vierundfünfzig", "fünfundfünfzig", "sechsundfünfzig", "siebenundfünfzig", "achtundfünfzig", "neunundfünfzig",
    },
    .respellings = {},
};

// Minutes are feminine (vingt et une) and joined by hyphens; nothing is
// said before a one-digit minute (huit heures cinq). Noon and midnight
// share 12h.wav, so twelve is "douze heures".
inline constexpr WordTable kFrenchWords{
    .name = "French", .language = "fr", .defaultVoice = "fr", .order = ReadingOrder::English, .joiner = " ",
    .hours = {"une heure", "deux heures", "trois heures", "quatre heures", "cinq heures", "six heures",
              "sept heures", "huit heures", "neuf heures", "dix heures", "onze heures", "douze heures"},
    .tens = {"dix", "vingt", "trente", "quarante", "cinquante"},
    .units = {"", "une", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf"},
    .teens = {"onze", "douze", "treize", "quatorze", "quinze",
              "seize", "dix-sept", "dix-huit", "dix-neuf"},
    .zero = "", .oclock = "pile",
    .wholeMinutes = {
        "", "", "", "", "", "", "", "", "", "",
        "", "", "", "", "", "", "", "", "", "",
        "", "vingt et une", "vingt-deux", "vingt-trois", "vingt-quatre", "vingt-cinq", "vingt-six", "vingt-sept", "vingt-huit", "vingt-neuf",
        "", "trente et une", "trente-deux", "trente-trois", "trente-quatre", "trente-cinq", "trente-six", "trente-sept", "trente-huit", "trente-neuf",
        "", "quarante et une", "quarante-deux", "quarante-trois", "quarante-quatre", "quarante-cinq", "quarante-six", "quarante-sept", "quarante-huit", "quarante-neuf",
        "", "cinquante et une", "cinquante-deux", "cinquante-trois", "cinquante-quatre", "cinquante-cinq", "cinquante-six", "cinquante-sept", "cinquante-huit", "cinquante-neuf",
    },
    .respellings = {},
};

// The minutes follow the hour with "y" (las ocho y veinticinco), read as a
// digital clock is read: y quince, y treinta, y cuarenta y cinco.
inline constexpr WordTable kSpanishWords{
    .name = "Spanish", .language = "es", .defaultVoice = "es", .order = ReadingOrder::English, .joiner = " ",
    .hours = {"la una", "las dos", "las tres", "las cuatro", "las cinco", "las seis",
              "las siete", "las ocho", "las nueve", "las diez", "las once", "las doce"},
    .tens = {"y diez", "y veinte", "y treinta", "y cuarenta", "y cincuenta"},
    .units = {"", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"},
    .teens = {"y once", "y doce", "y trece", "y catorce", "y quince",
              "y dieciséis", "y diecisiete", "y dieciocho", "y diecinueve"},
    .zero = "y", .oclock = "en punto",
    .wholeMinutes = {
        "", "", "", "", "", "", "", "", "", "",
        "", "", "", "", "", "", "", "", "", "",
        "", "y veintiuno", "y veintidós", "y veintitrés", "y veinticuatro", "y veinticinco", "y veintiséis", "y veintisiete", "y veintiocho", "y veintinueve",
        "", "y treinta y uno", "y treinta y dos", "y treinta y tres", "y treinta y cuatro", "y treinta y cinco", "y treinta y seis", "y treinta y siete", "y treinta y ocho", "y treinta y nueve",
        "", "y cuarenta y uno", "y cuarenta y dos", "y cuarenta y tres", "y cuarenta y cuatro", "y cuarenta y cinco", "y cuarenta y seis", "y cuarenta y siete", "y cuarenta y ocho", "y cuarenta y nueve",
        "", "y cincuenta y uno", "y cincuenta y dos", "y cincuenta y tres", "y cincuenta y cuatro", "y cincuenta y cinco", "y cincuenta y seis", "y cincuenta y siete", "y cincuenta y ocho", "y cincuenta y nueve",
    },
    .respellings = {},
};

// The minutes follow the hour with "e" (le otto e ventuno), read as a
// digital clock is read: e quindici, e trenta, e quarantacinque.
inline constexpr WordTable kItalianWords{
    .name = "Italian", .language = "it", .defaultVoice = "it", .order = ReadingOrder::English, .joiner = " ",
    .hours = {"l'una", "le due", "le tre", "le quattro", "le cinque", "le sei",
              "le sette", "le otto", "le nove", "le dieci", "le undici", "le dodici"},
    .tens = {"e dieci", "e venti", "e trenta", "e quaranta", "e cinquanta"},
    .units = {"", "uno", "due", "tre", "quattro", "cinque", "sei", "sette", "otto", "nove"},
    .teens = {"e undici", "e dodici", "e tredici", "e quattordici", "e quindici",
              "e sedici", "e diciassette", "e diciotto", "e diciannove"},
    .zero = "e", .oclock = "in punto",
    .wholeMinutes = {
        "", "", "", "", "", "", "", "", "", "",
        "", "", "", "", "", "", "", "", "", "",
        "", "e ventuno", "e ventidue", "e ventitré", "e ventiquattro", "e venticinque", "e ventisei", "e ventisette", "e ventotto", "e ventinove",
        "", "e trentuno", "e trentadue", "e trentatré", "e trentaquattro", "e trentacinque", "e trentasei", "e trentasette", "e trentotto", "e trentanove",
        "", "e quarantuno", "e quarantadue", "e quarantatré", "e quarantaquattro", "e quarantacinque", "e quarantasei", "e quarantasette", "e quarantotto", "e quarantanove",
        "", "e cinquantuno", "e cinquantadue", "e cinquantatré", "e cinquantaquattro", "e cinquantacinque", "e cinquantasei", "e cinquantasette", "e cinquantotto", "e cinquantanove",
    },
    .respellings = {},
};

// clang-format on

inline constexpr std::array<const WordTable*, 8> kWordTables{
    &kJapaneseWords, &kKoreanWords, &kEnglishWords, &kMandarinWords,
    &kGermanWords, &kFrenchWords, &kSpanishWords, &kItalianWords,
};

// The words a voice file says, from its name, as written; empty when the
// table has none for that name, or the file is a silence.
[[nodiscard]] std::string_view wordFor(const WordTable& table, QStringView fileName);

// The minutes the table's pack says with whole-minute clips; with
// wholeFromTen, every minute from ten on (an engine whose pitch runs across
// the whole minute).
[[nodiscard]] WholeMinutes packWholeMinutes(const WordTable& table, bool wholeFromTen = false);

// Every file of the table's pack: the files its order needs, then its
// whole-minute clips.
[[nodiscard]] QStringList packFileNames(const WordTable& table, bool wholeFromTen = false);

// The words of a file of that pack, as written: the table's, and for a
// whole-minute clip the table has none of, the tens' and the units' words
// joined as two clips would say them.
[[nodiscard]] std::string packWordsFor(const WordTable& table, QStringView fileName, bool wholeFromTen);

// The words of those clips as a speaker hears them, written out: each
// clip's words joined by the table's joiner, silences left out.
[[nodiscard]] QString writtenPhrase(const WordTable& table, const QStringList& fileNames);

// The text an engine reads for written words: the table's respellings put
// in, blanks made single.
[[nodiscard]] std::string engineText(const WordTable& table, std::string_view written);

// The table of that order whose language is the voice's language or a
// broader form of it ("fr" for "fr-fr"); null when there is none.
[[nodiscard]] const WordTable* wordTableFor(ReadingOrder order, std::string_view voiceLanguage);

[[nodiscard]] const WordTable& defaultWordTable(ReadingOrder order);
