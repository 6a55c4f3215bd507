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
int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards, StartupInfo* info);

void zelStart();
}

int main(int argc, char** argv);

extern "C" void zelStart() {
    int argc = 0;
    char** argv = nullptr;
    char** env = nullptr;
    StartupInfo info = {0};
    if (__getmainargs(&argc, &argv, &env, 0, &info) < 0) ExitProcess(255);
    ExitProcess(static_cast<UINT>(main(argc, argv)));
}
