#pragma once

#include <optional>
#include <string>
#include <string_view>

// The part of the day in which the clock makes no interval announcements:
// the minutes of the day from `from` up to, not including, `to`, running on
// past midnight when `from` is the later one. The two always differ: a
// window that ends where it begins would hold either no minute or every
// minute, and neither is what a user who sets one means.
class QuietHours final {
public:
    static constexpr int kMinutesPerDay = 24 * 60;

    // Hours 0 to 23, minutes 0 to 59; none when a field is out of range or
    // From equals To.
    [[nodiscard]] static std::optional<QuietHours> fromHoursAndMinutes(int fromHour, int fromMinute, int toHour,
                                                                       int toMinute);

    // The settings file's form "22:00-07:00": From, a hyphen, To, each as a
    // two-digit hour 00 to 23, a colon and a two-digit minute, nothing
    // around it. Anything else is none.
    [[nodiscard]] static std::optional<QuietHours> parse(std::string_view text);
    [[nodiscard]] std::string text() const;

    // Minutes of the day, 0 to 1439.
    [[nodiscard]] int from() const { return m_from; }
    [[nodiscard]] int to() const { return m_to; }

    // Whether the wall-clock minute `minuteOfDay` (0 to 1439) is quiet.
    [[nodiscard]] bool holds(int minuteOfDay) const
    {
        return m_from < m_to ? minuteOfDay >= m_from && minuteOfDay < m_to
                             : minuteOfDay >= m_from || minuteOfDay < m_to;
    }

    friend bool operator==(const QuietHours&, const QuietHours&) = default;

private:
    QuietHours(int from, int to)
        : m_from(from)
        , m_to(to)
    {
    }

    int m_from;
    int m_to;
};

// The hours the first run's settings keep quiet, and those the Quiet Hours
// dialog offers while none are set.
inline constexpr std::string_view kNightQuietHours = "22:00-07:00";
