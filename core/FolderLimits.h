#pragma once

#include <climits>
#include <cstddef>
#include <string_view>

// False for a name no folder can have, by the bytes the file system would
// know it by: longer than a path may be, or with a part between slashes
// longer than a file name may be. In plain C++, for `zepatone` as for the
// clock.
[[nodiscard]] constexpr bool isPossibleFolderNameBytes(std::string_view name)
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
