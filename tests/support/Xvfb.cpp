#include "tests/support/Xvfb.h"

#include "tests/support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QThread>

#include <chrono>

// The server picks a free display itself and names it on the descriptor
// given by -displayfd, here its standard output, once it accepts clients, so
// no two servers on the machine can race for one number.
Xvfb::Xvfb()
{
    m_server.setStandardErrorFile(QProcess::nullDevice());
    endWithThisProcess(m_server);
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("800x600x24")});
    if (!m_server.waitForStarted())
        return;
    QByteArray reply;
    const QDeadlineTimer deadline(20000);
    while (!reply.contains('\n') && m_server.state() == QProcess::Running && !deadline.hasExpired()) {
        m_server.waitForReadyRead(100);
        reply += m_server.readAllStandardOutput();
    }
    bool isNumber = false;
    const int display = reply.trimmed().toInt(&isNumber);
    if (isNumber && reply.contains('\n'))
        m_display = QStringLiteral(":%1").arg(display);
}

Xvfb::~Xvfb()
{
    m_server.terminate();
    m_server.waitForFinished(3000);
}

QString Xvfb::xdotool(const QStringList& arguments) const
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

QString Xvfb::focusWindow(const QString& windowClass) const
{
    QString window;
    // A sanitizer build on a busy two-core machine can take well over ten
    // seconds to show its window.
    const QDeadlineTimer shown(std::chrono::seconds(60));
    while (window.isEmpty() && !shown.hasExpired()) {
        window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), windowClass})
                     .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            QThread::msleep(100);
    }
    if (!window.isEmpty())
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    return window;
}
