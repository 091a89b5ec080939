#include "app/frmZEPA.h"
#include "clock/Clock.h"
#include "clock/WindowMetrics.h"
#include "speech/SdlMediaDevice.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    registerJapaneseFontSubstitutes();

    SystemClock clock;
    SdlMediaDevice mmctlWavFile;
    frmZEPA window(clock, mmctlWavFile);
    window.frmZEPA_Load();
    window.show();
    return QApplication::exec();
}
