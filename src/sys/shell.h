// The one way the engine reaches the user.
//
// The engine never prints, draws or asks on its own: it calls the operations
// below on the current shell. The Win32 start dialog, the Linux console, the
// packer and the tests each provide one (src/shell/shell_ops.h has the common
// behaviour they build on). A process starts with a quiet shell that shows
// nothing, counts nothing and answers every question with "no".
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

// The answer to "replace the existing file?". The engine acts on Yes, No,
// Rename and Cancel; YesToAll and NoToAll count as Yes and No (the shell
// remembers them for the next questions), Unavailable (no way to ask) as No.
enum class ReplaceChoice { Yes, YesToAll, No, NoToAll, Rename, Cancel, Unavailable };

class Shell {
public:
    virtual ~Shell() = default;

    // Normal line in the information window, shown as given.
    virtual void showStatus(const char* text) = 0;
    // Formats and shows an error line unless the user has cancelled or the
    // format is empty. archiveName is not used by the shells we have.
    virtual void reportError(const char* archiveName, const char* format, const char* arg) = 0;
    // null format: counts one error and shows nothing; empty format: nothing;
    // otherwise formats, shows as an error line and counts one error.
    virtual void appendErrorLine(const char* format, const char* arg) = 0;
    // "Extracting %s" / "Skipping %s"; false once the user has cancelled.
    virtual bool announceFile(const char* name, bool skipping) = 0;
    virtual void showProgress(uint64_t archiveSize, uint64_t position, uint64_t entrySize,
                              uint64_t entryWritten) = 0;
    // fileName exists. With Rename, fileName (a buffer of capacity bytes)
    // holds the new name, terminated; Cancel also raises the run state.
    virtual ReplaceChoice askReplaceFile(char* fileName, size_t capacity, uint32_t newSize,
                                         uint32_t newDosTime) = 0;
    // True to retry with the name now in nameInOut (a buffer of capacity
    // bytes, terminated).
    virtual bool askNextVolume(char* nameInOut, size_t capacity) = 0;
    // True when passwordOut (a buffer of capacity bytes) holds a non-empty,
    // terminated password.
    virtual bool askPassword(int kind, const char* name, char* passwordOut, size_t capacity) = 0;
    // A write failed: true to retry, false to give up (Cancel).
    virtual bool askRetryWrite(const char* fileName) = 0;
    // End of the run on the fatal path, before the process ends.
    virtual void finishFatal() = 0;
    // The user asked to stop the run.
    virtual bool cancelRequested() = 0;
    // Lets the user interface breathe between pieces of work.
    virtual void keepAlive() = 0;
    // The common writer of the information window.
    virtual void appendInfoLine(bool isError, const char* text) = 0;
};

// The shell of this process. Never null.
Shell& shell();
// Installs a shell (null puts the quiet one back); returns the previous one.
Shell* setShell(Shell* s);

// Called often during long work: at most every 100 ms it lets the shell
// breathe, and turns a cancel into the end of the run (code 255).
void periodicTick();

}  // namespace zel
