// The one way the engine reaches the user.
//
// The engine never prints, draws or asks on its own: it calls the operations
// below on the current shell. The Win32 start dialog, the Linux console and
// the tests each provide one. A process starts with a quiet shell that shows
// nothing and answers every question with "no".
#pragma once
#include <cstdint>

namespace zel {

class Shell {
public:
    virtual ~Shell() = default;

    // Normal line in the information window, shown as given.
    virtual void showStatus(const char* text);
    // Formats and shows an error line unless the user has cancelled or the
    // format is empty. archiveName is not used by the shells we have.
    virtual void reportError(const char* archiveName, const char* format, const char* arg);
    // null format: counts one error and shows nothing; empty format: nothing;
    // otherwise formats, shows as an error line and counts one error.
    virtual void appendErrorLine(const char* format, const char* arg);
    // "Extracting %s" / "Skipping %s"; false once the user has cancelled.
    virtual bool announceFile(const char* name, bool skipping);
    virtual void showProgress(uint64_t archiveSize, uint64_t position,
                              uint64_t entrySize, uint64_t entryWritten);
    // answerOut[0] receives 'Y', 'N', 'R' (fileName holds the new name, room
    // for 1024 bytes) or 'C' (cancel; runState becomes 1).
    virtual void askReplaceFile(char* answerOut, char* fileName, uint32_t newSize, uint32_t newDosTime);
    // True to retry with the name now in nameInOut (room for 1024 bytes).
    virtual bool askNextVolume(char* nameInOut);
    // True when passwordOut (128 bytes) holds a non-empty password.
    virtual bool askPassword(int kind, const char* name, char* passwordOut, int capacity);
    // A write failed: true to retry, false to give up (Cancel).
    virtual bool askRetryWrite(const char* fileName);
    // End of the run on the fatal path, before the process ends.
    virtual void finishFatal();
    // Lets the user interface breathe between pieces of work.
    virtual void pumpMessages();

    // The common writer of the information window.
    virtual void appendInfoLine(bool isError, const char* text);
};

// The shell of this process. Never null.
Shell& shell();
// Installs a shell (null puts the quiet one back); returns the previous one.
Shell* setShell(Shell* s);

// The text of a message formatted the printf way with one string argument,
// cut to fit 1024 bytes with a terminator.
void formatMessage(char* out, const char* format, const char* arg);

}  // namespace zel
