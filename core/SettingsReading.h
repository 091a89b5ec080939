#pragma once

#include "core/QuietHours.h"
#include "core/SettingsKeys.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading "zepa01.ini", in plain C++: the file's bytes, their pairs and what
// each pair applies. The clock reads the file through the Qt face of this
// (SettingsText.h, RestoredChoices.h), which decodes the values it keeps
// from the code page; `zepatone` reads it here directly.
//
// The keys are ASCII, and in every code page the clock reads, CR, LF and
// "*" occur inside no character, so the lines and pairs split from the
// bytes are the lines and pairs of the decoded text.

// The file's bytes, read with a bound.
struct SettingsFileBytes {
    enum class Outcome { Read, Missing, NotPlain, Unreadable };
    Outcome outcome = Outcome::Missing;
    std::string bytes; // up to one byte past the bound, which tells a file that is too large
    int error = 0;     // errno, when Unreadable

    [[nodiscard]] bool tooLarge() const { return bytes.size() > kReadLimitBytes; }
};

// The file at the path when it is a plain file, or a link to one. Nothing
// else is read: a pipe or a device of that name could hold start-up for
// good. Missing also for a name that is not there at all; NotPlain for a
// folder, a pipe, a device or a link that leads nowhere.
[[nodiscard]] SettingsFileBytes readSettingsFileBytes(const char* path = kSettingsFileName);

// The bytes of a file that the reading step takes: all of them up to the
// bound, otherwise those up to the last line end within it, so that no line
// is taken cut short.
[[nodiscard]] std::string_view withinReadLimit(std::string_view fileBytes);

// One pair as the reading step passes it on, in the file's bytes.
struct SettingBytes {
    std::string key;   // the key line's first kKeyLength bytes: for a key of the table, its seven characters
    std::string value; // the whole value line
    friend bool operator==(const SettingBytes&, const SettingBytes&) = default;
};

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The pairs of a file's bytes in file order, after the code page's own byte
// order mark when the bytes begin with it. A line beginning with "*" is a
// key line and the whole next line, whatever it holds, is its value; other
// lines where a key is expected are skipped, and a key line with no line
// after it is dropped. Lines end in CR LF, LF or CR; a line end at the very
// end of the bytes starts no further line.
[[nodiscard]] std::vector<SettingBytes> splitSettingBytes(std::string_view fileBytes, std::string_view byteOrderMark);

// The text of a file saved as UTF-16 with its byte order mark (as Windows
// editors write it), within the read bound, as UTF-8 without the mark; an
// unpaired surrogate becomes U+FFFD. None for bytes that do not begin with
// a UTF-16 byte order mark.
[[nodiscard]] std::optional<std::string> utf8OfUtf16(std::string_view fileBytes);

// Whether any pair is of a choice the file can hold: a file of which none
// is was not understood (written in a character set the clock does not
// read, or no settings file at all).
[[nodiscard]] bool anyPairUnderstood(const std::vector<SettingBytes>& pairs);

// What a pair is applied through, with the value as it stands in the file
// where the choice keeps it. Each operation is the one its menu item runs,
// or the restore operation of the slots and the alarm time; a reader that
// keeps only some of the choices leaves the others as they are.
class PairTarget {
public:
    virtual ~PairTarget() = default;

    virtual void selectInterval(std::size_t /*index*/) {}
    virtual void restoreSlot(int /*slot*/, std::string_view /*folderName*/) {}
    // The language value named no slot: slot 0 is selected next, as for
    // any other value; `value` is what was not understood.
    virtual void languageNotUnderstood(std::string_view /*value*/) {}
    virtual void selectSlot(int /*slot*/) {}
    virtual void clickAlarmOn() {}
    virtual void restoreAlarmTime(std::string_view /*value*/) {}
    // None: off.
    virtual void setQuietHours(const std::optional<QuietHours>& /*quietHours*/) {}
    virtual void setChimeOn(bool /*on*/) {}
};

// Applies one pair. A key of no known choice changes nothing, nor does an
// AlarmON value other than the four that switch it over, nor a quiet hours
// or chime value that is neither off nor on; an interval value of no item
// switches announcements off.
void applyPair(PairTarget& target, const SettingBytes& pair);

// The slot a new window would have selected once it has applied the pairs in
// file order, and the folder name it copied as the voice folder: the slot's
// own pair before the selection names it (when its bytes are a name a folder
// can have: the file is read as the file system's own bytes), or its
// built-in name. None when no pair selects a slot.
struct ChosenSlot {
    int slot = 0;
    std::string folder;
    friend bool operator==(const ChosenSlot&, const ChosenSlot&) = default;
};
[[nodiscard]] std::optional<ChosenSlot> chosenSlot(const std::vector<SettingBytes>& pairs);
