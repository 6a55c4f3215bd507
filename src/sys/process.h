// Process services: the command line, the program's own file, environment,
// time and the process end.
#pragma once
#include <cstdint>

namespace zel {

// The raw command line as one string. On Windows the system's own; on
// Linux rebuilt from argv Windows-style (arguments holding spaces or
// quotes are quoted), after setCommandLineArgs.
const char* rawCommandLine();
void setCommandLineArgs(int argc, char** argv);

// Full path of the program's own file ("\" separators); false when it does
// not fit capacity bytes.
bool getProgramPath(char* out, int capacity);

bool setEnvironmentVariable(const char* name, const char* value);
// False when the variable is not set or does not fit.
bool getEnvironmentVariable(const char* name, char* out, int capacity);

// Milliseconds from an arbitrary start, wrapping at 32 bits.
uint32_t tickCount();

// The system's last-error value (errno on Linux).
uint32_t lastSystemError();
void setLastSystemError(uint32_t value);

[[noreturn]] void exitProcess(int code);

}  // namespace zel

namespace zel {

// The current directory ("\" separators); false when it does not fit.
bool getCurrentDirectory(char* out, int capacity);
// Makes path the current directory.
bool setCurrentDirectory(const char* path);

}  // namespace zel
