#include "app/Programs.h"

#include <cstring>

// `zepatone`: hands what was asked to the program that does it. Speaking
// once (--speak alone) has a program of its own that needs no window
// system, nor Qt, so that its sound starts as soon as the sound server
// allows; everything else, answers included, is the clock's.
int main(int argc, char* argv[])
{
    const bool speakOnce = argc == 2 && std::strcmp(argv[1], "--speak") == 0;
    return becomeProgram(speakOnce ? "zepatone-speak" : "zepatone-clock", argv);
}
