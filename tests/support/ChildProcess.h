#pragma once

class QProcess;

// Readies a process not yet started so that the program it starts ends with
// this one: the child is sent SIGTERM the moment the thread that starts it
// ends, however that happens (a failed check, a crash, a kill -9), so that no
// server of a test outlives the test. Start it from the test's main thread.
void endWithThisProcess(QProcess& process);
