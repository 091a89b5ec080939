#pragma once

class QDateTime;
class QLocale;
class QString;
class QTime;

// The 11-character time text, e.g. "AM 08:05:09": AM or PM, a blank, the
// 12-hour hour, minutes and seconds, each two digits.
//
// It is joined from a prefix chosen by the hour and the tail of the system
// time text, which must end in the 24-hour H:MM:SS or HH:MM:SS form.
[[nodiscard]] QString GetTimeText(int hour, const QString& systemTimeText);

// The system time text of a moment: the locale's own time format when that
// ends in a 24-hour H:mm:ss, otherwise the plain 24-hour H:mm:ss form. The
// digits are always ASCII, whatever digits the locale writes: the clip
// names are built from them, and the face shows the same.
[[nodiscard]] QString systemTimeText(const QTime& time, const QLocale& locale);
[[nodiscard]] QString systemTimeText(const QTime& time);

[[nodiscard]] QString GetTimeText(const QDateTime& now);
