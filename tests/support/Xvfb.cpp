#include "tests/support/Xvfb.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

Xvfb::Xvfb()
{
    for (int n = 90 + int(QCoreApplication::applicationPid() % 400); n < 1000; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("800x600x24")});
        for (int i = 0; i < 100 && m_server.state() != QProcess::NotRunning; ++i) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                m_display = QStringLiteral(":%1").arg(n);
                return;
            }
            QThread::msleep(50);
        }
        m_server.kill();
        m_server.waitForFinished();
    }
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
    for (int i = 0; i < 100 && window.isEmpty(); ++i) {
        window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), windowClass})
                     .section(QLatin1Char('\n'), 0, 0);
        if (window.isEmpty())
            QThread::msleep(100);
    }
    if (!window.isEmpty())
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    return window;
}
