#pragma once

#include "core/Chime.h"
#include "core/SlotTable.h"
#include "core/SpokenTime.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

struct PackProblem {
    enum class Kind { Missing, Case, Unplayable, Damaged };
    Kind kind;
    QString name;  // the name the clock plays
    QString found; // for Case: the name in the folder
    QString why;   // for Damaged: what is wrong with it

    [[nodiscard]] QString text() const;
};

struct PackReport {
    static constexpr int kDialTimes = 12 * 60;

    // The order's files as first needed, then the whole-minute clips, then
    // the chime.
    QList<PackProblem> problems;
    int speakableTimes = 0;      // of the dial's 1:00 to 12:59
    WholeMinutes wholeMinutes;   // the whole-minute clips present that play
    int wholeMinuteTimes = 0;    // of the times spoken, those said with one

    [[nodiscard]] bool complete() const { return speakableTimes == kDialTimes; }
    // Complete, and no file there that cannot be played or is damaged.
    [[nodiscard]] bool sound() const
    {
        return complete() && std::none_of(problems.begin(), problems.end(), [](const PackProblem& p) {
            return p.kind == PackProblem::Kind::Unplayable || p.kind == PackProblem::Kind::Damaged;
        });
    }
};

// How many sample frames of a WAV file's data its header promises but the
// file does not hold (a copy cut short); 0 when it holds them all, or when
// the file is no RIFF WAVE whose data length its header states.
[[nodiscard]] qint64 missingFrames(const QString& path);

using DecodableFunction = std::function<bool(const QString& path)>;

// What a voice folder of that order lacks, and which whole-minute clips it
// holds. A file present only under another case counts as present, as the
// clock finds it; a file counts as playable when decodable says so of its
// path; a file that decodes but lacks more than a few of the frames its
// header promises is damaged, and does not count. A chime is checked when
// there is one. The times are counted as the clock says them: a whole-minute clip
// that plays in place of the order's clips, one that does not leaving them.
[[nodiscard]] PackReport checkPack(ReadingOrder order, const QString& folder, const DecodableFunction& decodable);
