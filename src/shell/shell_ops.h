// The behaviour the shells of this project share, on top of the engine's
// Shell interface (sys/shell.h): error lines formatted and counted in the
// run state, cancel taken from the run state, "no" to every question. The
// faces, the packer and the tests derive from BasicShell and override what
// they show or ask.
#pragma once
#include <cstdint>

#include "resources/messages.h"
#include "sys/shell.h"

namespace zel {

class BasicShell : public Shell {
public:
    void showStatus(const char* text) override;
    void reportError(const char* archiveName, const char* format, const char* arg) override;
    void appendErrorLine(const char* format, const char* arg) override;
    bool announceFile(const char* name, bool skipping) override;
    void showProgress(uint64_t archiveSize, uint64_t position, uint64_t entrySize,
                      uint64_t entryWritten) override;
    ReplaceChoice askReplaceFile(char* fileName, size_t capacity, uint32_t newSize, uint32_t newDosTime) override;
    bool askNextVolume(char* nameInOut, size_t capacity) override;
    bool askPassword(int kind, const char* name, char* passwordOut, size_t capacity) override;
    bool askRetryWrite(const char* fileName) override;
    // Marks the run state closed by a fatal stop.
    void finishFatal() override;
    // runState.runState is not 0.
    bool cancelRequested() override;
    void keepAlive() override;
    void appendInfoLine(bool isError, const char* text) override;
};

}  // namespace zel
