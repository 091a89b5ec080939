/*
 * Finds a file whose path may differ in letter case from the name on disk. The path as written
 * wins if it exists; otherwise it is rebuilt part by part, and a folder is listed only for a part
 * that is not there exactly.
 */
#include "speech/PathLookup.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace {

QString joined(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString entryMatchingIgnoringCase(const QString& folder, const QString& name)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QString best;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // The listing is unsorted, so the smallest match is kept to make the choice repeatable: of Wav
    // and WAV, WAV wins.
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && (best.isEmpty() || entry < best))
            best = entry;
    return best;
}

} // namespace

QString resolvePathIgnoringCase(const QString& path)
{
    const QString asWritten = QDir::fromNativeSeparators(path);
    if (asWritten.isEmpty() || QFileInfo::exists(asWritten))
        return asWritten;

    const QStringList parts = asWritten.split(QLatin1Char('/'));
    QString resolved = asWritten.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        const QString exact = joined(resolved, part);
        if (part == QLatin1String(".") || part == QLatin1String("..") || QFileInfo::exists(exact)) {
            resolved = exact;
            continue;
        }
        const QString match = entryMatchingIgnoringCase(resolved, part);
        // One unmatched part gives back the whole path as written, not a half-resolved one.
        if (match.isEmpty())
            return asWritten;
        resolved = joined(resolved, match);
    }
    return resolved;
}
