/*
 * Keeps the Linux process services behind the shared interface. setCommandLineArgs stores a quoted
 * copy of argv in a fixed buffer and remembers argv[0], which getProgramPath falls back on when
 * /proc/self/exe cannot be read. Paths use "\" inside the engine and "/" toward the system, and
 * each function converts them in the direction it needs while copying. Both buffers are static and
 * zero-filled, so before setCommandLineArgs runs, rawCommandLine gives an empty string and the
 * argv[0] fallback is off.
 */
#include "sys/process.h"

#include <errno.h>
#include <stdio.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace zel {

namespace {
// Longer command lines are cut at 32767 bytes, keeping the last byte for the terminator.
char commandLine[32768];
// argv[0] as given, or empty when it was missing or did not fit.
char firstArg[PATH_MAX];

// The program's file from argv[0], for systems without /proc (an empty
// chroot, some containers): a name with "/" is resolved from the current
// folder, a bare name is looked up on PATH as the shell found it.
bool programFromFirstArg(char* out) {
    if (firstArg[0] == 0) return false;
    if (strchr(firstArg, '/')) return realpath(firstArg, out) != nullptr;
    const char* path = getenv("PATH");
    // Walks PATH one ':'-separated entry at a time; end is null on the last entry, which ends the
    // loop after it.
    for (const char* dir = path; dir && *dir;) {
        const char* end = strchr(dir, ':');
        const size_t len = end ? static_cast<size_t>(end - dir) : strlen(dir);
        char candidate[PATH_MAX];
        // Candidates that would not fit with the '/' and terminator are skipped rather than cut;
        // the first executable candidate is resolved and returned.
        if (len + 1 + strlen(firstArg) < sizeof(candidate)) {
            memcpy(candidate, dir, len);
            candidate[len] = '/';
            strcpy(candidate + len + 1, firstArg);
            if (access(candidate, X_OK) == 0) return realpath(candidate, out) != nullptr;
        }
        dir = end ? end + 1 : nullptr;
    }
    return false;
}

void appendArg(size_t* n, const char* arg) {
    const size_t cap = sizeof(commandLine) - 1;
    // Example: the arguments a, b c and say "hi" become: a "b c" "say \"hi\""; an empty argument
    // becomes "" so it still counts as one.
    bool quote = *arg == 0 || strpbrk(arg, " \t\"") != nullptr;
    auto put = [&](char c) {
        // Bytes past cap are dropped, so the terminator written below always has a place.
        if (*n < cap) commandLine[(*n)++] = c;
    };
    if (*n) put(' ');
    if (quote) put('"');
    for (const char* p = arg; *p; ++p) {
        if (*p == '"') put('\\');
        put(*p);
    }
    if (quote) put('"');
    commandLine[*n] = 0;
}
}  // namespace

void setCommandLineArgs(int argc, char** argv) {
    size_t n = 0;
    commandLine[0] = 0;
    for (int i = 0; i < argc; ++i) appendArg(&n, argv[i]);
    firstArg[0] = 0;
    if (argc > 0 && strlen(argv[0]) < sizeof(firstArg)) strcpy(firstArg, argv[0]);
}

const char* rawCommandLine() { return commandLine; }

bool getProgramPath(char* out, int capacity) {
    char buf[PATH_MAX];
    // readlink does not terminate its result, so its length n is used and one byte of buf is kept
    // spare.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0) {
        if (!programFromFirstArg(buf)) return false;
        n = static_cast<ssize_t>(strlen(buf));
    }
    // n must be below capacity to leave room for the terminator.
    if (n <= 0 || n >= capacity) return false;
    for (ssize_t i = 0; i < n; ++i) out[i] = buf[i] == '/' ? '\\' : buf[i];
    out[n] = 0;
    return true;
}

bool setEnvironmentVariable(const char* name, const char* value) {
    // Paths inside the engine use "\"; the environment gets the system form.
    char buf[4096];
    size_t n = strlen(value);
    if (n >= sizeof(buf)) return false;
    // i <= n also copies the terminator.
    for (size_t i = 0; i <= n; ++i) buf[i] = value[i] == '\\' ? '/' : value[i];
    return setenv(name, buf, 1) == 0;
}

bool getEnvironmentVariable(const char* name, char* out, int capacity) {
    const char* v = getenv(name);
    if (v == nullptr) return false;
    size_t n = strlen(v);
    if (n >= static_cast<size_t>(capacity)) return false;
    memcpy(out, v, n + 1);
    return true;
}

uint32_t tickCount() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds times 1000 plus whole milliseconds, computed in 64 bits and then truncated, so the
    // value wraps about every 49.7 days.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

uint32_t lastSystemError() { return static_cast<uint32_t>(errno); }
void setLastSystemError(uint32_t value) { errno = static_cast<int>(value); }

void exitProcess(int code) {
    fflush(stdout);
    fflush(stderr);
    // _exit skips stdio flushing and atexit handlers, hence the explicit flushes first.
    _exit(code);
}

bool getCurrentDirectory(char* out, int capacity) {
    // getcwd fails when the path and its terminator exceed capacity, which gives the false result.
    if (getcwd(out, static_cast<size_t>(capacity)) == nullptr) return false;
    for (char* p = out; *p; ++p)
        if (*p == '/') *p = '\\';
    return true;
}

bool setCurrentDirectory(const char* path) {
    char buf[4096];
    size_t n = strlen(path);
    if (n >= sizeof(buf)) return false;
    for (size_t i = 0; i <= n; ++i) buf[i] = path[i] == '\\' ? '/' : path[i];
    return chdir(buf) == 0;
}

}  // namespace zel
