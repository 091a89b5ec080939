/*
 * Finds this program's own folder through /proc/self/exe, builds two candidate paths from it and
 * tries to execute each in turn, passing argv on unchanged.
 */
#include "app/Programs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <unistd.h>

int becomeProgram(const char* name, char* argv[])
{
    char self[PATH_MAX];
    // readlink() writes no terminator, so one byte is kept back for it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "zepatone: cannot tell where this program is installed: %s\n", std::strerror(errno));
        return 127;
    }
    self[n] = '\0';
    char* slash = std::strrchr(self, '/');
    *(slash + 1) = '\0';

    char beside[PATH_MAX];
    char installed[PATH_MAX];
    const int besideLength = std::snprintf(beside, sizeof beside, "%s%s", self, name);
    const int installedLength = std::snprintf(installed, sizeof installed, "%s%s/%s", self, ZEPA_PROGRAMS_FROM_BIN, name);
    // snprintf() returns the length it needed, so PATH_MAX or more means the path was cut short.
    if (besideLength < 0 || besideLength >= PATH_MAX || installedLength < 0 || installedLength >= PATH_MAX) {
        std::fprintf(stderr, "zepatone: the folder this program is installed in has too long a name\n");
        return 127;
    }
    int why = ENOENT;
    const char* const programs[] = {beside, installed};
    for (const char* program : programs) {
        ::execv(program, argv);
        // Reached only when execv() failed. A missing file does not replace a more telling reason,
        // such as a refused permission.
        if (errno != ENOENT)
            why = errno;
    }
    std::fprintf(stderr, "zepatone: the program %s cannot be started: %s\n", installed, std::strerror(why));
    return 127;
}
