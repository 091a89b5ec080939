#pragma once

#include "core/SlotTable.h"
#include "core/SpokenTime.h"

#include <QDir>
#include <QString>
#include <QStringList>

// The clips a minute is said with, row by row as the clock's table of files
// played by minute gives them, each with the part that holds its path; H is
// the hour file. The core's test checks the reading orders against it, the
// speech test the Time button.
inline QList<SpokenClip> clipsPlayedByMinute(ReadingOrder order, const QString& hourFile, int minute)
{
    const QString tens = QString::number(minute / 10);
    const QString units = QString::number(minute % 10);
    const SpokenClip hour{SpokenPart::Hour, hourFile};
    const SpokenClip unitsClip{SpokenPart::Units, QStringLiteral("0%1m.wav").arg(units)};
    const SpokenClip tensClip{SpokenPart::Tens, tens + QStringLiteral("0.wav")};
    const SpokenClip counterAlone{SpokenPart::Units, QStringLiteral("00m.wav")};
    const bool english = order == ReadingOrder::English;

    if (minute == 0)
        return english ? QList<SpokenClip>{hour, {SpokenPart::Units, QStringLiteral("oclock.wav")}} : QList<SpokenClip>{hour};
    if (minute < 10)
        return english ? QList<SpokenClip>{hour, {SpokenPart::Tens, QStringLiteral("0.wav")}, unitsClip}
                       : QList<SpokenClip>{hour, unitsClip};
    if (minute == 10)
        return english ? QList<SpokenClip>{hour, {SpokenPart::Tens, QStringLiteral("10.wav")}}
                       : QList<SpokenClip>{hour, {SpokenPart::Tens, QStringLiteral("10.wav")}, counterAlone};
    if (minute < 20)
        return english ? QList<SpokenClip>{hour, {SpokenPart::Tens, QStringLiteral("1%1m.wav").arg(units)}}
                       : QList<SpokenClip>{hour, {SpokenPart::Tens, QStringLiteral("10.wav")}, unitsClip};
    if (minute % 10 == 0)
        return english ? QList<SpokenClip>{hour, tensClip} : QList<SpokenClip>{hour, tensClip, counterAlone};
    return {hour, tensClip, unitsClip};
}

// The same when the folder holds the whole-minute clips in held: such a
// minute is the hour and its own clip, in the tens part; every other minute
// is as above.
inline QList<SpokenClip> clipsPlayedByMinute(ReadingOrder order, const QString& hourFile, int minute, const WholeMinutes& held)
{
    if (minute >= 10 && held.test(static_cast<std::size_t>(minute)))
        return {{SpokenPart::Hour, hourFile}, {SpokenPart::Tens, QStringLiteral("%1m.wav").arg(minute)}};
    return clipsPlayedByMinute(order, hourFile, minute);
}

inline QStringList fileNamesOf(const QList<SpokenClip>& clips)
{
    QStringList names;
    for (const SpokenClip& clip : clips)
        names << clip.fileName;
    return names;
}

// Each name as a path in the folder, as the clock plays it.
inline QStringList inFolder(const QString& folder, const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names)
        paths << folder + QDir::separator() + name;
    return paths;
}

inline QString orderName(ReadingOrder order)
{
    return order == ReadingOrder::English ? QStringLiteral("English") : QStringLiteral("Japanese");
}
