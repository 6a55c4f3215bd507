// The severity code of the run, which becomes the exit code, and the stop
// for failures after which nothing can go on.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

enum ErrorCode : int {
    CODE_SUCCESS = 0,
    CODE_WARNING = 1,
    CODE_FATAL = 2,
    CODE_DATA_DAMAGED = 3,
    CODE_WRITE_ERROR = 5,
    CODE_OPEN_ERROR = 6,
    CODE_NO_MEMORY = 8,
    CODE_CREATE_ERROR = 9,
    CODE_USER_BREAK = 255,
};

struct ErrorState {
    int code;
};

extern ErrorState errorState;

// Combines a new code with the recorded one: 1 and 255 only over 0, 2 over
// 0 and 1, every other code always (the last one wins).
void recordErrorCode(int code);

// Records the code, closes every open file (deleting unfinished outputs),
// wipes the registered secrets, lets the shell end the run and ends the
// process with exactly this code.
[[noreturn]] void fatalStop(int code);

// The one observer of a fatal stop: takes over its end, after files are
// closed and secrets wiped (the extraction fuzz target returns to its entry
// with it). The handler must not return; without one the process ends.
using FatalStopHandler = void (*)(int code);
void setFatalStopHandler(FatalStopHandler handler);

// Secrets (passwords, keys, the key cache) that fatalStop wipes before the
// process ends. Holders remove theirs when they wipe them themselves.
void addFatalWipe(void* data, size_t size);
void removeFatalWipe(void* data);

// Reporting operations shared by the engine and the file services.
[[noreturn]] void reportMemoryError();
void reportOpenError(const char* name);
void reportCreateError(const char* name);
[[noreturn]] void reportReadError(const char* name);
[[noreturn]] void reportWriteError(const char* name);
[[noreturn]] void reportSeekError(const char* name);
[[noreturn]] void reportCloseError(const char* name);

// Reports a message by string-table id with one argument (through the
// shell's reportError; ids without text show nothing).
void reportMessage(int id, const char* arg);

// Allocation that reports "Not enough memory" and stops with code 8 on
// failure, as every buffer of the engine does.
void* checkedAlloc(size_t size);

}  // namespace zel
