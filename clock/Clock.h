#pragma once

#include <QDateTime>

// The one source of "now". Every rule asks it at the moment it tests, so a
// rule that runs after an announcement sees the later time.
class Clock {
public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTime(); }
};
