/*
 * Turns the bytes of the settings file into calls on a target. The file is read up to a bound,
 * UTF-16 is rewritten as UTF-8 where a mark announces it, the lines are split into key and value
 * pairs, and applyPair matches a pair's key and calls the operation it stands for. The functions
 * keep no state between calls, so the caller carries the bytes and pairs from step to step.
 * chosenSlot runs the same pairs through a small target that follows just the slots' folder names
 * and the selection.
 */
#include "core/SettingsReading.h"

#include "core/FolderLimits.h"
#include "core/IntervalTable.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Worked out at compile time, so an interval table without this item does not build.
constexpr std::size_t kNothingItem = intervalIndex("mnuNothing").value();

[[nodiscard]] bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// The outcome for a name that could not be opened for reading.
[[nodiscard]] SettingsFileBytes notOpened(const char* path, int code)
{
    // The error of the failed open comes in as code because the stat calls below may overwrite
    // errno.
    SettingsFileBytes file;
    struct stat info {};
    // A name that stat can examine exists, so the open was refused for another reason; for a
    // regular file that reason is kept in error.
    if (::stat(path, &info) == 0) {
        file.outcome = S_ISREG(info.st_mode) ? SettingsFileBytes::Outcome::Unreadable : SettingsFileBytes::Outcome::NotPlain;
        file.error = code;
    } else if (::lstat(path, &info) == 0) {
        file.outcome = SettingsFileBytes::Outcome::NotPlain; // a link that leads nowhere
    } else if (code == ENOENT) {
        // Any other code, such as EACCES for a folder on the way, does not show that the file is
        // absent and is reported as unreadable.
        file.outcome = SettingsFileBytes::Outcome::Missing;
    } else {
        file.outcome = SettingsFileBytes::Outcome::Unreadable;
        file.error = code;
    }
    return file;
}

} // namespace

std::string slotKey(int slot)
{
    std::string key = "*";
    key += kSlots[static_cast<std::size_t>(slot)].shortName;
    key += kSlotKeyEnd;
    return key;
}

std::optional<KeyMeaning> meaningOfKey(std::string_view keyLine)
{
    const std::string_view key = readKey(keyLine);
    // The slot entry is left out because its empty key would equal an empty key line. The others
    // match by their first seven characters, so "*TimeInterval" is found as "*TimeIn".
    for (const SettingKey& entry : kSettingKeys)
        if (entry.setting != Setting::Slot && key == readKey(entry.key))
            return KeyMeaning{entry.setting};
    // "*", the slot's four letters, "oN".
    if (key.size() != kKeyLength || key.front() != '*' || !key.ends_with(kSlotKeyEnd))
        return std::nullopt;
    // Seven characters less the "*" and the two of "oN" leave the four of the short name.
    const std::string_view name = key.substr(1, kKeyLength - 1 - kSlotKeyEnd.size());
    for (const LanguageSlot& slot : kSlots)
        if (name == slot.shortName)
            return KeyMeaning{Setting::Slot, slot.index};
    return std::nullopt;
}

std::optional<int> slotNamedBy(std::string_view value)
{
    for (const LanguageSlot& slot : kSlots)
        if (value == slot.builtInName)
            return slot.index;
    return std::nullopt;
}

