#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

// A clock on the bus for `zepatone --speak` to hand over to: it takes every
// SpeakTime call at once and counts them.
class AnsweringClock final : public QDBusVirtualObject {
public:
    [[nodiscard]] QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("SpeakTime"))
            return false;
        ++m_calls;
        connection.send(message.createReply());
        return true;
    }
    [[nodiscard]] int calls() const { return m_calls; }

private:
    int m_calls = 0;
};
