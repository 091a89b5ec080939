#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// How a language puts the time into words: the Japanese order says hour,
// tens and units with a minutes counter; the English order has its own
// words for o'clock, "oh" before one-digit minutes and ten to nineteen.
enum class ReadingOrder { Japanese, English };

// The order as zepatone-voice's --order names it.
[[nodiscard]] constexpr std::string_view orderOptionName(ReadingOrder order)
{
    return order == ReadingOrder::English ? "english" : "japanese";
}

enum class SlotColumn { Left, Middle, Right };

struct LanguageSlot {
    int index;
    std::string_view menuItem;    // object name of the Language menu item
    std::string_view builtInName; // first caption; the settings file names the selection by it
    std::string_view shortName;   // check box caption in the dialog; the settings key is "*" + it + "oN"
    std::string_view startText;   // folder text box contents of a new dialog
    SlotColumn column;
    int row;                      // counted from 1 within the column
    ReadingOrder order;
};

inline constexpr std::size_t kSlotCount = 29;

// clang-format off
inline constexpr std::array<LanguageSlot, kSlotCount> kSlots{{
    { 0, "mnuProgramer", "Programer", "Prog", "Programer", SlotColumn::Left,    1, ReadingOrder::Japanese},
    { 1, "mnuJapanese",  "Japanese",  "Japa", "Japanese",  SlotColumn::Left,    2, ReadingOrder::Japanese},
    { 2, "mnuEnglish",   "English",   "Engl", "English",   SlotColumn::Left,    3, ReadingOrder::English},
    { 3, "mnuGerman",    "German",    "Germ", "German",    SlotColumn::Left,    4, ReadingOrder::English},
    { 4, "mnuKorean",    "Korean",    "Kore", "Korean",    SlotColumn::Left,    5, ReadingOrder::Japanese},
    { 5, "mnuChinese",   "Chinese",   "Chin", "Chinese",   SlotColumn::Left,    6, ReadingOrder::English},
    { 6, "mnuFrench",    "French",    "Fren", "French",    SlotColumn::Left,    7, ReadingOrder::English},
    { 7, "mnuSpanish",   "Spanish",   "Span", "Spanish",   SlotColumn::Left,    8, ReadingOrder::English},
    { 8, "mnuItalian",   "Italian",   "Ital", "Italian",   SlotColumn::Left,    9, ReadingOrder::English},
    { 9, "mnuUser01",    "User01",    "Us01", "",          SlotColumn::Middle,  1, ReadingOrder::Japanese},
    {10, "mnuUser02",    "User02",    "Us02", "",          SlotColumn::Middle,  2, ReadingOrder::Japanese},
    {11, "mnuUser03",    "User03",    "Us03", "",          SlotColumn::Middle,  3, ReadingOrder::Japanese},
    {12, "mnuUser04",    "User04",    "Us04", "",          SlotColumn::Middle,  4, ReadingOrder::Japanese},
    {13, "mnuUser05",    "User05",    "Us05", "",          SlotColumn::Middle,  5, ReadingOrder::Japanese},
    {14, "mnuUser06",    "User06",    "Us06", "",          SlotColumn::Middle,  6, ReadingOrder::Japanese},
    {15, "mnuUser07",    "User07",    "Us07", "",          SlotColumn::Middle,  7, ReadingOrder::Japanese},
    {16, "mnuUser08",    "User08",    "Us08", "",          SlotColumn::Middle,  8, ReadingOrder::Japanese},
    {17, "mnuUser09",    "User09",    "Us09", "",          SlotColumn::Middle,  9, ReadingOrder::Japanese},
    {18, "mnuUser10",    "User10",    "Us10", "",          SlotColumn::Middle, 10, ReadingOrder::Japanese},
    {19, "mnuUser11",    "User11",    "Us11", "",          SlotColumn::Right,   1, ReadingOrder::English},
    {20, "mnuUser12",    "User12",    "Us12", "",          SlotColumn::Right,   2, ReadingOrder::English},
    {21, "mnuUser13",    "User13",    "Us13", "",          SlotColumn::Right,   3, ReadingOrder::English},
    {22, "mnuUser14",    "User14",    "Us14", "",          SlotColumn::Right,   4, ReadingOrder::English},
    {23, "mnuUser15",    "User15",    "Us15", "",          SlotColumn::Right,   5, ReadingOrder::English},
    {24, "mnuUser16",    "User16",    "Us16", "",          SlotColumn::Right,   6, ReadingOrder::English},
    {25, "mnuUser17",    "User17",    "Us17", "",          SlotColumn::Right,   7, ReadingOrder::English},
    {26, "mnuUser18",    "User18",    "Us18", "",          SlotColumn::Right,   8, ReadingOrder::English},
    {27, "mnuUser19",    "User19",    "Us19", "",          SlotColumn::Right,   9, ReadingOrder::English},
    {28, "mnuUser20",    "User20",    "Us20", "",          SlotColumn::Right,  10, ReadingOrder::English},
}};
// clang-format on

// The Language menu's extra item between slots 8 and 9; it belongs to no slot.
inline constexpr std::string_view kUser00MenuItem = "mnuUser00";
inline constexpr std::string_view kUser00Caption = "User00";
inline constexpr int kUser00Position = 9; // place in the menu, counted from 0

static_assert([] {
    for (std::size_t i = 0; i < kSlots.size(); ++i)
        if (kSlots[i].index != static_cast<int>(i))
            return false;
    return true;
}());
