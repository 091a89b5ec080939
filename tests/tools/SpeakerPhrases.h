/*
 * Picks a branch by language and joins an hour phrase to a minute phrase, each branch holding its
 * own word tables. Full hours return early, then the minutes with irregular words, and what is
 * left is built from tens and units. It expects hours from 1 to 12 and minutes from 0 to 59. The
 * spelling, spaces and hyphens are part of the result, so a change to them changes what a
 * comparison accepts.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <string_view>

// How a speaker of each built-in language reads a time off a clock, built
// from the language's own counting rules and not from any pack's words, so
// that every minute of every pack can be checked against it. The language
// is a word table's name; an unknown one gives an empty phrase.
inline QString speakerPhrase(std::string_view language, int hour12, int minute)
{
    const int tens = minute / 10;
    const int units = minute % 10;
    // QStringList::value gives an empty string for an index outside the list, so a missing word
    // leaves a gap in the phrase instead of a crash.
    const auto pick = [](const QStringList& words, int index) { return words.value(index); };

    if (language == "English") {
        const QStringList small{"", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
            "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
        const QStringList decades{"", "", "twenty", "thirty", "forty", "fifty"};
        const QString hour = pick(small, hour12);
        if (minute == 0)
            return hour + " o'clock";
        // Only single digits take the "oh": 4:05 gives "four oh five", 4:15 gives "four fifteen".
        if (minute < 10)
            return hour + " oh " + pick(small, minute);
        if (minute < 20)
            return hour + ' ' + pick(small, minute);
        return hour + ' ' + pick(decades, tens) + (units ? ' ' + pick(small, units) : QString());
    }
    if (language == "German") {
        const QStringList small{"null", "eins", "zwei", "drei", "vier", "fünf", "sechs", "sieben", "acht", "neun", "zehn",
            "elf", "zwölf", "dreizehn", "vierzehn", "fünfzehn", "sechzehn", "siebzehn", "achtzehn", "neunzehn"};
        const QStringList decades{"", "", "zwanzig", "dreißig", "vierzig", "fünfzig"};
        // One is "ein" before "Uhr" but "eins" at the end, so 1:01 gives "ein Uhr eins".
        const QString hour = (hour12 == 1 ? QStringLiteral("ein") : pick(small, hour12)) + " Uhr";
        if (minute == 0)
            return hour + " genau";
        if (minute < 20)
            return hour + ' ' + pick(small, minute);
        if (units == 0)
            return hour + ' ' + pick(decades, tens);
        // Units come before tens in one word, again with the short "ein": 21 gives
        // "einundzwanzig".
        return hour + ' ' + (units == 1 ? QStringLiteral("ein") : pick(small, units)) + "und" + pick(decades, tens);
    }
    if (language == "Spanish") {
        const QStringList small{"", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve", "diez",
            "once", "doce", "trece", "catorce", "quince", "dieciséis", "diecisiete", "dieciocho", "diecinueve",
            "veinte", "veintiuno", "veintidós", "veintitrés", "veinticuatro", "veinticinco", "veintiséis",
            "veintisiete", "veintiocho", "veintinueve"};
        const QStringList decades{"", "", "", "treinta", "cuarenta", "cincuenta"};
        // Hours need their own list because they are feminine: 1:01 gives "la una y uno", with
        // "la" for one o'clock and "las" for the others.
        const QStringList hours{"", "una", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve", "diez", "once", "doce"};
        const QString hour = (hour12 == 1 ? QStringLiteral("la ") : QStringLiteral("las ")) + pick(hours, hour12);
        if (minute == 0)
            return hour + " en punto";
        // The words up to 29 are single ones and come whole from the list; from 31 on tens and
        // units are joined, as in "treinta y uno".
        if (minute < 30)
            return hour + " y " + pick(small, minute);
        return hour + " y " + pick(decades, tens) + (units ? " y " + pick(small, units) : QString());
    }
    if (language == "Italian") {
        const QStringList small{"", "uno", "due", "tre", "quattro", "cinque", "sei", "sette", "otto", "nove", "dieci",
            "undici", "dodici", "tredici", "quattordici", "quindici", "sedici", "diciassette", "diciotto", "diciannove"};
        const QStringList decades{"", "", "venti", "trenta", "quaranta", "cinquanta"};
        const QString hour = hour12 == 1 ? QStringLiteral("l'una") : "le " + pick(small, hour12);
        if (minute == 0)
            return hour + " in punto";
        if (minute < 20)
            return hour + " e " + pick(small, minute);
        QString decade = pick(decades, tens);
        // A decade loses its vowel before uno and otto; tre takes its accent.
        if (units == 1 || units == 8)
            decade.chop(1);
        const QString unit = units == 3 ? QStringLiteral("tré") : pick(small, units);
        return hour + " e " + decade + unit;
    }
    if (language == "French") {
        const QStringList small{"", "une", "deux", "trois", "quatre", "cinq", "six", "sept", "huit", "neuf", "dix",
            "onze", "douze", "treize", "quatorze", "quinze", "seize", "dix-sept", "dix-huit", "dix-neuf"};
        const QStringList decades{"", "", "vingt", "trente", "quarante", "cinquante"};
        const QString hour = pick(small, hour12) + (hour12 == 1 ? " heure" : " heures");
        if (minute == 0)
            return hour + " pile";
        if (minute < 20)
            return hour + ' ' + pick(small, minute);
        if (units == 0)
            return hour + ' ' + pick(decades, tens);
        // Minutes are feminine, so 21 gives "vingt et une", while 22 takes the hyphen and gives
        // "vingt-deux".
        return hour + ' ' + pick(decades, tens) + (units == 1 ? QStringLiteral(" et une") : '-' + pick(small, units));
    }
    if (language == "Japanese") {
        const QStringList hours{"", "いちじ", "にじ", "さんじ", "よじ", "ごじ", "ろくじ", "しちじ", "はちじ", "くじ",
            "じゅうじ", "じゅういちじ", "じゅうにじ"};
        const QStringList decades{"", "", "に", "さん", "よん", "ご"};
        // The counter after each last digit, with the sound changes it takes.
        const QStringList counted{"", "いっぷん", "にふん", "さんぷん", "よんぷん", "ごふん", "ろっぷん", "ななふん", "はっぷん", "きゅうふん"};
        const QString hour = pick(hours, hour12);
        if (minute == 0)
            return hour;
        if (tens == 0)
            return hour + pick(counted, units);
        // Full tens have a changed ending of their own and cannot use the counted list. For 10 the
        // decade is empty, which leaves "じゅっぷん" alone.
        if (units == 0)
            return hour + pick(decades, tens) + "じゅっぷん";
        // For 4:21 this joins "よじ", "に", "じゅう" and "いっぷん".
        return hour + pick(decades, tens) + "じゅう" + pick(counted, units);
    }
    if (language == "Korean") {
        // Hours are counted with native Korean numbers and minutes with Sino-Korean ones, so the
        // two lists must not be swapped.
        const QStringList native{"", "한", "두", "세", "네", "다섯", "여섯", "일곱", "여덟", "아홉", "열", "열한", "열두"};
        const QStringList sino{"", "일", "이", "삼", "사", "오", "육", "칠", "팔", "구"};
        const QString hour = pick(native, hour12) + " 시";
        if (minute == 0)
            return hour;
        // Ten has no "일" before it: 15 gives "십오", 20 gives "이십", and 5 gives just "오".
        const QString number = (tens > 1 ? pick(sino, tens) : QString()) + (tens > 0 ? QStringLiteral("십") : QString()) + pick(sino, units);
        return hour + ' ' + number + " 분";
    }
    if (language == "Mandarin") {
        const QStringList digits{"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
        // Two is "两" as an hour but "二" within a number, so 12 gives "十二点". Ten itself has no
        // digit after "十".
        const QString hour = (hour12 == 2 ? QStringLiteral("两")
                : hour12 < 10          ? pick(digits, hour12)
                                       : "十" + (hour12 > 10 ? pick(digits, hour12 - 10) : QString()))
            + "点";
        if (minute == 0)
            return hour + "整";
        // A single digit needs the spoken zero: 2:05 gives "两点零五分".
        if (tens == 0)
            return hour + "零" + pick(digits, units) + "分";
        // The teens start with a bare "十", so 15 gives "十五分" and 20 gives "二十分".
        return hour + (tens > 1 ? pick(digits, tens) : QString()) + "十" + (units ? pick(digits, units) : QString()) + "分";
    }
    return {};
}
