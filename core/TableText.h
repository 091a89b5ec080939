#pragma once

#include <QString>

#include <string_view>

// The fixed tables keep their texts as UTF-8 string views; widgets and
// files want them as QString.
[[nodiscard]] inline QString tableText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
