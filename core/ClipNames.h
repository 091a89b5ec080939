#pragma once

#include "core/SlotTable.h"

#include <bitset>
#include <string>
#include <vector>

// The names of the clips a time is said with, in plain C++: the clock's
// own announcements (through SpokenTime) and the program that speaks once
// without the window system take them from here alike.

// The part of an announcement a clip says, and so the text of SpokenTime
// that holds its path once it has been played.
enum class SpokenPart { Hour, Tens, Units };

struct ClipName {
    SpokenPart part;
    std::string fileName;
    friend bool operator==(const ClipName&, const ClipName&) = default;
};

// The minutes 10 to 59 for which a voice folder holds a whole-minute clip
// ("25m.wav"): a clip that says the whole minute in the words a speaker
// joins it with. Bit m stands for minute m.
using WholeMinutes = std::bitset<60>;

inline constexpr int kFirstWholeMinute = 10;

// "25m.wav" for 25.
[[nodiscard]] std::string wholeMinuteFileName(int minute);

// The clips, in playing order, that a reading order says a time on the
// 12-hour dial with; hour12 is 1 to 12, minute 0 to 59. When held has the
// minute, both orders play the hour and that whole-minute clip, in the tens
// part where the English order plays its 11m.wav to 19m.wav.
[[nodiscard]] std::vector<ClipName> clipNames(ReadingOrder order, int hour12, int minute, const WholeMinutes& held = {});

// The hour on the 12-hour dial (1 to 12) that the time text shows for an
// hour of the day (0 to 23).
[[nodiscard]] constexpr int dialHour(int hour24)
{
    const int hour = hour24 % 12;
    return hour == 0 ? 12 : hour;
}
