#pragma once

// Replaces this process with the program of that name from this program's
// installation: the one beside this program (a build tree), else the one
// in the folder the installation keeps the clock's own programs in. Returns
// only when neither could be started, having said why on stderr, with the
// exit code a shell gives for a program it cannot start (127).
int becomeProgram(const char* name, char* argv[]);
