#include "app/ClockBus.h"
#include "app/SpeakOnce.h"
#include "app/frmZEPA.h"
#include "clock/Clock.h"
#include "clock/WindowMetrics.h"
#include "speech/SdlMediaDevice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>

#include <cstdio>

namespace {

// Told apart before the application object is made: speaking once shows no
// window, so it must not need a display.
bool asksToSpeakOnce(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const QCommandLineOption speak(QStringLiteral("speak"),
                                   QStringLiteral("Asks the running clock to say the time; with none running, says it "
                                                  "once from the working folder's settings and voices."));
    parser.addOption(speak);
    static_cast<void>(parser.parse(arguments));
    return parser.isSet(speak);
}

} // namespace

int main(int argc, char* argv[])
{
    if (asksToSpeakOnce(argc, argv)) {
        QCoreApplication app(argc, argv);
        SystemClock clock;
        SdlMediaDevice device;
        const SpeakOnceResult result = speakOnce(QDBusConnection::sessionBus(), device, clock);
        if (!result.message.isEmpty())
            std::fprintf(stderr, "zepatone: %s\n", qPrintable(result.message));
        return result.exitCode;
    }

    QApplication app(argc, argv);
    registerJapaneseFontSubstitutes();

    SystemClock clock;
    SdlMediaDevice mmctlWavFile;
    frmZEPA window(clock, mmctlWavFile);
    window.frmZEPA_Load();
    const ClockBus bus(window, QDBusConnection::sessionBus());
    window.show();
    return QApplication::exec();
}
