/*
 * Answers the command line alone when it asks for no run, printing its output and error texts, and
 * otherwise builds the window on a clock and a media device and runs the event loop.
 */
#include "app/CommandLine.h"
#include "app/frmZEPA.h"
#include "clock/Clock.h"
#include "clock/WindowMetrics.h"
#include "speech/SdlMediaDevice.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Read before QApplication exists, which would need a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = parseCommandLine(arguments);
    if (!command.run) {
        std::fputs(command.output.toLocal8Bit().constData(), stdout);
        std::fputs(command.error.toLocal8Bit().constData(), stderr);
        return command.exitCode;
    }

    QApplication app(argc, argv);
    registerJapaneseFontSubstitutes();

    // Declared before the window, which keeps references to both, so that they outlive it.
    SystemClock clock;
    SdlMediaDevice mmctlWavFile;
    frmZEPA window(clock, mmctlWavFile);
    window.frmZEPA_Load();
    window.show();
    return QApplication::exec();
}
