/*
 * Path helpers for 8-bit multibyte names, which are walked with nextChar so that trail bytes are
 * not taken for separators, and for UTF-16 names. They find the name and extension part, split off
 * the directory or root, normalise slashes, and read ";n" version suffixes. They also reduce
 * stored names to a relative path with no drive, share or "..", check or repair names, and create
 * the folders along a path.
 */
#include "sys/paths.h"

#include <stdio.h>
#include <string.h>

#include "sys/charset.h"
#include "sys/file_time.h"
#include "sys/wide_string.h"

namespace zel {

// Returns the part after the last separator. Failing that, it returns the part after an "X:"
// prefix, else the whole path. "C:\dir\f.txt" gives "f.txt" and "C:f" gives "f".
const char* nameStart(const char* path) {
    const char* after = nullptr;
    for (const char* p = path; *p; p = nextChar(p))
        if (isPathSeparator(*p) && !isLeadByte(static_cast<unsigned char>(*p))) after = p + 1;
    if (after) return after;
    if (path[0] && !isLeadByte(static_cast<unsigned char>(path[0])) && path[1] == ':') return path + 2;
    return path;
}

const char16_t* nameStartWide(const char16_t* path) {
    size_t n = wideLength(path);
    // Scans backwards for the last separator. UTF-16 has no lead bytes to skip.
    for (size_t i = n; i > 0; --i)
        if (isPathSeparator(path[i - 1])) return path + i;
    if (path[0] && path[1] == u':') return path + 2;
    return path;
}

const char* lastCharOf(const char* path) {
    const char* last = path;
    // Returns the start of the last whole character, or path itself when it is empty.
    for (const char* p = path; *p; p = nextChar(p)) last = p;
    return last;
}

// Only the name part is searched, so "dir.x\file" has no extension. hasExtension treats a null
// result as no extension.
const char* getExtension(const char* path) { return findLastCharMb(nameStart(path), '.'); }

bool hasExtension(const char* path, const char* ext) {
    const char* dot = getExtension(path);
    return dot && compareNoCase(dot + 1, ext) == 0;
}

bool hasWildcards(const char* name, const char16_t* wideName) {
    // A non-empty wide name decides alone, and the 8-bit name is then not looked at.
    if (wideName && wideName[0]) return wideFindAny(wideName, u"*?") != nullptr;
    return name && (findCharMb(name, '*') || findCharMb(name, '?'));
}

void copyDirectoryPart(const char* path, char* dest) {
    // Keeps everything up to and including the last separator. memmove allows dest to be path
    // itself.
    size_t n = static_cast<size_t>(nameStart(path) - path);
    memmove(dest, path, n);
    dest[n] = 0;
}

void removeNamePart(char* path) {
    // Examples: "dir\sub\file" gives "dir\sub", and "C:\file" gives "C:\".
    char* name = nameStart(path);
    char* cut = name;
    if (name > path && isPathSeparator(name[-1])) {
        // The separator before the name goes, except a root separator: the
        // one of a drive path ('C:\file' -> 'C:\') and, so that a Linux path
        // like '\tmp' keeps its root, a leading one ('\file' -> '\').
        bool driveRoot = name - 1 == path + 2 && path[1] == ':';
        bool leadingRoot = name - 1 == path;
        if (!driveRoot && !leadingRoot) cut = name - 1;
    }
    *cut = 0;
}

bool isDriveLetterPath(const char* path) {
    if (path[0] == 0) return false;
    unsigned char c = toUpperOemChar(static_cast<unsigned char>(path[0]));
    return c >= 'A' && c <= 'Z' && path[1] == ':';
}

void getPathRoot(const char* path, char* dest) {
    dest[0] = 0;
    if (isDriveLetterPath(path)) {
        dest[0] = path[0];
        dest[1] = ':';
        dest[2] = '\\';
        dest[3] = 0;
        return;
    }
    // UNC form: "\\srv\share\rest" gives "\\srv\share\". With no separator after the share, the
    // whole path is copied, clipped to SYS_PATH_CAPACITY-1 bytes. With no separator after the
    // server, the result stays empty.
    if (path[0] == '\\' && path[1] == '\\') {
        const char* server = findCharMb(path + 2, '\\');
        if (server == nullptr) return;
        const char* share = findCharMb(server + 1, '\\');
        size_t n = share ? static_cast<size_t>(share + 1 - path) : strlen(path);
        if (n > SYS_PATH_CAPACITY - 1) n = SYS_PATH_CAPACITY - 1;
        memcpy(dest, path, n);
        dest[n] = 0;
    }
}

char* convertSlashes(char* path, char* dest, size_t destSize) {
    char* target = path;
    if (dest) {
        size_t n = strlen(path);
        // A path that does not fit leaves dest empty and unconverted. The same dest is returned
        // either way.
        if (n >= destSize) {
            if (destSize) dest[0] = 0;
            return dest;
        }
        memmove(dest, path, n + 1);
        target = dest;
    }
    for (char* p = target; *p; p = nextChar(p))
        if (*p == '/' && !isLeadByte('/')) *p = '\\';
    return target;
}

long parseVersionSuffix(char* name, char16_t* wideName, bool strip) {
    unsigned long number = 0;
    if (name) {
        char* semi = findLastCharMb(name, ';');
        if (semi) {
            // Digits after the last ';' in the 8-bit name are read up to the first non-digit, so
            // "FILE.TXT;12" gives 12. With strip the name then ends at the ';'.
            for (const char* d = semi + 1; *d >= '0' && *d <= '9'; ++d) number = number * 10 + (*d - '0');
            if (strip) *semi = 0;
        }
    }
    if (wideName && wideName[0]) {
        char16_t* semi = wideFindLastChar(wideName, u';');
        if (semi) {
            long w = wideToNumber(semi + 1);
            if (strip) *semi = 0;
            // The wide name's number is used only when the 8-bit name gave 0.
            if (number == 0) number = static_cast<unsigned long>(w);
        }
    }
    return static_cast<long>(number);
}

namespace {
template <typename C>
bool isSep(C c) {
    return c == '\\' || c == '/';
}

template <typename C>
const C* findUnit(const C* s, C c) {
    for (; *s; ++s)
        if (*s == c) return s;
    return nullptr;
}

// The rule works byte by byte (unit by unit), on both widths alike.
template <typename C>
const C* safeRelative(const C* name) {
    // First jumps past the last separator-".."-separator run, so "a\..\b\c" starts at "b\c". Then
    // each round strips an "X:" prefix, a "\\server\share\" head, and leading separators together
    // with dot runs that end at a separator, until a round removes nothing. "./x" becomes "x", but
    // ".hidden" stays.
    const C* start = name;
    for (const C* p = name; *p; ++p)
        if (isSep(p[0]) && p[1] == '.' && p[2] == '.' && isSep(p[3])) start = p + 4;
    while (*start) {
        const C* s = start;
        if (s[0] && s[1] == ':') s += 2;
        if (s[0] == '\\' && s[1] == '\\') {
            const C* server = findUnit(s + 2, static_cast<C>('\\'));
            if (server) {
                const C* share = findUnit(server + 1, static_cast<C>('\\'));
                if (share) s = share + 1;
            }
        }
        for (const C* t = s;;) {
            if (isSep(*t))
                s = ++t;
            else if (*t == '.')
                ++t;
            else
                break;
        }
        if (s == start) break;
        start = s;
    }
    // A bare ".." left at the end becomes the empty name.
    if (start[0] == '.' && start[1] == '.' && start[2] == 0) start += 2;
    return start;
}

template <typename C>
void copyBounded(C* dest, const C* src) {
    size_t i = 0;
    for (; i < SYS_PATH_CAPACITY - 1 && src[i]; ++i) dest[i] = src[i];
    dest[i] = 0;
}
}  // namespace

const char* safeRelativePath(const char* name, char* dest) {
    const char* r = safeRelative(name);
    if (dest) {
        // In place, r points into dest, so memmove is needed. The result is cut to
        // SYS_PATH_CAPACITY-1 bytes.
        if (dest == name) {
            memmove(dest, r, strnlen(r, SYS_PATH_CAPACITY - 1));
            dest[strnlen(r, SYS_PATH_CAPACITY - 1)] = 0;
        } else {
            copyBounded(dest, r);
        }
    }
    return r;
}

const char16_t* safeRelativePathWide(const char16_t* name, char16_t* dest) {
    const char16_t* r = safeRelative(name);
    if (dest) {
        size_t n = 0;
        while (n < SYS_PATH_CAPACITY - 1 && r[n]) ++n;
        // memmove also covers dest overlapping name.
        memmove(dest, r, n * sizeof(char16_t));
        dest[n] = 0;
    }
    return r;
}

bool isValidName(const char* name) {
    if (name[0] == 0) return false;
    // A ':' is allowed only as the second character, as in a drive letter. Control characters are
    // tested per character, and the reserved characters per byte.
    if (name[1] && strchr(name + 2, ':')) return false;
    for (const char* p = name; *p; p = nextChar(p))
        if (static_cast<unsigned char>(*p) < 32) return false;
    for (const char* p = name; *p; ++p)
        if (strchr("?*<>|\"", *p)) return false;
    return true;
}

void makeValidName(char* name, bool strict) {
    for (char* p = name; *p; p = nextChar(p)) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (isLeadByte(c)) continue;
        // Strict mode replaces control characters and ?*<>|" with '_'; otherwise only '?' and '*'
        // are replaced. A ':' from the third byte on is always replaced, and multibyte characters
        // are skipped whole.
        bool bad = strict ? (c < 32 || strchr("?*<>|\"", c) != nullptr) : (c == '?' || c == '*');
        if (c == ':' && p - name >= 2) bad = true;
        if (bad) *p = '_';
    }
}

