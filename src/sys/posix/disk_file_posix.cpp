// File calls on Linux. There are no sharing modes; the sequential hint is
// posix_fadvise.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/backend.h"
#include "sys/posix/native_name.h"
#include "sys/posix/posix_time.h"

namespace zel {

// Opens an existing file read-only, or read-write when update is set, and returns the descriptor
// as the handle or -1. Opens interrupted by a signal are retried. The last parameter is unused.
intptr_t platformOpen(const char* name, const char16_t* wideName, bool update, bool) {
    char path[NATIVE_PATH_CAPACITY];
    if (!toNativePath(name, wideName, path, sizeof(path))) return -1;
    int fd;
    do {
        fd = ::open(path, (update ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat st;
    // A failed fstat is rejected too, with errno set to EISDIR like a folder.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // A folder is not a file (the Windows call refuses it as well).
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    // The read-ahead hint is given to regular files only.
    if (S_ISREG(st.st_mode)) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Creates the file or truncates an existing one, with mode 0666 narrowed by the process umask.
// O_NOFOLLOW makes the open fail with ELOOP when the last component is a link.
intptr_t platformCreate(const char* name, const char16_t* wideName) {
    char path[NATIVE_PATH_CAPACITY];
    if (!toNativePath(name, wideName, path, sizeof(path))) return -1;
    const int flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path, flags, 0666);
    if (fd < 0 && errno == ELOOP) {
        // A symbolic link in the way is replaced, never written through:
        // its target may lie outside the destination.
        struct stat st;
        // Only a link as the last component is handled. It is unlinked and the open is tried once
        // more; a second failure returns -1.
        if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && unlink(path) == 0) fd = ::open(path, flags, 0666);
    }
    return fd < 0 ? -1 : fd;
}

bool platformRead(intptr_t handle, void* buffer, size_t size, size_t* got) {
    ssize_t n;
    do {
        n = ::read(static_cast<int>(handle), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    *got = static_cast<size_t>(n);
    return true;
}

// Keeps writing after partial writes until size bytes are done. A write of 0 bytes is reported as
// ENOSPC, and *written holds the bytes done even when the call fails.
bool platformWrite(intptr_t handle, const void* buffer, size_t size, size_t* written) {
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(static_cast<int>(handle), p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            *written = done;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    *written = done;
    return true;
}

bool platformSeek(intptr_t handle, int64_t offset, int origin, int64_t* position) {
    // origin 0, 1 and 2 stand for from the start, from the current position and from the end.
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t r = lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence[origin]);
    if (r < 0) return false;
    *position = static_cast<int64_t>(r);
    return true;
}

// Cuts or extends the file to the current position.
bool platformSetEnd(intptr_t handle) {
    int fd = static_cast<int>(handle);
    off_t pos = lseek(fd, 0, SEEK_CUR);
    return pos >= 0 && ftruncate(fd, pos) == 0;
}

// The creation time is ignored, since futimens cannot set one. A null time or year 0 leaves that
// time unchanged.
bool platformSetTimes(intptr_t handle, const LocalDateTime* modified, const LocalDateTime*,
                      const LocalDateTime* accessed) {
    struct timespec ts[2];
    toTimespecPair(modified, accessed, ts);
    return futimens(static_cast<int>(handle), ts) == 0;
}

// Character devices, pipes and sockets count as devices; regular files and folders do not.
bool platformIsDevice(intptr_t handle) {
    struct stat st;
    if (fstat(static_cast<int>(handle), &st) != 0) return false;
    return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// Linux releases the descriptor even when close reports EINTR.
bool platformClose(intptr_t handle) { return ::close(static_cast<int>(handle)) == 0 || errno == EINTR; }

}  // namespace zel
