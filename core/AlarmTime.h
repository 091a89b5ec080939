#pragma once

#include <QTime>

#include <optional>

class QString;

// Reads the alarm time box: H:MM or HH:MM in the 24-hour day, optionally
// followed by :SS, in ASCII or full-width digits and colons (as a Japanese
// input method types them), blanks around it ignored. Seconds are read but
// the alarm rings by hour and minute. Anything else is no time of day.
[[nodiscard]] std::optional<QTime> parseAlarmTime(const QString& text);

// "08:00": two-digit hour 00 to 23, a colon, two-digit minute.
[[nodiscard]] QString formatAlarmTime(const QTime& time);

// The alarm time label's text for an "hh:mm" alarm time: "alarm 08:00".
[[nodiscard]] QString alarmLabelText(const QString& alarmTime);
