#pragma once

#include "core/SettingsReading.h"
#include "core/SlotTable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

// The text of "zepa01.ini" as the clock reads and writes it: key line and
// value line pairs in the system's code page (SystemCodePage.h).

// A file's pairs as the clock reads them: split from its bytes, each value
// the clock keeps decoded from the code page the bytes are in.
struct FilePairs {
    std::vector<SettingBytes> pairs;
    QByteArray encoding; // the converter the values are decoded with
    bool fromUtf16 = false; // the file was UTF-16 with its byte order mark, read as UTF-8 here
    bool understood = true; // false for bytes of which no pair is of a choice the file holds

    [[nodiscard]] QString decoded(std::string_view value) const;
};

// The pairs of a file's bytes (within the read bound) in a code page, or in
// UTF-16 where they begin with its byte order mark.
[[nodiscard]] FilePairs settingPairsOf(QByteArrayView fileBytes, const QByteArray& codeset);

struct SettingPair {
    QString key;
    QString value;

    friend bool operator==(const SettingPair&, const SettingPair&) = default;
};

// The user's choices as the writer saves them.
struct SavedChoices {
    QString interval;                                    // the stored interval value
    std::array<std::optional<QString>, kSlotCount> inUse; // folder name of each slot in use
    QString language;                                    // built-in name of the selected slot
    bool alarmOn = false;
    QString alarmTime; // "hh:mm", or empty when no alarm time was ever set
    QString quietHours; // "22:00-07:00"; empty while they are off
    bool chimeOn = false;
};

// The pairs to write, in the file's order. The quiet hours and the chime
// are written only while on: with both off the file is the one the clock
// wrote before it had them, and a file without them means both off.
[[nodiscard]] QList<SettingPair> settingPairs(const SavedChoices& choices);

// Key line, value line, each ending in CR LF.
[[nodiscard]] QString formatSettings(const QList<SettingPair>& pairs);

// True when the value cannot be written as one line.
[[nodiscard]] bool breaksLine(QStringView value);
