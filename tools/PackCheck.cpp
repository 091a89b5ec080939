#include "tools/PackCheck.h"

#include "core/SpokenTime.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstring>

QString PackProblem::text() const
{
    switch (kind) {
    case Kind::Missing:
        return QStringLiteral("missing: %1").arg(name);
    case Kind::Case:
        return QStringLiteral("case: %1 as %2").arg(name, found);
    case Kind::Unplayable:
        return QStringLiteral("unplayable: %1").arg(name);
    case Kind::Damaged:
        return QStringLiteral("damaged: %1 (%2)").arg(name, why);
    }
    return {};
}

namespace {

// A file cut short by this many frames or fewer is still whole: some
// writers round the data length up to a whole block.
constexpr qint64 kToleratedMissingFrames = 4;

// The name as it is in the folder: as written, or else the first entry that
// matches it ignoring letter case; empty when there is none.
QString foundAs(const QStringList& present, const QString& name)
{
    if (present.contains(name))
        return name;
    const auto other = std::find_if(present.begin(), present.end(),
        [&name](const QString& entry) { return entry.compare(name, Qt::CaseInsensitive) == 0; });
    return other == present.end() ? QString() : *other;
}

} // namespace

qint64 missingFrames(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const qint64 size = file.size();
    char riff[12];
    if (file.read(riff, 12) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return 0;
    qint64 blockAlign = 0;
    // The chunks in turn, each padded to an even length, up to the data.
    for (qint64 at = 12; at + 8 <= size;) {
        char header[8];
        if (!file.seek(at) || file.read(header, 8) != 8)
            return 0;
        const quint32 length = qFromLittleEndian<quint32>(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0 && length >= 14) {
            char format[14];
            if (file.read(format, 14) != 14)
                return 0;
            blockAlign = qFromLittleEndian<quint16>(format + 12);
        } else if (std::memcmp(header, "data", 4) == 0) {
            // A writer that streams leaves the length unknown (0 or all ones).
            if (blockAlign <= 0 || length == 0 || length == 0xFFFFFFFFu)
                return 0;
            const qint64 held = std::max<qint64>(0, size - (at + 8));
            return std::max<qint64>(0, (static_cast<qint64>(length) - held) / blockAlign);
        }
        at += 8 + static_cast<qint64>(length) + (length & 1);
    }
    return 0;
}

PackReport checkPack(ReadingOrder order, const QString& folder, const DecodableFunction& decodable)
{
    const QDir dir(folder);
    const QStringList present = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);

    PackReport report;
    QSet<QString> usable;
    // A missing file the order needs is a problem; a missing whole-minute
    // clip is none, as its minute is then said with the order's clips.
    const auto look = [&](const QString& name, bool needed) {
        const QString found = foundAs(present, name);
        if (found.isEmpty()) {
            if (needed)
                report.problems.append({PackProblem::Kind::Missing, name, {}, {}});
            return false;
        }
        if (found != name)
            report.problems.append({PackProblem::Kind::Case, name, found, {}});
        const QString path = dir.filePath(found);
        if (!decodable(path)) {
            report.problems.append({PackProblem::Kind::Unplayable, name, {}, {}});
            return false;
        }
        if (const qint64 missing = missingFrames(path); missing > kToleratedMissingFrames) {
            report.problems.append({PackProblem::Kind::Damaged, name, {},
                QStringLiteral("cut short: %1 sample frames of its data are missing").arg(missing)});
            return false;
        }
        return true;
    };

    const QStringList required = requiredFileNames(order);
    for (const QString& name : required)
        if (look(name, true))
            usable.insert(name);
    for (int minute = kFirstWholeMinute; minute < 60; ++minute) {
        const QString name = wholeMinuteName(minute);
        if (!required.contains(name) && look(name, false)) {
            usable.insert(name);
            report.wholeMinutes.set(static_cast<std::size_t>(minute));
        }
    }

    // The user's own sound before an announcement: checked, never needed.
    look(QString::fromLatin1(kChimeFileName), false);

    for (int hour = 1; hour <= 12; ++hour)
        for (int minute = 0; minute < 60; ++minute) {
            const QStringList names = spokenFileNames(order, hour, minute, report.wholeMinutes);
            if (std::all_of(names.begin(), names.end(), [&usable](const QString& n) { return usable.contains(n); })) {
                ++report.speakableTimes;
                if (report.wholeMinutes.test(static_cast<std::size_t>(minute)))
                    ++report.wholeMinuteTimes;
            }
        }
    return report;
}
