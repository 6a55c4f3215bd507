// Times and attributes on Linux: local time through the C library,
// nanosecond time calls, permission bits for the read-only attribute.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "sys/backend.h"
#include "sys/file_time.h"
#include "sys/posix/native_name.h"
#include "sys/posix/posix_time.h"

namespace zel {

namespace {
constexpr int64_t UNIX_EPOCH_SECONDS = 11644473600LL;  // 1601-01-01 to 1970-01-01
constexpr int64_t TICKS = 10000000;

// umask can only be read by setting it, so it is set to 022 and the old value is restored. This is
// done once, on the first call, so later changes to the umask are not seen.
mode_t processUmask() {
    static mode_t mask = [] {
        mode_t m = umask(022);
        umask(m);
        return m;
    }();
    return mask;
}
}  // namespace

LocalDateTime fromFileTime(FileTime fileTime) {
    LocalDateTime t{};
    // FileTime counts 100 ns ticks; shifting by UNIX_EPOCH_SECONDS gives Unix seconds, so
    // 116444736000000000 ticks become second 0. When localtime_r fails, the record stays all zero.
    time_t sec = static_cast<time_t>(static_cast<int64_t>(fileTime / TICKS) - UNIX_EPOCH_SECONDS);
    struct tm tm {};
    if (localtime_r(&sec, &tm) == nullptr) return t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    t.weekday = tm.tm_wday;
    t.dayOfYear = dayOfYearOf(t.year, t.month, t.day);
    // Keeps the sub-second ticks, so toFileTime gives the same value back.
    t.remainder = static_cast<int32_t>(fileTime % TICKS);
    return t;
}

FileTime toFileTime(const LocalDateTime& time) {
    // mktime normalises out-of-range fields (month 0 is December of the
    // year before): a defined, consistent result for any record.
    struct tm tm {};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    // Lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    time_t sec = mktime(&tm);
    int64_t s = static_cast<int64_t>(sec) + UNIX_EPOCH_SECONDS;
    // A time before 1601 comes out as 0.
    if (s < 0) return 0;
    return static_cast<FileTime>(s) * TICKS + static_cast<uint32_t>(time.remainder);
}

// Gives the same mapping as the directory search's attributesOf. A name that cannot be converted
// or found gives ATTR_INVALID.
uint32_t getAttributes(const char* name, const char16_t* wideName) {
    char path[NATIVE_PATH_CAPACITY];
    if (!toNativePath(name, wideName, path, sizeof(path))) return ATTR_INVALID;
    struct stat st;
    if (lstat(path, &st) != 0) return ATTR_INVALID;
    uint32_t attr;
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        attr = ATTR_REPARSE_POINT;
        attr |= stat(path, &target) == 0 && S_ISDIR(target.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    } else {
        attr = S_ISDIR(st.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
        if ((st.st_mode & 0222) == 0) attr |= ATTR_READONLY;
    }
    return attr;
}

bool setAttributes(const char* name, const char16_t* wideName, uint32_t attributes) {
    char path[NATIVE_PATH_CAPACITY];
    if (!toNativePath(name, wideName, path, sizeof(path))) return false;
    struct stat st;
    // A link is never followed: its target may lie outside the destination.
    if (lstat(path, &st) != 0 || S_ISLNK(st.st_mode)) return false;
    // The special bits are kept. Read-only clears every write bit, while clearing it adds only the
    // owner's write bit.
    mode_t mode = st.st_mode & 07777;
    if (attributes & ATTR_READONLY)
        mode &= ~static_cast<mode_t>(0222);
    else
        mode |= S_IWUSR;
    return chmod(path, mode) == 0;
}

bool setUnixPermissions(const char* name, const char16_t* wideName, uint32_t mode) {
    char path[NATIVE_PATH_CAPACITY];
    if (!toNativePath(name, wideName, path, sizeof(path))) return false;
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISLNK(st.st_mode)) return false;
    // The requested bits are narrowed by the umask; for example, 0777 with umask 022 gives 0755.
    // The setuid, setgid and sticky bits are always dropped.
    return chmod(path, static_cast<mode_t>(mode & 0777) & ~processUmask()) == 0;
}

namespace {
struct timespec toTimespec(const LocalDateTime* t) {
    struct timespec ts {};
    if (t == nullptr || t->year == 0) {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    FileTime ft = toFileTime(*t);
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(ft / TICKS) - UNIX_EPOCH_SECONDS);
    // Each tick is 100 ns.
    ts.tv_nsec = static_cast<long>(ft % TICKS) * 100;
    return ts;
}
}  // namespace

FileTime fileTimeFromTimespec(const struct timespec& ts) {
    int64_t s = static_cast<int64_t>(ts.tv_sec) + UNIX_EPOCH_SECONDS;
    if (s < 0) return 0;
    // Nanoseconds are cut down to whole 100 ns ticks; a time before 1601 gives 0.
    return static_cast<FileTime>(s) * TICKS + static_cast<FileTime>(ts.tv_nsec / 100);
}

void toTimespecPair(const LocalDateTime* modified, const LocalDateTime* accessed, struct timespec out[2]) {
    // Access time comes first and modification time second, as utimensat and futimens expect.
    out[0] = toTimespec(accessed);
    out[1] = toTimespec(modified);
}

void setTimesByName(const char* name, const LocalDateTime* modified, const LocalDateTime*,
                    const LocalDateTime* accessed) {
    // The owner may set times whatever the permission bits say, so the
    // read-only bit needs no clearing here. Links are not followed.
    char path[NATIVE_PATH_CAPACITY];
    if (!toNativePath(name, nullptr, path, sizeof(path))) return;
    struct timespec ts[2];
    toTimespecPair(modified, accessed, ts);
    // When both times are left out, no call is made; otherwise a failure goes unreported.
    if (ts[0].tv_nsec == UTIME_OMIT && ts[1].tv_nsec == UTIME_OMIT) return;
    utimensat(AT_FDCWD, path, ts, AT_SYMLINK_NOFOLLOW);
}

}  // namespace zel
