#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The items of Setting > Time Announce Interval, in menu order. The caption
// is also the value the settings file stores; the one-hour item stores 60.
struct IntervalItem {
    std::string_view menuItem;
    std::string_view caption;
    std::int16_t minutes; // -1: no announcements
};

inline constexpr std::array<IntervalItem, 8> kIntervalItems{{
    {"mnuNothing", "Nothing", -1},
    {"mnu0Min", "1hour", 60},
    {"mnu1Min", "1min", 1},
    {"mnu2Min", "2min", 2},
    {"mnu5Min", "5min", 5},
    {"mnu10Min", "10min", 10},
    {"mnu15Min", "15min", 15},
    {"mnu30Min", "30min", 30},
}};

// The place of a menu item in kIntervalItems; none for a name no item has.
[[nodiscard]] constexpr std::optional<std::size_t> intervalIndex(std::string_view menuItem)
{
    for (std::size_t i = 0; i < kIntervalItems.size(); ++i)
        if (kIntervalItems[i].menuItem == menuItem)
            return i;
    return std::nullopt;
}
