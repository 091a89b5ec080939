/*
 * Hands the command line and standard streams to runVoiceTool, whose result becomes the exit code.
 */
#include "tools/VoiceTool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runVoiceTool(QCoreApplication::arguments(), out, err);
}
