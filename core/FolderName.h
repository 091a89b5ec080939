#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

// A folder name is text, but the folder is found by bytes. A byte that is no
// character where the name was read (a name made under another character
// set) is kept in the text as a stand-in character, one of 256 lone low
// surrogates that no typed or decoded text holds, so that the name's own
// bytes can be given back when it is saved or looked up.

[[nodiscard]] constexpr bool isKeptByte(QChar c)
{
    return c.unicode() >= 0xDC00 && c.unicode() <= 0xDCFF;
}
[[nodiscard]] constexpr QChar keptByte(char byte)
{
    return QChar(char16_t(0xDC00 + static_cast<unsigned char>(byte)));
}
[[nodiscard]] constexpr char byteKeptIn(QChar c)
{
    return static_cast<char>(c.unicode() - 0xDC00);
}

// Bytes in the named character set as text, each byte that is no character
// there kept. A byte order mark is kept as the character it is.
[[nodiscard]] QString decodeKeepingBytes(QByteArrayView bytes, const char* encoding);
// The text in the named character set, each kept byte given back as it was;
// no result when another character has no code there.
[[nodiscard]] std::optional<QByteArray> encodeKeepingBytes(QStringView text, const char* encoding);

// The bytes the file system knows the name by: UTF-8, with each kept byte
// given back as it was.
[[nodiscard]] QByteArray folderNameBytes(const QString& name);
// The name of a folder entry from its bytes: UTF-8, each byte that is no
// UTF-8 kept.
[[nodiscard]] QString folderNameFromBytes(QByteArrayView bytes);

// The name as a message shows it on one line: a control character (a NUL
// byte, a tab) and a kept byte are written "\xNN", by the byte.
[[nodiscard]] QString shownName(const QString& name);

// False for a name no folder can have: longer than a path may be, or with
// a part between slashes longer than a file name may be.
[[nodiscard]] bool isPossibleFolderName(const QString& name);
