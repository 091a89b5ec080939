#pragma once

#include "core/AlarmTime.h"
#include "core/QuietHours.h"
#include "core/TableText.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

class QTime;

// What the announce interval and the daily alarm are at a moment, held by
// the scheduler alone; the menus' marks, the labels, the alarm time box, the
// bus and the settings writer show or read it.
struct ScheduleState {
    // Minutes between announcements, or -1 for none: 0 in a new window, -1
    // from start-up until an interval item is chosen.
    std::int16_t intInterval = 0;
    // The interval item that carries the check mark; none before one is chosen.
    std::optional<std::size_t> intervalItem;
    // The text the alarm rule reads the alarm minute from, as typed into the
    // alarm time box and confirmed; always a time of day.
    QString alarmText = tableText(kAlarmBoxStartText);
    // The alarm time as last confirmed, "hh:mm", which the label shows; empty
    // until O.K., AlarmON or the settings file sets it.
    QString strAlarmTime;
    // The AlarmON mark: it shows the label and is saved; the alarm rule does
    // not read it.
    bool alarmOn = false;
    // Announcements the repeat has made since the alarm last started.
    std::int16_t intAlarmCount = 0;
    // The minutes in which no interval announcement is made; none: off.
    std::optional<QuietHours> quietHours;
    // Whether each interval announcement starts with a chime.
    bool chimeOn = false;

    friend bool operator==(const ScheduleState&, const ScheduleState&) = default;
};

// The choice of an interval item: it alone is marked and its minutes apply.
[[nodiscard]] ScheduleState withInterval(ScheduleState state, std::size_t item);

// O.K. on the alarm time box's text: a time of day takes effect as typed and
// is confirmed; any other text leaves the time in effect, confirmed again.
[[nodiscard]] ScheduleState withAlarmTextConfirmed(ScheduleState state, const QString& typed);

// AlarmON chosen: switching on confirms the box's text as O.K. does;
// switching off only takes the mark away.
[[nodiscard]] ScheduleState withAlarmOnToggled(ScheduleState state, const QString& typed);

// A saved alarm time: it takes effect and is confirmed, as "hh:mm".
[[nodiscard]] ScheduleState withAlarmTimeRestored(ScheduleState state, const QTime& time);

// The interval as the settings file names it: the marked item's caption,
// "Nothing" before one is marked, as nothing is announced then.
[[nodiscard]] QString intervalName(const ScheduleState& state);
