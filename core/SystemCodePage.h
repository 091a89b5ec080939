#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The settings file's characters are in the system's code page: the
// character set of the locale (LC_CTYPE), read as UTF-8 when the locale
// names plain ASCII, as Qt itself does, or a character set it does not know.

// The locale's character set name, as the C library reports it.
[[nodiscard]] QByteArray localeCodeset();

// The name of the converter the code page is read and written with: the
// codeset's own, or UTF-8 where the codeset is unknown or plain ASCII.
[[nodiscard]] QByteArray codePageEncoding(const QByteArray& codeset);

// The bytes a byte order mark has in that converter's character set; empty
// in one that has none.
[[nodiscard]] QByteArray byteOrderMarkIn(const QByteArray& encoding);

// A byte that is no character in that character set is kept in the text
// (see FolderName.h), so that a folder name made under another one is saved
// with its own bytes.

// No result when a character has no code in that character set.
[[nodiscard]] std::optional<QByteArray> encodeInCodePage(const QString& text, const QByteArray& codeset);
// A byte order mark at the start is passed over.
[[nodiscard]] QString decodeFromCodePage(const QByteArray& bytes, const QByteArray& codeset);
