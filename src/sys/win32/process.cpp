/*
 * Gives the portable layer process-level calls on Windows: the command line, the program path,
 * environment variables, the current directory, the tick count, the last error and exit. Each
 * function is a thin wrapper over one system call. Buffer-filling calls succeed only when the full
 * result and its terminator fit in the caller's capacity.
 */
#include "sys/process.h"

#include <windows.h>

namespace zel {

namespace {
// rawCommandLine refills this buffer on every call, so each call returns the same pointer.
char commandLine[32768];
}

// The arguments are ignored; rawCommandLine reads the command line from the system instead.
void setCommandLineArgs(int, char**) {}

const char* rawCommandLine() {
    // The ANSI form of the system's own command line.
    const wchar_t* w = GetCommandLineW();
    if (!WideCharToMultiByte(CP_ACP, 0, w, -1, commandLine, sizeof(commandLine), nullptr, nullptr))
        commandLine[0] = 0;
    return commandLine;
}

bool getProgramPath(char* out, int capacity) {
    DWORD n = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(capacity));
    // n equal to capacity means the name was cut short, so success needs n below capacity.
    return n > 0 && n < static_cast<DWORD>(capacity);
}

bool setEnvironmentVariable(const char* name, const char* value) {
    return SetEnvironmentVariableA(name, value) != 0;
}

bool getEnvironmentVariable(const char* name, char* out, int capacity) {
    DWORD n = GetEnvironmentVariableA(name, out, static_cast<DWORD>(capacity));
    // A buffer that is too small makes the call return the size it needs, which is at least
    // capacity. A result of 0 means the variable is unset or empty.
    return n > 0 && n < static_cast<DWORD>(capacity);
}

// The count is in milliseconds since system start and wraps to 0 after about 49.7 days.
uint32_t tickCount() { return GetTickCount(); }

uint32_t lastSystemError() { return GetLastError(); }
void setLastSystemError(uint32_t value) { SetLastError(value); }

void exitProcess(int code) { ExitProcess(static_cast<UINT>(code)); }

bool getCurrentDirectory(char* out, int capacity) {
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(capacity), out);
    return n > 0 && n < static_cast<DWORD>(capacity);
}

bool setCurrentDirectory(const char* path) { return SetCurrentDirectoryA(path) != 0; }

}  // namespace zel
