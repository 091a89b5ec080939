#pragma once

#include "core/SlotTable.h"

#include <QList>
#include <QString>

#include <functional>

struct PackProblem {
    enum class Kind { Missing, Case, Unplayable };
    Kind kind;
    QString name;  // the name the clock plays
    QString found; // for Case: the name in the folder

    [[nodiscard]] QString text() const;
};

struct PackReport {
    static constexpr int kDialTimes = 12 * 60;

    QList<PackProblem> problems; // in the order the names are first needed
    int speakableTimes = 0;      // of the dial's 1:00 to 12:59

    [[nodiscard]] bool complete() const { return speakableTimes == kDialTimes; }
};

using DecodableFunction = std::function<bool(const QString& path)>;

// What a voice folder of that order lacks. A file present only under another
// case counts as present, as the clock finds it; a file counts as playable
// when decodable says so of its path.
[[nodiscard]] PackReport checkPack(ReadingOrder order, const QString& folder, const DecodableFunction& decodable);
