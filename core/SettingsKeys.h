#pragma once

#include "core/SlotTable.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The facts of "zepa01.ini" that its readers and its writer share, in plain
// C++: the clock reads and writes the file through Qt, `zepatone` reads it
// without.

// Opened by this bare name: in the working folder.
inline constexpr char kSettingsFileName[] = "zepa01.ini";

// The file holds at most 66 lines of short texts, a few kilobytes. Reading
// stops at this bound, far above any real file, so that a huge file cannot
// hold start-up; what lies beyond it is ignored as a garbled file's rest is.
inline constexpr std::size_t kReadLimitBytes = std::size_t(1) << 20;

// A key as the reading step passes it on: the first seven characters of
// the key line.
inline constexpr std::size_t kKeyLength = 7;

// The choices the file holds, one kind of pair each.
enum class Setting { Interval, Slot, Language, AlarmOn, AlarmTime, QuietHours, ChimeOn };

struct SettingKey {
    Setting setting;
    std::string_view key; // as written; empty for the slots, whose keys come from the slot table
};

// The keys in the order the writer writes them. A new choice gets its key
// here and a Setting of its own; the reading finds it by its first seven
// characters, which must be no other key's (checked below), and the
// switches over Setting in applyPair() and settingPairs() then name what
// is left to write: how a value is applied, and which value is saved. The
// last two are written only while their choice is on, so that a file saved
// with both off is the file the clock always wrote.
inline constexpr std::array<SettingKey, 7> kSettingKeys{{
    {Setting::Interval, "*TimeInterval"},
    {Setting::Slot, ""}, // "*" + the slot's short name + "oN", for each slot in use in slot order
    {Setting::Language, "*Language"},
    {Setting::AlarmOn, "*AlrmoN"},
    {Setting::AlarmTime, "*AlmTim"},
    {Setting::QuietHours, "*QuietHours"},
    {Setting::ChimeOn, "*ChimeOn"},
}};

// The written key of a choice that is not a slot's.
[[nodiscard]] constexpr std::string_view settingKey(Setting setting)
{
    for (const SettingKey& entry : kSettingKeys)
        if (entry.setting == setting)
            return entry.key;
    return {};
}

// A key as the reading step compares it: its first seven characters.
[[nodiscard]] constexpr std::string_view readKey(std::string_view key)
{
    return key.substr(0, std::min(key.size(), kKeyLength));
}

inline constexpr std::string_view kSlotKeyEnd = "oN";

static_assert([] {
    for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
        const std::string_view key = readKey(kSettingKeys[i].key);
        if (kSettingKeys[i].setting == Setting::Slot)
            continue;
        if (key.size() != kKeyLength || key.front() != '*')
            return false;
        for (std::size_t j = i + 1; j < kSettingKeys.size(); ++j)
            if (readKey(kSettingKeys[j].key) == key)
                return false;
        // A slot's key is "*", four letters and "oN".
        if (key.substr(kKeyLength - kSlotKeyEnd.size()) == kSlotKeyEnd)
            for (const LanguageSlot& slot : kSlots)
                if (key.substr(1, slot.shortName.size()) == slot.shortName)
                    return false;
    }
    return true;
}(), "every key is read by seven characters of its own");

// "*" + the slot's check box caption + "oN".
[[nodiscard]] std::string slotKey(int slot);

// What a key line names, by its first seven characters (the whole line when
// it is shorter); none for a key of no choice.
struct KeyMeaning {
    Setting setting;
    int slot = -1; // for Setting::Slot
    friend bool operator==(const KeyMeaning&, const KeyMeaning&) = default;
};
[[nodiscard]] std::optional<KeyMeaning> meaningOfKey(std::string_view keyLine);

// The slot a language value names by its built-in name; none for any other
// text (the reading then selects slot 0).
[[nodiscard]] std::optional<int> slotNamedBy(std::string_view value);

inline constexpr std::string_view kAlarmOnValue = "oN";
inline constexpr std::string_view kAlarmOffValue = "oFF";
// The AlarmON values that switch the mark over on reading.
inline constexpr std::array<std::string_view, 4> kAlarmOnReadValues{"oN", "on", "On", "ON"};
// The values that switch the quiet hours or the chime off, as the writer
// writes "oFF" and a hand may type it. The chime is switched on by the
// AlarmON values, the quiet hours by their hours ("22:00-07:00").
inline constexpr std::array<std::string_view, 4> kOffReadValues{"oFF", "off", "Off", "OFF"};
