#pragma once

#include <QByteArray>
#include <QString>

// Puts bytes under path by writing a new file beside it and renaming it over
// the old name. Whatever stood at that name, a symbolic link included, is
// replaced, and nothing outside the folder is ever written through it. False,
// with the reason in error, when that cannot be done; the old file is then
// as it was.
[[nodiscard]] bool replaceFile(const QString& path, const QByteArray& bytes, QString& error);
