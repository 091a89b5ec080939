/*
 * Typed text is first brought to ASCII, then cut at its colons into short numbers, and QTime has
 * the last word on their ranges; a failure after the first step gives no time. The text builders
 * check nothing and put in what they are handed.
 */
#include "core/AlarmTime.h"

#include <QString>
#include <QStringView>

#include <array>

namespace {

constexpr char16_t kFullWidthZero = u'\uFF10';
constexpr char16_t kFullWidthNine = u'\uFF19';
constexpr char16_t kFullWidthColon = u'\uFF1A';

[[nodiscard]] QChar toAscii(QChar c)
{
    const char16_t u = c.unicode();
    // The wide digits are contiguous, so the offset carries over: U+FF18 less U+FF10 is 8, which
    // gives '8'.
    if (u >= kFullWidthZero && u <= kFullWidthNine)
        return QChar(u'0' + (u - kFullWidthZero));
    if (u == kFullWidthColon)
        return QChar(u':');
    return c;
}

// One or two ASCII digits.
[[nodiscard]] std::optional<int> field(QStringView digits)
{
    // Refuses the empty piece that "8:" leaves after its colon, and keeps value at 99 or less.
    if (digits.isEmpty() || digits.size() > 2)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

std::optional<QTime> parseAlarmTime(const QString& text)
{
    QString ascii = text.trimmed();
    for (QChar& c : ascii)
        c = toAscii(c);

    const QList<QStringView> parts = QStringView(ascii).split(u':');
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;

    // Seconds stay 0 when two pieces were typed: "8:05" gives 8, 5, 0.
    std::array<int, 3> values{0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const std::optional<int> value = field(parts[i]);
        if (!value)
            return std::nullopt;
        values[static_cast<std::size_t>(i)] = *value;
    }
    const auto [hour, minute, second] = values;
    // "24:00" gets this far and is refused here.
    if (!QTime::isValid(hour, minute, second))
        return std::nullopt;
    return QTime(hour, minute, second);
}

QString formatAlarmTime(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

QString alarmLabelText(const QString& alarmTime)
{
    return QStringLiteral("alarm ") + alarmTime;
}

QString missedAlarmText(const QString& alarmTime)
{
    return QStringLiteral("The alarm at %1 was missed while the computer was asleep.").arg(alarmTime);
}
