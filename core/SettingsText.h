#pragma once

#include "core/SlotTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The text of "zepa01.ini": key line and value line pairs.

// A key as the reading step passes it on: the first seven characters of
// the key line.
inline constexpr qsizetype kKeyLength = 7;

inline constexpr char kIntervalKey[] = "*TimeInterval";
inline constexpr char kLanguageKey[] = "*Language";
inline constexpr char kAlarmOnKey[] = "*AlrmoN";
inline constexpr char kAlarmTimeKey[] = "*AlmTim";

inline constexpr char kAlarmOnValue[] = "oN";
inline constexpr char kAlarmOffValue[] = "oFF";
// The AlarmON values that switch the mark over on reading.
inline constexpr std::array<const char*, 4> kAlarmOnReadValues{"oN", "on", "On", "ON"};

// A key of the tables as the reading step compares it: its first seven
// characters.
[[nodiscard]] QLatin1StringView readKey(const char* key);

struct SettingPair {
    QString key;
    QString value;

    friend bool operator==(const SettingPair&, const SettingPair&) = default;
};

// "*" + the slot's check box caption + "oN".
[[nodiscard]] QString slotKey(int slot);
// The slot whose key this is, exactly; none for any other text.
[[nodiscard]] std::optional<int> slotOfKey(const QString& key);

// The slot a language value selects: the one of that built-in name, slot 0
// for any other text.
[[nodiscard]] int slotOfLanguageValue(const QString& value);

// The file holds at most 66 lines of short texts, a few kilobytes. Reading
// stops at this bound, far above any real file, so that a huge file cannot
// hold start-up; what lies beyond it is ignored as a garbled file's rest is.
inline constexpr qsizetype kReadLimitBytes = qsizetype(1) << 20;

// The bytes of a file that the reading step takes: all of them up to the
// bound, otherwise those up to the last line end within it, so that no line
// is taken cut short.
[[nodiscard]] QByteArrayView withinReadLimit(QByteArrayView fileBytes);

// The pairs of a settings file in file order. A line beginning with "*" is a
// key line and the whole next line, whatever it holds, is its value; other
// lines where a key is expected are skipped, and a key line with no line
// after it is dropped. Lines end in CR LF, LF or CR; a line end at the very
// end of the text starts no further line.
[[nodiscard]] QList<SettingPair> splitSettings(QStringView text);

// The pairs of a file's bytes, decoded from the system's code page.
[[nodiscard]] QList<SettingPair> settingPairsOf(const QByteArray& fileBytes);

// The user's choices as the writer saves them.
struct SavedChoices {
    QString interval;                                    // the stored interval value
    std::array<std::optional<QString>, kSlotCount> inUse; // folder name of each slot in use
    QString language;                                    // built-in name of the selected slot
    bool alarmOn = false;
    QString alarmTime; // "hh:mm", or empty when no alarm time was ever set
};

// The pairs to write, in the file's order.
[[nodiscard]] QList<SettingPair> settingPairs(const SavedChoices& choices);

// Key line, value line, each ending in CR LF.
[[nodiscard]] QString formatSettings(const QList<SettingPair>& pairs);

// True when the value cannot be written as one line.
[[nodiscard]] bool breaksLine(QStringView value);
