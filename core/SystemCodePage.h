#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The settings file's characters are in the system's code page: the
// character set of the locale (LC_CTYPE), read as UTF-8 when the locale
// names plain ASCII, as Qt itself does, or a character set it does not know.

// The locale's character set name, as the C library reports it.
[[nodiscard]] QByteArray localeCodeset();

// A byte that is no character in that character set is kept in the text
// (see FolderName.h), so that a folder name made under another one is saved
// with its own bytes.

// No result when a character has no code in that character set.
[[nodiscard]] std::optional<QByteArray> encodeInCodePage(const QString& text, const QByteArray& codeset);
// A byte order mark at the start is passed over.
[[nodiscard]] QString decodeFromCodePage(const QByteArray& bytes, const QByteArray& codeset);
