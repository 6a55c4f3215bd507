// Directory searches on Linux: readdir over the folder of the mask, names
// matched with the Windows wildcard rules. There are no short names.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "sys/error_state.h"
#include "sys/charset.h"
#include "sys/dir_scan.h"
#include "sys/paths.h"
#include "sys/posix/native_name.h"
#include "sys/posix/posix_time.h"
#include "sys/posix/utf8_codec.h"
#include "sys/wide_string.h"

namespace zel {

namespace {
// Holds the state behind a search handle: findRaw allocates it, hands it out cast to intptr_t, and
// only closeSearch frees it. dirPart is the mask's folder part as written and is put in front of
// every found name. dirNative is the same folder in native form, used for readdir and lstat.
// pattern is the name part that entries are matched against.
struct Search {
    DIR* dir;  // null for the lookup of one name (nothing to continue)
    char dirNative[NATIVE_PATH_CAPACITY];
    // Runs up to nameStartWide with the separator kept; for example, the mask "dir\*.txt" gives
    // dirPart "dir\" and pattern "*.txt", so a found "a.txt" is reported as "dir\a.txt".
    char16_t dirPart[1024];
    char16_t pattern[1024];
};

// A link gets ATTR_REPARSE_POINT, plus directory or archive depending on what stat of its target
// says; a dangling link counts as archive. Read-only is set only when none of the owner, group or
// other write bits is present.
uint32_t attributesOf(const char* path, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        bool dir = stat(path, &target) == 0 && S_ISDIR(target.st_mode);
        return ATTR_REPARSE_POINT | (dir ? ATTR_DIRECTORY : ATTR_ARCHIVE);
    }
    uint32_t a = S_ISDIR(st.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    if ((st.st_mode & 0222) == 0) a |= ATTR_READONLY;
    return a;
}

// Fills data for the entry at path whose name is found; false when the
// entry vanished or its name cannot be represented.
bool fill(const Search& s, const char* path, const char16_t* found, FindData* data) {
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    size_t dirLen = wideLength(s.dirPart), nameLen = wideLength(found);
    // The joined wide name must fit 1024 units, terminator included.
    if (dirLen + nameLen >= 1024) return false;
    memset(data, 0, sizeof(*data));
    memcpy(data->wideName, s.dirPart, dirLen * sizeof(char16_t));
    memcpy(data->wideName + dirLen, found, (nameLen + 1) * sizeof(char16_t));
    if (!wideToAnsi(data->wideName, data->name, sizeof(data->name))) return false;
    // Only regular files report a size; folders, links and devices report 0.
    data->size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    data->attributes = attributesOf(path, st);
    data->rawModified = fileTimeFromTimespec(st.st_mtim);
    data->rawAccessed = fileTimeFromTimespec(st.st_atim);
    data->rawCreated = data->rawModified;
#ifdef STATX_BTIME
    // The C libraries without statx (the module's static one) keep the
    // modification time as creation time.
    struct statx sx;
    if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec b;
        b.tv_sec = static_cast<time_t>(sx.stx_btime.tv_sec);
        b.tv_nsec = static_cast<long>(sx.stx_btime.tv_nsec);
        data->rawCreated = fileTimeFromTimespec(b);
    }
#endif
    data->modified = fromFileTime(data->rawModified);
    data->created = fromFileTime(data->rawCreated);
    data->accessed = fromFileTime(data->rawAccessed);
    data->dosTime = toDosTime(data->modified);
    // A plain-ASCII name keeps only its 8-bit form, which holds the same text, so the wide-name
    // rule falls back to it.
    if (isPlainAsciiWide(data->wideName)) data->wideName[0] = 0;
    return true;
}

// Builds dirNative, then "/", then the entry; for example, "." and "a.txt" give "./a.txt". Returns
// false when the result plus its terminator would exceed NATIVE_PATH_CAPACITY.
bool joinPath(const Search& s, const char* entry, char* out) {
    size_t a = strlen(s.dirNative), b = strlen(entry);
    if (a + 1 + b >= NATIVE_PATH_CAPACITY) return false;
    memcpy(out, s.dirNative, a);
    out[a] = '/';
    memcpy(out + a + 1, entry, b + 1);
    return true;
}

// The next entry of an open folder that matches; false at the end.
bool nextEntry(Search* s, FindData* data) {
    // Skips, without ending the search, any entry that holds "\", is not valid UTF-8, does not
    // match, makes too long a path, or vanished before lstat. The "." and ".." entries are left to
    // the pattern.
    while (struct dirent* e = readdir(s->dir)) {
        if (strchr(e->d_name, '\\')) continue;  // cannot be represented
        char16_t found[1024];
        if (!utf8ToUtf16(e->d_name, found, 1024)) continue;
        if (!wildcardMatch(found, s->pattern)) continue;
        char path[NATIVE_PATH_CAPACITY];
        if (!joinPath(*s, e->d_name, path)) continue;
        if (fill(*s, path, found, data)) return true;
    }
    return false;
}
}  // namespace

