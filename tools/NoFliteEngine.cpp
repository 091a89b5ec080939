#include "tools/Engines.h"
#include "tools/SpeechEngine.h"

// Built when Flite's library was not found: the engine is simply absent.
bool fliteInstalled()
{
    return false;
}

std::unique_ptr<SpeechEngine> openFliteEngine(const QString&, QString& error)
{
    error = QStringLiteral("this zepatone-voice was built without Flite (Debian package flite1-dev)");
    return nullptr;
}
