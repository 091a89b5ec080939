/*
 * Works out, with plain C++ and POSIX calls, which voice folder the settings file selects and
 * which clip files say a given time, and returns nothing as soon as a step is in doubt. quickVoice
 * reads the file and quickVoiceOf checks its bytes against the codeset before they are parsed.
 * quickClipPaths then turns that voice and a time into paths, with findClip looking up each name
 * on disk. No state is kept between calls.
 */
#include "app/QuickSpeak.h"

#include "core/ClipNames.h"
#include "core/SettingsReading.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool isAscii(std::string_view bytes)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast.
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
        // The range allowed for the byte after the lead. Some leads narrow it below, which is what
        // shuts out overlong forms, surrogates and values past the last code point.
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
        // i is below the size here, so the subtraction cannot wrap. A sequence cut off by the end
        // of the bytes is refused.
        if (bytes.size() - i - 1 < static_cast<std::size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            // The narrowed range applies to the second byte alone. E3 81 82 passes with 0x80 to
            // 0xBF; ED A0 80, a surrogate, fails because A0 is above 0x9F.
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
        // A zero byte counts as a control character; 0x7F and the bytes from 0x80 up do not.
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
    // The prefix takes in every part of the family, such as ISO-8859-15. A codeset on neither list
    // is refused even for a file of plain ASCII.
    return readsAsUtf8(codeset) || codeset.starts_with("ISO-8859-");
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The sizes are compared first, since std::equal with three iterators would otherwise read
    // past a shorter b.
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
    // Bytes beyond ASCII only as the clock's UTF-8, whose byte order mark
    // the reading passes over; ASCII reads the same in any codeset that
    // keeps it.
    const bool ascii = isAscii(fileBytes);
    // The last || belongs to the second branch of the choice. Under ISO-8859-1 a plain ASCII file
    // goes on, while one with a byte E9 is refused.
    if (ascii ? !keepsAscii(codeset) : !readsAsUtf8(codeset) || !isUtf8(fileBytes))
        return std::nullopt;
    const std::optional<ChosenSlot> chosen
        = chosenSlot(splitSettingBytes(fileBytes, readsAsUtf8(codeset) ? kUtf8ByteOrderMark : std::string_view()));
    if (!chosen || chosen->folder.empty())
        return std::nullopt;
    return QuickVoice{chosen->folder, kSlots[static_cast<std::size_t>(chosen->slot)].order};
}

std::optional<QuickVoice> quickVoice(std::string_view codeset)
{
    const SettingsFileBytes file = readSettingsFileBytes(kSettingsFileName);
    if (file.outcome != SettingsFileBytes::Outcome::Read)
        return std::nullopt;
    return quickVoiceOf(file.bytes, codeset);
}

Found findClip(const std::string& folder, const std::string& fileName)
{
    const std::string path = folder + '/' + fileName;
    struct stat info {};
    // stat follows symbolic links, so a link to a plain file counts as written. A folder or device
    // of that name is unsure.
    if (::stat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode) ? Found::AsWritten : Found::Unsure;
    // Only a plain "no such file" leads on to the search; a refused permission, for one, says
    // nothing about whether the clip is there.
    if (errno != ENOENT)
        return Found::Unsure;
    DIR* dir = ::opendir(folder.c_str());
    // A missing folder ends here too, so it gives Unsure and not Nowhere.
    if (!dir)
        return Found::Unsure;
    Found found = Found::Nowhere;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // A name beyond ASCII may match under the full rules of letter case.
        if (!isAscii(name) || equalIgnoringAsciiCase(name, fileName)) {
            // One possible match settles it: a search for "a.wav" that meets "A.WAV" is unsure.
            // The loop is left by break so that the folder is still closed.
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
    // Tells clipNames whether this minute has a clip of its own. At most one entry is set, as no
    // other minute is looked up.
    WholeMinutes held;
    if (minute >= kFirstWholeMinute) {
        const std::string name = wholeMinuteFileName(minute);
        switch (findClip(voice.folder, name)) {
        case Found::AsWritten:
            // A clip that is there but not playable leaves the minute unset, the same as one that
            // is nowhere.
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
        // Here Nowhere ends the attempt as well as Unsure, so a list that is returned has no gaps.
        // Whether these clips can be played is not tested.
        if (findClip(voice.folder, clip.fileName) != Found::AsWritten)
            return std::nullopt;
        paths.push_back(voice.folder + '/' + clip.fileName);
    }
    return paths;
}
