#pragma once

#include "core/SlotTable.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What `zepatone --speak` decides by itself, in plain C++, so that its
// first sound comes as soon as the sound server's own client would give it:
// loading the window system's libraries, or Qt Core alone, takes longer
// than that. Each answer is exact or none. Where the clock's full reading
// could come to something else (a code page, a name found by ignoring
// letter case, a file it would explain as unplayable), the answer is none,
// and the full program speaks instead, as it always would have.

// The voice a clock started in the working folder would speak with.
struct QuickVoice {
    std::string folder; // as "zepa01.ini" names it: relative to the working folder, or absolute
    ReadingOrder order = ReadingOrder::Japanese;
    friend bool operator==(const QuickVoice&, const QuickVoice&) = default;
};

// The voice these bytes of "zepa01.ini" restore, read in the locale's
// codeset (nl_langinfo's name for it); none when the file chooses no voice
// folder, or when only the full reading can tell: a codeset other than
// UTF-8 for bytes beyond ASCII, bytes that are no UTF-8 or a control
// character, or a file larger than the reading bound.
[[nodiscard]] std::optional<QuickVoice> quickVoiceOf(std::string_view fileBytes, std::string_view codeset);

// The same for "zepa01.ini" in the working folder; none also when there is
// no such plain file or it cannot be read.
[[nodiscard]] std::optional<QuickVoice> quickVoice(std::string_view codeset);

// How a file of a voice folder is found: as written, or not at all; unsure
// when it is not there as written but the folder holds a name that the
// clock's look-up, which ignores letter case, might take for it.
enum class Found { AsWritten, Nowhere, Unsure };
[[nodiscard]] Found findClip(const std::string& folder, const std::string& fileName);

// The paths of the clips the voice says hour:minute with (hour 0 to 23), in
// playing order, each a plain file as written; none when one of them is
// missing, or when whether the minute has a clip of its own is unsure.
// `playable` tells a clip the clock would play.
[[nodiscard]] std::optional<std::vector<std::string>> quickClipPaths(const QuickVoice& voice, int hour, int minute,
                                                                     const std::function<bool(const std::string&)>& playable);
