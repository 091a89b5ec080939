#pragma once

#include <QtContainerFwd>

class QTextStream;

enum VoiceToolExit : int {
    kExitOk = 0,
    kExitFailed = 1, // the work could not be done, or the pack is incomplete
    kExitUsage = 2,
};

// Runs one command line of the voice pack tool (arguments[0] is the program)
// and returns its exit status. Results go to out, problems to err.
[[nodiscard]] int runVoiceTool(const QStringList& arguments, QTextStream& out, QTextStream& err);
