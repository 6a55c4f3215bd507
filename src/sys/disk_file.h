// The one file object of the system: a system file handle with the file's
// names, the standard reports for every I/O failure, and a process-wide
// table of open files that a fatal stop closes (deleting unfinished
// outputs).
#pragma once
#include <cstddef>
#include <cstdint>

#include "sys/file_time.h"

namespace zel {

enum class SeekOrigin { START = 0, CURRENT = 1, END = 2 };

constexpr int OPEN_FILE_SLOTS = 256;
constexpr intptr_t INVALID_FILE_HANDLE = -1;

class DiskFile {
public:
    DiskFile();
    // Closes an open file: a created one (an unfinished output) is deleted
    // unless allowDelete is false, an opened one is only closed.
    virtual ~DiskFile();
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    // Names: wideName may be null or empty. An absent 8-bit name is made
    // from the wide one. No message on failure.
    bool open(const char* name, const char16_t* wideName = nullptr, bool update = false,
              bool shareWriteNow = false);
    // open for reading; reports "Cannot open %s" on failure (no code).
    bool openChecked(const char* name, const char16_t* wideName = nullptr);
    // Creates or replaces the file for reading and writing. No message.
    bool create(const char* name, const char16_t* wideName = nullptr);
    // create; on failure records code 9 and reports "Cannot create %s".
    bool createChecked(const char* name, const char16_t* wideName = nullptr);

    // Closes the handle (nothing to do when closed) and counts the call.
    // With reportErrors a failed close stops the program (code 2).
    bool close();
    // Closes and deletes the file by its names; with allowDelete false it
    // only closes and returns false.
    bool closeAndDelete();
    // Closes every registered file without messages, deleting the created
    // ones; true when all calls succeeded. Called by fatalStop.
    static bool closeAllFiles();

    // Bytes read (0 at the end); -1 on failure when reportErrors is false,
    // otherwise a failure stops the program (code 2).
    int read(void* buffer, size_t size);
    // One read without messages: bytes read or -1.
    int readRaw(void* buffer, size_t size);
    // One byte, 0 when nothing was read.
    uint8_t getByte();
    // Writes everything or, with reportErrors, asks Retry/Cancel and stops
    // the program with code 5 on Cancel. Size 0 does nothing.
    void write(const void* buffer, size_t size);

    // Always true on a closed object. A negative offset from the current
    // position or the end is made absolute first.
    bool seekRaw(int64_t offset, SeekOrigin origin);
    // seekRaw; a failure with reportErrors stops the program (code 2).
    void seek(int64_t offset, SeekOrigin origin);
    // Position; -1 on failure without reportErrors.
    int64_t tell();
    // Size, position unchanged.
    int64_t fileSize();
    // Gives the file this length and leaves the position at 0.
    void reserveSize(int64_t size);
    // End of file at the current position.
    bool truncateHere();

    // Null or year-0 times stay unchanged. Linux has no creation time.
    void setTimes(const LocalDateTime* modified, const LocalDateTime* created = nullptr,
                  const LocalDateTime* accessed = nullptr);
    // By the stored names; used after close.
    bool setAttributesByName(uint32_t attributes);
    // Character device, pipe (FIFO) or socket.
    bool isDevice();

    bool isOpen() const { return handle != INVALID_FILE_HANDLE; }

    intptr_t handle;
    bool createdHere;
    bool allowDelete;
    bool reportErrors;
    bool shareWrite;
    char name[1024];
    char16_t wideName[1024];
    uint32_t closeCount;

private:
    void storeNames(const char* name, const char16_t* wideName);
};

// Restores a file's position when it ends, unless the file was closed in
// between (its closeCount changed).
class SavedPosition {
public:
    explicit SavedPosition(DiskFile* file);
    ~SavedPosition();
    SavedPosition(const SavedPosition&) = delete;
    SavedPosition& operator=(const SavedPosition&) = delete;

private:
    DiskFile* file_;
    int64_t position_;
    uint32_t closeCount_;
};

// The process-wide table of open files (empty slots are null).
extern DiskFile* openFileTable[OPEN_FILE_SLOTS];

}  // namespace zel
