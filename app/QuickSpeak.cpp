#include "app/QuickSpeak.h"

#include "core/ClipNames.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The settings file's name, the bound its reading stops at, and the keys
// as the reading compares them: the first seven characters of a key line.
constexpr char kFileName[] = "zepa01.ini";
constexpr std::size_t kReadLimitBytes = std::size_t(1) << 20;
constexpr std::size_t kKeyLength = 7;
constexpr std::string_view kLanguageKey = "*Langua";

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing past
// U+10FFFF. The full reading keeps other bytes in stand-ins of its own.
bool isUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        int more = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (bytes.size() - i - 1 < static_cast<std::size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

bool hasControlCharacter(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 && b != '\t' && b != '\r' && b != '\n';
    });
}

// Codesets whose text the reading takes as UTF-8 (the C library's names),
// and those that write ASCII as ASCII, where a file of ASCII alone reads
// the same in any of them.
bool readsAsUtf8(std::string_view codeset)
{
    return codeset.empty() || codeset == "UTF-8" || codeset == "utf-8" || codeset == "UTF8" || codeset == "utf8"
        || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

bool keepsAscii(std::string_view codeset)
{
    return readsAsUtf8(codeset) || codeset.starts_with("ISO-8859-");
}

// The lines of the text without their ends: CR LF, LF or CR; a line end at
// the very end of the text starts no further line.
std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\r' && text[i] != '\n') {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = ++i;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// The key a key line is compared by equals this ASCII key.
bool keyIs(std::string_view line, std::string_view key)
{
    return line.size() >= kKeyLength && line.substr(0, kKeyLength) == key;
}

std::optional<std::size_t> slotOfKeyLine(std::string_view line)
{
    for (const LanguageSlot& slot : kSlots) {
        std::string key = "*";
        key += slot.shortName;
        key += "oN";
        if (keyIs(line, key))
            return static_cast<std::size_t>(slot.index);
    }
    return std::nullopt;
}

// A name no longer than a path can be, nor any of its parts than a name.
bool isPossibleFolderName(std::string_view name)
{
    if (name.size() >= PATH_MAX)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? name.size() : slash;
        if (end - start > NAME_MAX)
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

std::size_t slotOfLanguage(std::string_view value)
{
    for (const LanguageSlot& slot : kSlots)
        if (value == slot.builtInName)
            return static_cast<std::size_t>(slot.index);
    return 0;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

std::optional<QuickVoice> quickVoiceOf(std::string_view fileBytes, std::string_view codeset)
{
    if (fileBytes.size() > kReadLimitBytes || hasControlCharacter(fileBytes))
        return std::nullopt;
    std::string_view text = fileBytes;
    if (!isAscii(text)) {
        if (!readsAsUtf8(codeset) || !isUtf8(text))
            return std::nullopt;
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
    } else if (!keepsAscii(codeset)) {
        return std::nullopt;
    }

    // As a new window applies the pairs in file order: a slot's pair names
    // its folder, and the language pair selects a slot, copying the folder
    // name it has at that moment.
    std::array<std::string, kSlotCount> folders;
    for (const LanguageSlot& slot : kSlots)
        folders[static_cast<std::size_t>(slot.index)] = std::string(slot.builtInName);
    std::optional<QuickVoice> voice;
    const std::vector<std::string_view> lines = linesOf(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with('*'))
            continue;
        if (i + 1 == lines.size())
            break;
        const std::string_view key = lines[i];
        const std::string_view value = lines[i + 1];
        ++i;
        if (const std::optional<std::size_t> slot = slotOfKeyLine(key); slot && isPossibleFolderName(value))
            folders[*slot] = std::string(value);
        if (keyIs(key, kLanguageKey)) {
            const std::size_t slot = slotOfLanguage(value);
            voice = QuickVoice{folders[slot], kSlots[slot].order};
        }
    }
    if (voice && voice->folder.empty())
        return std::nullopt;
    return voice;
}

std::optional<QuickVoice> quickVoice(std::string_view codeset)
{
    const int fd = ::open(kFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::string bytes;
    bool whole = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // Read piece by piece: the file is a few hundred bytes, and a buffer of
    // the whole bound would cost more to clear than the rest of the start.
    // One byte past the bound tells a file too large for this reading.
    char piece[4096];
    while (whole && bytes.size() <= kReadLimitBytes) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            whole = false;
        if (n <= 0)
            break;
        bytes.append(piece, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!whole)
        return std::nullopt;
    return quickVoiceOf(bytes, codeset);
}

Found findClip(const std::string& folder, const std::string& fileName)
{
    const std::string path = folder + '/' + fileName;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode) ? Found::AsWritten : Found::Unsure;
    if (errno != ENOENT)
        return Found::Unsure;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return Found::Unsure;
    Found found = Found::Nowhere;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // A name beyond ASCII may match under the full rules of letter case.
        if (!isAscii(name) || equalIgnoringAsciiCase(name, fileName)) {
            found = Found::Unsure;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::optional<std::vector<std::string>> quickClipPaths(const QuickVoice& voice, int hour, int minute,
                                                       const std::function<bool(const std::string&)>& playable)
{
    WholeMinutes held;
    if (minute >= kFirstWholeMinute) {
        const std::string name = wholeMinuteFileName(minute);
        switch (findClip(voice.folder, name)) {
        case Found::AsWritten:
            if (playable(voice.folder + '/' + name))
                held.set(static_cast<std::size_t>(minute));
            break;
        case Found::Nowhere:
            break;
        case Found::Unsure:
            return std::nullopt;
        }
    }
    std::vector<std::string> paths;
    for (const ClipName& clip : clipNames(voice.order, dialHour(hour), minute, held)) {
        if (findClip(voice.folder, clip.fileName) != Found::AsWritten)
            return std::nullopt;
        paths.push_back(voice.folder + '/' + clip.fileName);
    }
    return paths;
}
