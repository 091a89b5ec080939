#include "tools/PackCheck.h"

#include "core/SpokenTime.h"

#include <QDir>
#include <QSet>

#include <algorithm>

QString PackProblem::text() const
{
    switch (kind) {
    case Kind::Missing:
        return QStringLiteral("missing: %1").arg(name);
    case Kind::Case:
        return QStringLiteral("case: %1 as %2").arg(name, found);
    case Kind::Unplayable:
        return QStringLiteral("unplayable: %1").arg(name);
    }
    return {};
}

namespace {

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
                report.problems.append({PackProblem::Kind::Missing, name, {}});
            return false;
        }
        if (found != name)
            report.problems.append({PackProblem::Kind::Case, name, found});
        if (decodable(dir.filePath(found)))
            return true;
        report.problems.append({PackProblem::Kind::Unplayable, name, {}});
        return false;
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
