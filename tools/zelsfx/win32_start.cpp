// The module's own start-up on Windows, in place of the C runtime's (which
// brings TLS callbacks, pseudo-relocations, a console error handler and
// wildcard expansion the module never uses: about 9 KB of every installer).
// msvcrt.dll sets itself up when it is loaded; this only takes the
// arguments in the ANSI form main expects, runs main (whose first call,
// which GCC inserts, runs the global constructors) and ends the process
// with its code.
#include <windows.h>

extern "C" {
struct StartupInfo {
    int newMode;
};
// msvcrt's argument splitter, the one the C runtime's start-up calls.
__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards, StartupInfo* info);

void zelStart();
int atexit(void (*function)(void));
}

namespace {
// Functions to run when main returns (destructors of static objects), last
// registered first, as the C runtime would.
void (*exitFunctions[32])(void);
int exitCount = 0;
}  // namespace

// The C runtime's start-up code normally provides atexit (msvcrt's own
// would keep a table the module never runs).
extern "C" int atexit(void (*function)(void)) {
    if (exitCount == 32) return -1;
    exitFunctions[exitCount++] = function;
    return 0;
}

int main(int argc, char** argv);

// msvcrt.dll of older systems has no strnlen; this stands in for the
// static library's copy, which brings unwind data (a section of its own).
extern "C" size_t strnlen(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

// The global constructors, as the linker lists them: -1, the functions, 0.
extern "C" void (*__CTOR_LIST__[])(void);

// GCC makes a call of __main the first thing main does; it runs the global
// constructors, last listed first, as the C runtime's would. (Its version
// in libmingw32 also runs a destructor list no object of the module fills
// and brings libgcc's unwind data along.)
// main calls it once.
extern "C" void __main() {
    int n = 0;
    while (__CTOR_LIST__[n + 1]) ++n;
    for (; n > 0; --n) __CTOR_LIST__[n]();
}

// Windows enters with the stack aligned to 4 bytes only, which is all the
// module's code expects (-mpreferred-stack-boundary=2: a function that needs
// 16 bytes for SSE aligns its own frame).
extern "C" void zelStart() {
    int argc = 0;
    char** argv = nullptr;
    char** env = nullptr;
    StartupInfo info = {0};
    if (__getmainargs(&argc, &argv, &env, 0, &info) < 0) ExitProcess(255);
    const int code = main(argc, argv);
    while (exitCount > 0) exitFunctions[--exitCount]();
    ExitProcess(static_cast<UINT>(code));
}
