/*
 * The with functions are steps from one schedule state to the next: they work on their own copy
 * and return it, so nothing takes effect until the caller stores the result.
 */
#include "core/ScheduleState.h"

#include "core/IntervalTable.h"

#include <QTime>

ScheduleState withInterval(ScheduleState state, std::size_t item)
{
    state.intervalItem = item;
    state.intInterval = kIntervalItems[item].minutes;
    return state;
}

ScheduleState withAlarmTextConfirmed(ScheduleState state, const QString& typed)
{
    if (parseAlarmTime(typed))
        state.alarmText = typed;
    // Read back from the kept text, not from typed: when typed was refused, the earlier text still
    // supplies the time.
    const std::optional<QTime> alarm = parseAlarmTime(state.alarmText);
    state.strAlarmTime = alarm ? formatAlarmTime(*alarm) : QString();
    return state;
}

ScheduleState withAlarmOnToggled(ScheduleState state, const QString& typed)
{
    if (state.alarmOn) {
        state.alarmOn = false;
        return state;
    }
    state = withAlarmTextConfirmed(std::move(state), typed);
    state.alarmOn = true;
    return state;
}

ScheduleState withAlarmTimeRestored(ScheduleState state, const QTime& time)
{
    // Both fields get the same text here, whereas a confirmed entry keeps its typed form in
    // alarmText.
    state.strAlarmTime = formatAlarmTime(time);
    state.alarmText = state.strAlarmTime;
    return state;
}

QString intervalName(const ScheduleState& state)
{
    constexpr std::size_t nothing = intervalIndex("mnuNothing").value();
    return tableText(kIntervalItems[state.intervalItem.value_or(nothing)].caption);
}