SettingsFileBytes readSettingsFileBytes(const char* path)
{
    // Opened without waiting, so that a pipe of that name cannot hold the
    // start; what it is is then asked of the open file itself.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return notOpened(path, errno);
    SettingsFileBytes file;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        file.outcome = SettingsFileBytes::Outcome::Unreadable;
        file.error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        file.outcome = SettingsFileBytes::Outcome::NotPlain;
    } else {
        file.outcome = SettingsFileBytes::Outcome::Read;
        // Read piece by piece: the file is a few hundred bytes, and a buffer
        // of the whole bound would cost more to clear than the rest of the
        // start. One byte past the bound tells a file that is too large.
        char piece[4096];
        // At the bound exactly, one more byte is asked for, so bytes ends at 1,048,577 at most,
        // and that size marks a file that is too large.
        while (file.bytes.size() <= kReadLimitBytes) {
            const std::size_t wanted = std::min(sizeof piece, kReadLimitBytes + 1 - file.bytes.size());
            const ssize_t n = ::read(fd, piece, wanted);
            // A signal interrupted the read before any byte came; the same piece is asked for
            // again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                file.outcome = SettingsFileBytes::Outcome::Unreadable;
                file.error = errno;
                // After a failure midway the part already read is dropped, so that half a file is
                // not taken for the whole.
                file.bytes.clear();
            }
            if (n <= 0)
                break;
            file.bytes.append(piece, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return file;
}

std::string_view withinReadLimit(std::string_view fileBytes)
{
    if (fileBytes.size() <= kReadLimitBytes)
        return fileBytes;
    const std::string_view head = fileBytes.substr(0, kReadLimitBytes);
    // A line cut by the bound would pass for a complete one, so the text stops after the last line
    // end inside it. A "\r\n" split by the bound still ends its line with the "\r". Without a line
    // end nothing is left.
    const std::size_t lastEnd = head.find_last_of("\r\n");
    return lastEnd == std::string_view::npos ? std::string_view() : head.substr(0, lastEnd + 1);
}

std::vector<SettingBytes> splitSettingBytes(std::string_view fileBytes, std::string_view byteOrderMark)
{
    std::string_view text = fileBytes;
    if (!byteOrderMark.empty() && text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());

    std::vector<SettingBytes> pairs;
    std::optional<std::string_view> key; // a key line waiting for its value line
    std::size_t start = 0;
    const auto takeLine = [&](std::string_view line) {
        // The line after a key is its value whatever it holds, even when empty or starting with
        // "*". Outside a pair, a line without "*" is skipped: "*AlrmoN", an empty line and "oN"
        // give one pair with an empty value.
        if (key) {
            pairs.push_back({std::string(key->substr(0, std::min(key->size(), kKeyLength))), std::string(line)});
            key.reset();
        } else if (line.starts_with('*')) {
            key = line;
        }
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isLineEnd(text[i])) {
            ++i;
            continue;
        }
        takeLine(text.substr(start, i - start));
        // Taken as two line ends, "\r\n" would put an empty line after the key, and that would
        // become its value.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = ++i;
    }
    // A last line without a line end still counts. A key still waiting after it has no value and
    // makes no pair.
    if (start < text.size())
        takeLine(text.substr(start));
    return pairs;
}

namespace {

void appendUtf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC: its top four bits, then two groups of six.
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::optional<std::string> utf8OfUtf16(std::string_view fileBytes)
{
    const bool little = fileBytes.starts_with("\xFF\xFE");
    if (!little && !fileBytes.starts_with("\xFE\xFF"))
        return std::nullopt;
    // The bound counts the file's own bytes, as for any other file.
    const std::string_view units = fileBytes.substr(2, (std::min(fileBytes.size(), kReadLimitBytes) - 2) & ~std::size_t(1));
    // An odd last byte was cut from units, so for an even i the byte at i + 1 is there.
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(units[i]);
        const auto b = static_cast<unsigned char>(units[i + 1]);
        return static_cast<char16_t>(little ? a | (b << 8) : (a << 8) | b);
    };
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); i += 2) {
        const char16_t u = unit(i);
        // The high half of a surrogate pair needs two more bytes behind it; at the very end it
        // counts as a lone half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < units.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DD14 gives 0x10000 + 0xF400 + 0x114, which is U+1F514.
                appendUtf8(text, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                // Steps over the low half; the loop adds the other two bytes.
                i += 2;
                continue;
            }
        }
        // A lone half has no UTF-8 form and becomes U+FFFD; the unit after it is then read on its
        // own.
        appendUtf8(text, u >= 0xD800 && u <= 0xDFFF ? char32_t(0xFFFD) : char32_t(u));
    }
    // Cut at the bound: no line is taken cut short.
    if (fileBytes.size() > kReadLimitBytes) {
        const std::size_t lastEnd = text.find_last_of("\r\n");
        text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    }
    return text;
}

