#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdlib>
#include <ctime>

// The process's local time in another zone for as long as it lives: local
// times on the clock, and their offsets, are then that zone's.
class LocalZone final {
public:
    explicit LocalZone(const char* zone)
        : m_hadZone(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool m_hadZone;
    QByteArray m_previous;
};

// "03:00:00+02:00": a moment's wall time to the second and its offset from
// UTC, which tells apart the two runs of an hour the clocks go back through.
[[nodiscard]] inline QString wallTimeAndOffset(const QDateTime& moment)
{
    const int offset = moment.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return moment.time().toString(QStringLiteral("HH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}
