#pragma once

#include "core/SlotTable.h"
#include "core/SpokenTime.h"

#include <QList>
#include <QString>

#include <algorithm>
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

    QList<PackProblem> problems; // the order's files as first needed, then the whole-minute clips
    int speakableTimes = 0;      // of the dial's 1:00 to 12:59
    WholeMinutes wholeMinutes;   // the whole-minute clips present that play
    int wholeMinuteTimes = 0;    // of the times spoken, those said with one

    [[nodiscard]] bool complete() const { return speakableTimes == kDialTimes; }
    // Complete, and no file there that cannot be played.
    [[nodiscard]] bool sound() const
    {
        return complete()
            && std::none_of(problems.begin(), problems.end(),
                [](const PackProblem& p) { return p.kind == PackProblem::Kind::Unplayable; });
    }
};

using DecodableFunction = std::function<bool(const QString& path)>;

// What a voice folder of that order lacks, and which whole-minute clips it
// holds. A file present only under another case counts as present, as the
// clock finds it; a file counts as playable when decodable says so of its
// path. The times are counted as the clock says them: a whole-minute clip
// that plays in place of the order's clips, one that does not leaving them.
[[nodiscard]] PackReport checkPack(ReadingOrder order, const QString& folder, const DecodableFunction& decodable);
