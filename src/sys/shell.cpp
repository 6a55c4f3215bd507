#include "sys/shell.h"

#include <new>

#include "sys/error_state.h"
#include "sys/process.h"

namespace zel {

namespace {

class QuietShell final : public Shell {
public:
    void showStatus(const char*) override {}
    void reportError(const char*, const char*, const char*) override {}
    void appendErrorLine(const char*, const char*) override {}
    bool announceFile(const char*, bool) override { return true; }
    void showProgress(uint64_t, uint64_t, uint64_t, uint64_t) override {}
    ReplaceChoice askReplaceFile(char*, size_t, uint32_t, uint32_t) override { return ReplaceChoice::No; }
    bool askNextVolume(char*, size_t) override { return false; }
    bool askPassword(int, const char*, char* passwordOut, size_t capacity) override {
        if (capacity) passwordOut[0] = 0;
        return false;
    }
    bool askRetryWrite(const char*) override { return false; }
    void finishFatal() override {}
    bool cancelRequested() override { return false; }
    void keepAlive() override {}
    void appendInfoLine(bool, const char*) override {}
};

// The quiet shell is made on first use in zero-filled storage: an object
// with virtual functions made at compile time would be stored in the
// Windows module (its only initialised writable data: a section of 512
// bytes). Null current means the quiet shell.
alignas(QuietShell) unsigned char quietStorage[sizeof(QuietShell)];
Shell* quiet = nullptr;
Shell* current = nullptr;

Shell* quietShell() {
    if (!quiet) quiet = new (quietStorage) QuietShell;
    return quiet;
}

// The tick reference of the process: taken by the first periodicTick and
// never changed afterwards.
bool tickStarted = false;
uint32_t tickReference = 0;

}  // namespace

Shell& shell() { return current ? *current : *quietShell(); }

Shell* setShell(Shell* s) {
    Shell* old = current ? current : quietShell();
    current = s;
    return old;
}

void periodicTick() {
    uint32_t now = tickCount();
    if (!tickStarted) {
        tickStarted = true;
        tickReference = now;
    }
    if (now - tickReference > 100) {
        if (shell().cancelRequested()) {
            recordErrorCode(CODE_USER_BREAK);
            fatalStop(CODE_USER_BREAK);
        }
        shell().keepAlive();
    }
}

}  // namespace zel