void createPathFolders(const char* path, const char16_t* widePath, bool skipLast) {
    char prefix[SYS_PATH_CAPACITY];
    // Creates one folder for each prefix that ends before a backslash, from the wide path when it
    // is non-empty. With skipLast the final component, taken to be a file, is not created. A
    // trailing separator also leaves nothing more to create.
    if (widePath && widePath[0]) {
        char16_t widePrefix[SYS_PATH_CAPACITY];
        const char* base = path ? path : "";
        for (size_t i = 0; i < SYS_PATH_CAPACITY && widePath[i]; ++i) {
            if (widePath[i] == u'\\') {
                memcpy(widePrefix, widePath, i * sizeof(char16_t));
                widePrefix[i] = 0;
                // The 8-bit prefix has as many characters, or comes from the
                // wide one when the 8-bit path ran out first.
                const char* q = base;
                size_t chars = 0;
                while (chars < i && *q) q = nextChar(q), ++chars;
                if (chars == i) {
                    size_t n = static_cast<size_t>(q - base);
                    memcpy(prefix, base, n);
                    prefix[n] = 0;
                } else if (!wideToAnsi(widePrefix, prefix, sizeof(prefix))) {
                    prefix[0] = 0;
                }
                createFolder(prefix, widePrefix, 0);
            }
        }
        if (!skipLast) {
            size_t n = wideLength(widePath);
            if (n && !isPathSeparator(widePath[n - 1])) createFolder(path, widePath, 0);
        }
        return;
    }
    if (path == nullptr) return;
    size_t chars = 0;
    for (const char* p = path; *p && chars < SYS_PATH_CAPACITY; p = nextChar(p), ++chars) {
        if (*p == '\\' && !isLeadByte('\\')) {
            size_t n = static_cast<size_t>(p - path);
            memcpy(prefix, path, n);
            prefix[n] = 0;
            createFolder(prefix, nullptr, 0);
        }
    }
    if (!skipLast && path[0] && !isPathSeparator(*lastCharOf(path))) createFolder(path, nullptr, 0);
}

bool pathExists(const char* name, const char16_t* wideName) {
    // All-ones is ATTR_INVALID, the "does not exist" value.
    return getAttributes(name, wideName) != 0xFFFFFFFFu;
}

// Both return 0 for equal and -1 otherwise, never a sign of ordering.
int sameText(const char* a, const char* b) { return strcmp(a, b) == 0 ? 0 : -1; }
int sameBytes(const void* a, const void* b, size_t n) { return memcmp(a, b, n) == 0 ? 0 : -1; }

}  // namespace zel
