#include "shell/shell_ops.h"

#include <cstdio>

#include "shell/messages.h"
#include "shell/run_state.h"
#include "sys/process.h"

namespace zel {

namespace {
Shell quietShell;
Shell* current = &quietShell;
}  // namespace

Shell& shell() { return *current; }

Shell* setShell(Shell* s) {
    Shell* old = current;
    current = s ? s : &quietShell;
    return old;
}

void formatMessage(char* out, const char* format, const char* arg) {
    // Formats with a single %s at most; any other % sequence is copied as is,
    // so a translated text can never read arguments that were not passed.
    size_t n = 0;
    const size_t cap = 1023;
    bool used = false;
    for (const char* p = format; *p && n < cap; ++p) {
        if (p[0] == '%' && p[1] == 's' && !used) {
            for (const char* a = arg ? arg : ""; *a && n < cap; ++a) out[n++] = *a;
            used = true;
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            out[n++] = '%';
            ++p;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = 0;
}

void Shell::showStatus(const char* text) { appendInfoLine(false, text); }

void Shell::reportError(const char*, const char* format, const char* arg) {
    if (runState.runState != 0 || format == nullptr || *format == 0) return;
    uint32_t saved = lastSystemError();
    appendErrorLine(format, arg);
    if (saved != 0) setLastSystemError(saved);
}

void Shell::appendErrorLine(const char* format, const char* arg) {
    if (format == nullptr) {
        runState.errorCount++;
        return;
    }
    if (*format == 0) return;
    char line[1024];
    formatMessage(line, format, arg);
    appendInfoLine(true, line);
    runState.errorCount++;
}

bool Shell::announceFile(const char* name, bool skipping) {
    char line[1024];
    formatMessage(line, loadText(skipping ? 102 : 101), name);
    appendInfoLine(false, line);
    pumpMessages();
    return runState.runState == 0;
}

void Shell::showProgress(uint64_t, uint64_t, uint64_t, uint64_t) { pumpMessages(); }

void Shell::askReplaceFile(char* answerOut, char*, uint32_t, uint32_t) {
    answerOut[0] = 'N';
    answerOut[1] = 0;
}

bool Shell::askNextVolume(char*) { return false; }

bool Shell::askPassword(int, const char*, char* passwordOut, int) {
    passwordOut[0] = 0;
    return false;
}

bool Shell::askRetryWrite(const char*) { return false; }

void Shell::finishFatal() {
    runState.closeMode = true;
    runState.extracting = false;
    runState.stoppedByFatal = true;
}

void Shell::pumpMessages() {}

void Shell::appendInfoLine(bool, const char*) {}

}  // namespace zel