// INVALID_SEARCH starts a new search; any other value continues one. When a search runs out, the
// handle is not freed here, so the caller still passes it to closeSearch.
intptr_t findRaw(intptr_t search, const char* mask, const char16_t* wideMask, FindData* data) {
    if (search != INVALID_SEARCH) {
        Search* s = reinterpret_cast<Search*>(search);
        if (s->dir == nullptr || !nextEntry(s, data)) return INVALID_SEARCH;
        return search;
    }
    Search* s = static_cast<Search*>(checkedAlloc(sizeof(Search)));
    // Cleared before anything can fail, so closeSearch on the failure path closes nothing.
    s->dir = nullptr;
    char16_t full[1024];
    // A non-empty wide mask is used as it is; otherwise the 8-bit mask is converted.
    bool ok = wideMask && wideMask[0] ? wideCopyBounded(full, wideMask, 1024) : ansiToWide(mask, full, 1024);
    const char16_t* namePart = ok ? nameStartWide(full) : full;
    // A mask that ends in a separator has no name to look for and fails.
    if (ok && namePart[0] == 0) ok = false;
    if (ok) {
        size_t dirLen = static_cast<size_t>(namePart - full);
        memcpy(s->dirPart, full, dirLen * sizeof(char16_t));
        s->dirPart[dirLen] = 0;
        wideCopy(s->pattern, namePart);
        // With no folder part, the current directory is read as ".", while dirPart stays empty so
        // names come back bare.
        if (dirLen == 0)
            strcpy(s->dirNative, ".");
        else
            ok = toNativePath(nullptr, s->dirPart, s->dirNative, sizeof(s->dirNative));
    }
    if (ok) {
        // Without "*" or "?", the name is looked up with lstat directly and no directory is
        // opened. s->dir stays null, so the next call returns INVALID_SEARCH at once.
        if (wideFindAny(s->pattern, u"*?") == nullptr) {
            // One name: looked up directly.
            char entry[NATIVE_PATH_CAPACITY], path[NATIVE_PATH_CAPACITY];
            ok = utf16ToUtf8(s->pattern, entry, sizeof(entry)) && strchr(entry, '\\') == nullptr &&
                 joinPath(*s, entry, path) && fill(*s, path, s->pattern, data);
        } else {
            // The first match is filled in now; a folder with no match fails the whole call.
            s->dir = opendir(s->dirNative);
            ok = s->dir != nullptr && nextEntry(s, data);
        }
    }
    if (!ok) {
        closeSearch(reinterpret_cast<intptr_t>(s));
        return INVALID_SEARCH;
    }
    return reinterpret_cast<intptr_t>(s);
}

// Ignores INVALID_SEARCH; closes the directory only when one was opened.
void closeSearch(intptr_t search) {
    if (search == INVALID_SEARCH) return;
    Search* s = reinterpret_cast<Search*>(search);
    if (s->dir) closedir(s->dir);
    free(s);
}

}  // namespace zel
