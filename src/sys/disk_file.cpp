/*
 * Wraps a platform file handle with its 8-bit and UTF-16 names, reporting failures by name while
 * reportErrors is set. Each successful open or create enters the object in openFileTable, so
 * closeAllFiles can close every registered file at a fatal stop and delete the ones it created;
 * close takes it out again. Reads, writes and seeks go to the platform calls of backend.h.
 * SavedPosition restores a position on scope exit unless the file was closed meanwhile.
 */
#include "sys/disk_file.h"

#include <string.h>

#include "sys/error_state.h"
#include "sys/backend.h"
#include "sys/charset.h"
#include "sys/paths.h"
#include "sys/process.h"
#include "sys/shell.h"
#include "sys/wide_string.h"

namespace zel {

// A pointer stays here from open or create until close, closeAllFiles or the destructor clears it.
DiskFile* openFileTable[OPEN_FILE_SLOTS];

namespace {
// Above zero while closeAllFiles runs; close then keeps a file in its slot when the system close
// fails, so closeAllFiles counts it as not closed.
int closeAllDepth = 0;
void registerFile(DiskFile* f) {
    for (DiskFile*& slot : openFileTable) {
        if (slot == nullptr) {
            slot = f;
            return;
        }
    }
    // All slots taken: the file works but a fatal stop does not close it.
}

void unregisterFile(DiskFile* f) {
    for (DiskFile*& slot : openFileTable) {
        if (slot == f) {
            slot = nullptr;
            return;
        }
    }
}
}  // namespace

DiskFile::DiskFile()
    : handle(INVALID_FILE_HANDLE),
      createdHere(false),
      allowDelete(true),
      reportErrors(true),
      shareWrite(false),
      closeCount(0) {
    name[0] = 0;
    wideName[0] = 0;
}

DiskFile::~DiskFile() {
    if (isOpen()) {
        if (createdHere)
            closeAndDelete();
        else
            close();
    }
    // A slot may still point here when a close or delete failed during
    // closeAllFiles; it must never outlive the object.
    for (DiskFile*& slot : openFileTable)
        if (slot == this) slot = nullptr;
}

// The wide name is kept as given; the 8-bit name is cut to fit, or made from the wide name when it
// is empty.
void DiskFile::storeNames(const char* n, const char16_t* w) {
    if (w && w[0])
        wideCopyBounded(wideName, w, sizeof(wideName) / sizeof(wideName[0]));
    else
        wideName[0] = 0;
    if (n && n[0]) {
        size_t len = strlen(n);
        if (len > sizeof(name) - 1) len = sizeof(name) - 1;
        memcpy(name, n, len);
        name[len] = 0;
    } else if (wideName[0]) {
        if (!wideToAnsi(wideName, name, sizeof(name))) name[sizeof(name) - 1] = 0;
    } else {
        name[0] = 0;
    }
}

bool DiskFile::open(const char* n, const char16_t* w, bool update, bool shareWriteNow) {
    char ansi[1024];
    // An empty 8-bit name is made from the wide one, so platformOpen and error messages get a
    // readable name.
    if ((n == nullptr || n[0] == 0) && w && w[0]) {
        if (!wideToAnsi(w, ansi, sizeof(ansi))) ansi[sizeof(ansi) - 1] = 0;
        n = ansi;
    }
    // shareWrite on the object applies to every open, the argument only to this one.
    intptr_t h = platformOpen(n, w, update, shareWriteNow || shareWrite);
    if (h == INVALID_FILE_HANDLE) return false;
    // The old handle is closed only once the new one opened, so a failed open leaves the object as
    // it was.
    if (isOpen()) close();  // reusing an open object: the old handle goes
    handle = h;
    storeNames(n, w);
    createdHere = false;
    registerFile(this);
    return true;
}

bool DiskFile::openChecked(const char* n, const char16_t* w) {
    if (open(n, w, false, false)) return true;
    char ansi[1024];
    if ((n == nullptr || n[0] == 0) && w && w[0]) {
        if (!wideToAnsi(w, ansi, sizeof(ansi))) ansi[sizeof(ansi) - 1] = 0;
        n = ansi;
    }
    reportOpenError(n ? n : "");
    return false;
}

bool DiskFile::create(const char* n, const char16_t* w) {
    char ansi[1024];
    if ((n == nullptr || n[0] == 0) && w && w[0]) {
        if (!wideToAnsi(w, ansi, sizeof(ansi))) ansi[sizeof(ansi) - 1] = 0;
        n = ansi;
    }
    // Unlike open, the old handle is closed and the names stored even when the create fails, so
    // createChecked can report the name.
    intptr_t h = platformCreate(n, w);
    if (isOpen()) close();
    handle = h;
    storeNames(n, w);
    // Marks the file as this object's own: the destructor and closeAllFiles delete it instead of
    // only closing it.
    createdHere = true;
    if (isOpen()) registerFile(this);
    return isOpen();
}

bool DiskFile::createChecked(const char* n, const char16_t* w) {
    if (create(n, w)) return true;
    recordErrorCode(CODE_CREATE_ERROR);
    reportCreateError(name);
    return false;
}

bool DiskFile::close() {
    bool ok = true;
    if (isOpen()) {
        ok = platformClose(handle);
        // Outside closeAllFiles the slot is freed even after a failed system close; the handle is
        // dropped either way.
        if (ok || closeAllDepth == 0) unregisterFile(this);
        handle = INVALID_FILE_HANDLE;
        if (!ok && reportErrors) reportCloseError(name);
    }
    // Counted even when nothing was open; SavedPosition compares this count to see whether a close
    // came in between.
    ++closeCount;
    return ok;
}

bool DiskFile::closeAndDelete() {
    // With allowDelete cleared the file is closed but kept, and false tells the caller nothing was
    // deleted.
    if (!allowDelete) {
        if (isOpen()) close();
        return false;
    }
    if (isOpen()) close();
    return deleteFile(name, wideName);
}

bool DiskFile::closeAllFiles() {
    ++closeAllDepth;
    bool all = true;
    for (DiskFile*& slot : openFileTable) {
        DiskFile* f = slot;
        if (f == nullptr) continue;
        // Reporting is switched off so closing at a fatal stop raises no further error reports.
        f->reportErrors = false;
        bool ok = f->createdHere ? f->closeAndDelete() : f->close();
        if (ok)
            slot = nullptr;
        else
            all = false;
    }
    --closeAllDepth;
    return all;
}

int DiskFile::readRaw(void* buffer, size_t size) {
    size_t got = 0;
    if (platformRead(handle, buffer, size, &got)) return static_cast<int>(got);
    // A device refusing a large read gets one more try with 20000 bytes, so the caller may receive
    // fewer bytes than asked.
    if (isDevice() && size > 20000) {
        if (platformRead(handle, buffer, 20000, &got)) return static_cast<int>(got);
    }
    return -1;
}

int DiskFile::read(void* buffer, size_t size) {
    int n = readRaw(buffer, size);
    if (n != -1) return n;
    if (!reportErrors) return -1;
    reportReadError(name);
}

uint8_t DiskFile::getByte() {
    uint8_t b = 0;
    // Gives 0 both for a zero byte and for end of file or a failed read.
    if (read(&b, 1) != 1) return 0;
    return b;
}

void DiskFile::write(const void* buffer, size_t size) {
    if (size == 0) return;
    while (true) {
        size_t written = 0;
        bool ok = platformWrite(handle, buffer, size, &written);
        // With reporting off a failed write returns at once; otherwise the user is asked to retry,
        // and the system error is saved around the prompt so a report shows the write's error, not
        // one left by the dialog.
        if (ok || !reportErrors) return;
        uint32_t err = lastSystemError();
        bool retry = shell().askRetryWrite(name);
        setLastSystemError(err);
        if (!retry) reportWriteError(name);
        // Rewrite the region a partial write already covered.
        if (written > 0 && written < size) seek(tell() - static_cast<int64_t>(written), SeekOrigin::START);
    }
}

bool DiskFile::seekRaw(int64_t offset, SeekOrigin origin) {
    if (!isOpen()) return true;
    // Relative negative offsets become absolute first: -10 from the end of a 100-byte file becomes
    // START 90.
    if (offset < 0 && origin != SeekOrigin::START) {
        offset += origin == SeekOrigin::CURRENT ? tell() : fileSize();
        origin = SeekOrigin::START;
    }
    int64_t pos;
    return platformSeek(handle, offset, static_cast<int>(origin), &pos);
}

void DiskFile::seek(int64_t offset, SeekOrigin origin) {
    if (!seekRaw(offset, origin) && reportErrors) reportSeekError(name);
}

int64_t DiskFile::tell() {
    int64_t pos;
    if (platformSeek(handle, 0, static_cast<int>(SeekOrigin::CURRENT), &pos)) return pos;
    if (reportErrors) reportSeekError(name);
    return -1;
}

int64_t DiskFile::fileSize() {
    // saved restores the position on return, so asking for the size does not move the file.
    SavedPosition saved(this);
    seek(0, SeekOrigin::END);
    return tell();
}

void DiskFile::reserveSize(int64_t size) {
    // Seeking to size and setting the end there grows the file in one step; the position then
    // returns to the start.
    if (seekRaw(size, SeekOrigin::START)) {
        platformSetEnd(handle);
        seek(0, SeekOrigin::START);
    }
}

bool DiskFile::truncateHere() { return platformSetEnd(handle); }

void DiskFile::setTimes(const LocalDateTime* modified, const LocalDateTime* created, const LocalDateTime* accessed) {
    if (!isOpen()) return;
    // A year of zero marks an unset time; with all three unset the system call is skipped.
    bool any = (modified && modified->year) || (created && created->year) || (accessed && accessed->year);
    if (any) platformSetTimes(handle, modified, created, accessed);
}

bool DiskFile::setAttributesByName(uint32_t attributes) { return setAttributes(name, wideName, attributes); }

bool DiskFile::isDevice() { return isOpen() && platformIsDevice(handle); }

SavedPosition::SavedPosition(DiskFile* file)
    : file_(file), position_(file->tell()), closeCount_(file->closeCount) {}

// After a close, and perhaps a reopen, the saved position belongs to an earlier handle, so nothing
// is sought.
SavedPosition::~SavedPosition() {
    if (file_->closeCount == closeCount_) file_->seek(position_, SeekOrigin::START);
}

}  // namespace zel
