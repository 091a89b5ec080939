/*
 * Turns two clock times, given as numbers or text, into a span held as minutes since midnight, and
 * writes it back as text. Text is checked for shape first, then for range by the same function
 * that takes numbers.
 */
#include "core/QuietHours.h"


std::optional<QuietHours> QuietHours::fromHoursAndMinutes(int fromHour, int fromMinute, int toHour, int toMinute)
{
    const auto inDay = [](int hour, int minute) { return hour >= 0 && hour < 24 && minute >= 0 && minute < 60; };
    if (!inDay(fromHour, fromMinute) || !inDay(toHour, toMinute))
        return std::nullopt;
    const int from = fromHour * 60 + fromMinute;
    const int to = toHour * 60 + toMinute;
    // Equal ends are refused, but a start after the end passes: 22:00-07:00 gives 1320 and 420.
    if (from == to)
        return std::nullopt;
    return QuietHours(from, to);
}

std::optional<QuietHours> QuietHours::parse(std::string_view text)
{
    // "HH:MM-HH:MM"
    constexpr std::string_view kShape = "99:99-99:99";
    if (text.size() != kShape.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A '9' in the shape stands for any digit; "24:00-07:00" passes here and fails the hour
        // check later.
        if (kShape[i] == '9' ? !digit : text[i] != kShape[i])
            return std::nullopt;
    }
    const auto number = [text](std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    return fromHoursAndMinutes(number(0), number(3), number(6), number(9));
}

std::string QuietHours::text() const
{
    const auto twoDigits = [](int n) { return std::string{char('0' + n / 10), char('0' + n % 10)}; };
    return twoDigits(m_from / 60) + ':' + twoDigits(m_from % 60) + '-' + twoDigits(m_to / 60) + ':' + twoDigits(m_to % 60);
}
