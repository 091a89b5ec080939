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

PackReport checkPack(ReadingOrder order, const QString& folder, const DecodableFunction& decodable)
{
    const QDir dir(folder);
    const QStringList present = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);

    PackReport report;
    QSet<QString> usable;
    for (const QString& name : requiredFileNames(order)) {
        QString found;
        if (present.contains(name)) {
            found = name;
        } else {
            const auto other = std::find_if(present.begin(), present.end(),
                [&name](const QString& entry) { return entry.compare(name, Qt::CaseInsensitive) == 0; });
            if (other == present.end()) {
                report.problems.append({PackProblem::Kind::Missing, name, {}});
                continue;
            }
            found = *other;
            report.problems.append({PackProblem::Kind::Case, name, found});
        }
        if (decodable(dir.filePath(found)))
            usable.insert(name);
        else
            report.problems.append({PackProblem::Kind::Unplayable, name, {}});
    }

    for (int hour = 1; hour <= 12; ++hour)
        for (int minute = 0; minute < 60; ++minute) {
            const QStringList names = spokenFileNames(order, hour, minute);
            if (std::all_of(names.begin(), names.end(), [&usable](const QString& n) { return usable.contains(n); }))
                ++report.speakableTimes;
        }
    return report;
}
