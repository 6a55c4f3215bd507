/*
 * Keeps the run's severity code and carries out the fatal stop. recordErrorCode merges each new
 * code into errorState by precedence, and fatalStop records its code, closes the registered files
 * through DiskFile::closeAllFiles, wipes the secrets registered with addFatalWipe, lets the shell
 * finish, hands over to the handler if one is set and then exits. Secrets live in a fixed table of
 * 16 slots, where a null data pointer marks a free slot. Each report function shows a string-table
 * message, and the read, write, seek, close and memory reports then stop with their code.
 */
#include "sys/error_state.h"

#include <cstdlib>

#include "resources/messages.h"
#include "sys/disk_file.h"
#include "sys/process.h"
#include "sys/secure_wipe.h"
#include "sys/shell.h"

namespace zel {

ErrorState errorState;

namespace {
struct Secret {
    void* data;
    size_t size;
};
// More holders than this at once do not occur (options, extractor, reader,
// key cache, remembered password).
constexpr int MAX_SECRETS = 16;
Secret secrets[MAX_SECRETS];

void wipeSecrets() {
    for (Secret& s : secrets)
        if (s.data) secureWipe(s.data, s.size);
}
}  // namespace

void addFatalWipe(void* data, size_t size) {
    // A slot that already holds this pointer is reused, so registering the same buffer again only
    // updates its size. Otherwise the first free slot is taken.
    for (Secret& s : secrets)
        if (s.data == nullptr || s.data == data) {
            s = {data, size};
            return;
        }
}

void removeFatalWipe(void* data) {
    for (Secret& s : secrets)
        if (s.data == data) s = {nullptr, 0};
}

void recordErrorCode(int code) {
    // Worked cases: recorded 1, new 2 gives 2; recorded 2, new 1 keeps 2; recorded 5, new 2 keeps
    // 5; recorded 5, new 3 gives 3.
    switch (code) {
    case CODE_WARNING:
    case CODE_USER_BREAK:
        if (errorState.code == 0) errorState.code = code;
        break;
    case CODE_FATAL:
        if (errorState.code == 0 || errorState.code == CODE_WARNING) errorState.code = code;
        break;
    default:
        errorState.code = code;
        break;
    }
}

namespace {
FatalStopHandler fatalStopHandler = nullptr;
}  // namespace

void fatalStop(int code) {
    recordErrorCode(code);
    // The order is fixed: files are closed and secrets wiped before the shell and the handler run.
    // A handler that takes over therefore finds the cleanup already done.
    DiskFile::closeAllFiles();
    wipeSecrets();
    shell().finishFatal();
    if (fatalStopHandler) fatalStopHandler(code);
    exitProcess(code);
}

void setFatalStopHandler(FatalStopHandler handler) { fatalStopHandler = handler; }

void reportMessage(int id, const char* arg) { shell().reportError(nullptr, loadText(id), arg); }

void reportMemoryError() {
    shell().appendErrorLine(loadText(107), nullptr);
    fatalStop(CODE_NO_MEMORY);
}

void reportOpenError(const char* name) { reportMessage(109, name); }
void reportCreateError(const char* name) { reportMessage(110, name); }

void reportReadError(const char* name) {
    reportMessage(117, name);
    fatalStop(CODE_FATAL);
}

void reportWriteError(const char* name) {
    reportMessage(116, name);
    fatalStop(CODE_WRITE_ERROR);
}

void reportSeekError(const char* name) {
    reportMessage(516, name);
    fatalStop(CODE_FATAL);
}

void reportCloseError(const char* name) {
    reportMessage(118, name);
    fatalStop(CODE_FATAL);
}

void* checkedAlloc(size_t size) {
    // Asking for one byte when size is 0 means a null result can only be a real failure. A null
    // from malloc(0) is not mistaken for lack of memory.
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) reportMemoryError();
    return p;
}

}  // namespace zel