bool anyPairUnderstood(const std::vector<SettingBytes>& pairs)
{
    // Only the key is judged, so a known key with a garbled value counts as understood.
    return std::any_of(pairs.begin(), pairs.end(), [](const SettingBytes& pair) { return meaningOfKey(pair.key).has_value(); });
}

void applyPair(PairTarget& target, const SettingBytes& pair)
{
    const std::optional<KeyMeaning> meaning = meaningOfKey(pair.key);
    if (!meaning)
        return;
    const std::string_view value = pair.value;
    switch (meaning->setting) {
    case Setting::Interval: {
        const auto* item = std::find_if(kIntervalItems.begin(), kIntervalItems.end(),
                                        [value](const IntervalItem& candidate) { return value == candidate.caption; });
        // A caption that is not in the table selects the "Nothing" item rather than leaving the
        // earlier interval in place.
        target.selectInterval(item == kIntervalItems.end() ? kNothingItem
                                                           : static_cast<std::size_t>(item - kIntervalItems.begin()));
        break;
    }
    case Setting::Slot:
        target.restoreSlot(meaning->slot, value);
        break;
    case Setting::Language: {
        const std::optional<int> slot = slotNamedBy(value);
        // The target hears of the unknown value before slot 0 is selected in its place.
        if (!slot)
            target.languageNotUnderstood(value);
        target.selectSlot(slot.value_or(0));
        break;
    }
    case Setting::AlarmOn:
        // The click switches the mark over instead of setting it, so an off value makes no call,
        // and a second on pair in the same file would take the mark away again.
        if (std::find(kAlarmOnReadValues.begin(), kAlarmOnReadValues.end(), value) != kAlarmOnReadValues.end())
            target.clickAlarmOn();
        break;
    case Setting::AlarmTime:
        target.restoreAlarmTime(value);
        break;
    case Setting::QuietHours:
        // Three outcomes: valid hours are set, an off word clears them, and any other text,
        // "22:00-22:00" included, leaves the target as it was.
        if (const std::optional<QuietHours> hours = QuietHours::parse(value))
            target.setQuietHours(hours);
        else if (std::find(kOffReadValues.begin(), kOffReadValues.end(), value) != kOffReadValues.end())
            target.setQuietHours(std::nullopt);
        break;
    case Setting::ChimeOn:
        // This sets the state outright, so repeated pairs do no harm and the last understood one
        // stands.
        if (std::find(kAlarmOnReadValues.begin(), kAlarmOnReadValues.end(), value) != kAlarmOnReadValues.end())
            target.setChimeOn(true);
        else if (std::find(kOffReadValues.begin(), kOffReadValues.end(), value) != kOffReadValues.end())
            target.setChimeOn(false);
        break;
    }
}

namespace {

// The slots and the selection of a new window, by the values' own bytes.
class SlotChoice final : public PairTarget {
public:
    SlotChoice()
    {
        // Starting from the built-in names gives a slot without a pair of its own a folder name as
        // well.
        for (const LanguageSlot& slot : kSlots)
            m_folders[static_cast<std::size_t>(slot.index)] = slot.builtInName;
    }

    void restoreSlot(int slot, std::string_view folderName) override
    {
        // A name longer than a path can be is no folder name: the pair is
        // passed over as a garbled one is.
        if (isPossibleFolderNameBytes(folderName))
            m_folders[static_cast<std::size_t>(slot)] = folderName;
    }
    // The name is looked up at the moment of selection, so a slot's pair has to come before the
    // Language pair to count. Of two Language pairs the later one stands.
    void selectSlot(int slot) override { chosen = ChosenSlot{slot, m_folders[static_cast<std::size_t>(slot)]}; }

    std::optional<ChosenSlot> chosen;

private:
    std::array<std::string, kSlotCount> m_folders;
};

} // namespace

std::optional<ChosenSlot> chosenSlot(const std::vector<SettingBytes>& pairs)
{
    SlotChoice choice;
    for (const SettingBytes& pair : pairs)
        applyPair(choice, pair);
    // None only when no Language pair was applied; an unknown language still gives slot 0.
    return choice.chosen;
}
