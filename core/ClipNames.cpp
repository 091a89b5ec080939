#include "core/ClipNames.h"

namespace {

// Digits and suffix appended one by one: the names are short, and a text
// put in front of a temporary ("0" + std::to_string(n)) trips a false
// warning of GCC 12 about overlapping copies in an optimised build.
std::string named(std::string name, const char* suffix)
{
    name += suffix;
    return name;
}

// The two digits of a number below 100, a leading zero kept.
std::string twoDigits(int number)
{
    return {static_cast<char>('0' + number / 10 % 10), static_cast<char>('0' + number % 10)};
}

std::string hourName(int hour12)
{
    return named(twoDigits(hour12), "h.wav");
}

std::string tensName(int tens)
{
    return named(std::to_string(tens), "0.wav");
}

std::string unitsName(int units)
{
    return named(twoDigits(units), "m.wav");
}

std::vector<ClipName> japaneseClips(int hour12, int tens, int units)
{
    std::vector<ClipName> clips{{SpokenPart::Hour, hourName(hour12)}};
    if (tens != 0)
        clips.push_back({SpokenPart::Tens, tensName(tens)});
    // A round ten still gets a units clip here: 8:30 is "08h.wav", "30.wav", "00m.wav".
    if (tens != 0 || units != 0)
        clips.push_back({SpokenPart::Units, unitsName(units)});
    return clips;
}

std::vector<ClipName> englishClips(int hour12, int tens, int units)
{
    std::vector<ClipName> clips{{SpokenPart::Hour, hourName(hour12)}};

    if (tens == 0) {
        if (units != 0)
            clips.push_back({SpokenPart::Tens, "0.wav"});
    } else if (tens == 1) {
        // Ten to nineteen have a word each; ten's file is the tens word "10.wav".
        clips.push_back({SpokenPart::Tens, named(twoDigits(10 + units), units == 0 ? ".wav" : "m.wav")});
    } else {
        clips.push_back({SpokenPart::Tens, tensName(tens)});
    }

    if (units == 0) {
        if (tens == 0)
            clips.push_back({SpokenPart::Units, "oclock.wav"});
    } else if (tens != 1) {
        clips.push_back({SpokenPart::Units, unitsName(units)});
    }
    return clips;
}

} // namespace

std::string wholeMinuteFileName(int minute)
{
    return named(std::to_string(minute), "m.wav");
}

std::vector<ClipName> clipNames(ReadingOrder order, int hour12, int minute, const WholeMinutes& held)
{
    // The range is tested first because bitset::test throws for a position outside the set.
    if (minute >= kFirstWholeMinute && minute < 60 && held.test(static_cast<std::size_t>(minute)))
        return {{SpokenPart::Hour, hourName(hour12)}, {SpokenPart::Tens, wholeMinuteFileName(minute)}};
    const int tens = minute / 10;
    const int units = minute % 10;
    return order == ReadingOrder::English ? englishClips(hour12, tens, units) : japaneseClips(hour12, tens, units);
}
