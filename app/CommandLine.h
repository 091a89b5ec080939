#pragma once

#include <QString>
#include <QStringList>

// What the clock's arguments ask for. Parsing needs no QCoreApplication, so
// --help and --version answer without a display.
struct CommandLine {
    bool run = true;  // false: print the texts below and end with exitCode
    bool speak = false; // say the time once, through the running clock or alone
    int exitCode = 0;
    QString output;   // for standard output
    QString error;    // for standard error
};

// arguments[0] is the program's name, as in argv.
[[nodiscard]] CommandLine parseCommandLine(const QStringList& arguments);
