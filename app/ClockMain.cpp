#include "app/ClockBus.h"
#include "app/CommandLine.h"
#include "app/SpeakOnce.h"
#include "app/frmZEPA.h"
#include "clock/Clock.h"
#include "ui/WindowMetrics.h"
#include "speech/WavMediaDevice.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLoggingCategory>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[])
{
    // This program is started as `zepatone`, whatever its own file is
    // called: the window class, the data folders and the messages go by that
    // name.
    QCoreApplication::setApplicationName(QStringLiteral("zepatone"));
    // Read before QApplication exists, which would need a display: the
    // answers and --speak show no window.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = parseCommandLine(arguments);
    if (!command.run) {
        std::fputs(command.output.toLocal8Bit().constData(), stdout);
        std::fputs(command.error.toLocal8Bit().constData(), stderr);
        return command.exitCode;
    }

    if (command.speak) {
        QCoreApplication app(argc, argv);
        // What went wrong is said once, in the result's message.
        QLoggingCategory::setFilterRules(QStringLiteral("zepatone.speech.warning=false"));
        SystemClock clock;
        std::optional<WavMediaDevice> device;
        const SpeakOnceResult result =
            speakOnce(QDBusConnection::sessionBus(), [&device]() -> MediaDevice& { return device.emplace(); }, clock);
        if (!result.message.isEmpty())
            std::fprintf(stderr, "zepatone: %s\n", qPrintable(result.message));
        return result.exitCode;
    }

    QApplication app(argc, argv);
    registerJapaneseFontSubstitutes();

    SystemClock clock;
    WavMediaDevice mmctlWavFile;
    frmZEPA window(clock, mmctlWavFile);
    window.frmZEPA_Load();
    const ClockBus bus(window, QDBusConnection::sessionBus());
    window.show();
    return QApplication::exec();
}
