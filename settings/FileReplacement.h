#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// Replacing a file's whole content so that no failure, and no kill part
// way, leaves less than the old content or the new one. The new content is
// written beside the file and takes its place once it is on disk; a link
// is written through, at its target. In a folder where no new file can be
// made while the file itself may be written, the file is rewritten where
// it stands, and its previous bytes are put back when that fails. Files
// that killed replacements left beside the file are removed first.

// None once the file holds the bytes; otherwise the reason, in the
// system's own words where it gives them, and the file as it was.
[[nodiscard]] std::optional<QString> replaceFile(const QString& fileName, const QByteArray& bytes);

// Where the file system has no unnamed files, a replacement writes its new
// content under the file's name, a dot and six random letters of both
// cases, and renames it over the file once it is whole; one killed in
// between leaves it there. Six letters in one case are taken for a name a
// person gave a copy ("zepa01.ini.backup") and left alone, at the cost of
// the few leftovers whose random letters fell in one case.
[[nodiscard]] bool isReplacementLeftoverName(QStringView name, QStringView fileName);

// A replacement in progress, of this program or of another one in the same
// folder, touches its file well within this time.
inline constexpr qint64 kLeftoverAgeSeconds = 60;
