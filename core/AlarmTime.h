#pragma once

#include <QTime>

#include <optional>
#include <string_view>

class QString;

// The text the alarm time box holds in a new window: the alarm time that
// switching the alarm on takes before any other has been set.
inline constexpr std::string_view kAlarmBoxStartText = "8:00";

// Reads the alarm time box: H:MM or HH:MM in the 24-hour day, optionally
// followed by :SS, in ASCII or full-width digits and colons (as a Japanese
// input method types them), blanks around it ignored. Seconds are read but
// the alarm rings by hour and minute. Anything else is no time of day.
[[nodiscard]] std::optional<QTime> parseAlarmTime(const QString& text);

// "08:00": two-digit hour 00 to 23, a colon, two-digit minute.
[[nodiscard]] QString formatAlarmTime(const QTime& time);

// The alarm time label's text for an "hh:mm" alarm time: "alarm 08:00".
[[nodiscard]] QString alarmLabelText(const QString& alarmTime);

// What the user is told, once, of an alarm minute that passed while the
// clock was not running its ticks (asleep or stopped): "The alarm at 08:00
// was missed while the computer was asleep."
[[nodiscard]] QString missedAlarmText(const QString& alarmTime);
