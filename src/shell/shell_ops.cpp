/*
 * Gives every Shell call a default that shows nothing and answers no. Questions return No or
 * false. Status and file lines go to appendInfoLine, which does nothing here. Errors are formatted
 * and counted in runState.errorCount. Cancellation is read from runState.runState, so a raised run
 * state stops announceFile and silences reportError.
 */
#include "shell/shell_ops.h"

#include "shell/run_state.h"
#include "sys/process.h"

namespace zel {

void BasicShell::showStatus(const char* text) { appendInfoLine(false, text); }

void BasicShell::reportError(const char*, const char* format, const char* arg) {
    // Errors are dropped once a cancel or close is under way.
    if (runState.runState != 0 || format == nullptr || *format == 0) return;
    // The last system error is kept across the formatting so the caller can still read it; a zero
    // is not put back.
    uint32_t saved = lastSystemError();
    appendErrorLine(format, arg);
    if (saved != 0) setLastSystemError(saved);
}

void BasicShell::appendErrorLine(const char* format, const char* arg) {
    // A null format counts an error without a line; an empty one neither counts nor shows.
    if (format == nullptr) {
        runState.errorCount++;
        return;
    }
    if (*format == 0) return;
    char line[MESSAGE_CAPACITY];
    formatMessage(line, format, arg);
    appendInfoLine(true, line);
    runState.errorCount++;
}

bool BasicShell::announceFile(const char* name, bool skipping) {
    char line[MESSAGE_CAPACITY];
    formatMessage(line, loadText(skipping ? 102 : 101), name);
    appendInfoLine(false, line);
    keepAlive();
    // False tells the engine to stop once the run state has been raised.
    return runState.runState == 0;
}

void BasicShell::showProgress(uint64_t, uint64_t, uint64_t, uint64_t) { keepAlive(); }

ReplaceChoice BasicShell::askReplaceFile(char*, size_t, uint32_t, uint32_t) { return ReplaceChoice::No; }

bool BasicShell::askNextVolume(char*, size_t) { return false; }

bool BasicShell::askPassword(int, const char*, char* passwordOut, size_t capacity) {
    // Clears the output so no stale text is taken as a password.
    if (capacity) passwordOut[0] = 0;
    return false;
}

bool BasicShell::askRetryWrite(const char*) { return false; }

void BasicShell::finishFatal() {
    runState.closeMode = true;
    runState.extracting = false;
    runState.stoppedByFatal = true;
}

bool BasicShell::cancelRequested() { return runState.runState != 0; }

void BasicShell::keepAlive() {}

void BasicShell::appendInfoLine(bool, const char*) {}

}  // namespace zel
