// Folders, deletion, full paths and name comparison on Linux.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/file_time.h"
#include "sys/paths.h"
#include "sys/posix/native_name.h"
#include "sys/posix/utf8_codec.h"

namespace zel {

int createFolder(const char* name, const char16_t* wideName, uint32_t attributes) {
    char path[NATIVE_PATH_CAPACITY];
    // A name that cannot be converted or does not fit returns 2, the same as a missing parent; any
    // other mkdir failure, an existing name included, returns 1.
    if (!toNativePath(name, wideName, path, sizeof(path))) return 2;
    if (mkdir(path, 0777) != 0) return errno == ENOENT || errno == ENOTDIR ? 2 : 1;
    // Attributes are set through the original names after creation, and their outcome does not
    // change the result.
    setAttributes(name, wideName, attributes);
    return 0;
}

bool deleteFile(const char* name, const char16_t* wideName) {
    char path[NATIVE_PATH_CAPACITY];
    if (!toNativePath(name, wideName, path, sizeof(path))) return false;
    struct stat st;
    // Like the Windows call: files (and links) only, never a folder.
    if (lstat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return unlink(path) == 0;
}

bool removeFolder(const char* name, const char16_t* wideName) {
    char path[NATIVE_PATH_CAPACITY];
    if (!toNativePath(name, wideName, path, sizeof(path))) return false;
    return rmdir(path) == 0;
}

bool renameFile(const char* from, const char16_t* wideFrom, const char* to, const char16_t* wideTo) {
    char a[NATIVE_PATH_CAPACITY], b[NATIVE_PATH_CAPACITY];
    if (!toNativePath(from, wideFrom, a, sizeof(a)) || !toNativePath(to, wideTo, b, sizeof(b))) return false;
    struct stat st;
    if (lstat(b, &st) == 0) return false;  // the Windows call refuses an existing target
    return rename(a, b) == 0;
}

void fullPathName(const char* path, char* dest) {
    // Lexical expansion, as the Windows call does: the current folder for a
    // relative path, then "." and ".." components resolved by text.
    char joined[2 * NATIVE_PATH_CAPACITY];
    size_t len = strlen(path);
    // SYS_PATH_CAPACITY bounds both input and output; on any failure or overflow dest receives the
    // input unchanged, cut to fit.
    bool ok = len > 0 && len < SYS_PATH_CAPACITY;
    if (ok && !isPathSeparator(path[0])) {
        char cwd[NATIVE_PATH_CAPACITY];
        ok = getcwd(cwd, sizeof(cwd)) != nullptr;
        // snprintf returns the length it needed, so a value at or above the buffer size means the
        // join was cut.
        if (ok) ok = snprintf(joined, sizeof(joined), "%s/%s", cwd, path) < static_cast<int>(sizeof(joined));
    } else if (ok) {
        memcpy(joined, path, len + 1);
    }
    char out[SYS_PATH_CAPACITY];
    size_t n = 0;
    if (ok) {
        // len > 0 makes joined non-empty here; a trailing separator is remembered and restored at
        // the end.
        bool trailing = isPathSeparator(joined[strlen(joined) - 1]);
        const char* p = joined;
        while (*p && ok) {
            while (isPathSeparator(*p)) ++p;
            const char* e = p;
            while (*e && !isPathSeparator(*e)) ++e;
            size_t c = static_cast<size_t>(e - p);
            if (c == 0 || (c == 1 && p[0] == '.')) {
            } else if (c == 2 && p[0] == '.' && p[1] == '.') {
                while (n > 0 && out[n - 1] != '\\') --n;
                if (n > 0) --n;
            } else if (n + 1 + c < sizeof(out)) {
                out[n++] = '\\';
                memcpy(out + n, p, c);
                n += c;
            } else {
                ok = false;
            }
            p = e;
        }
        // An empty result becomes the root "\".
        if (ok && (n == 0 || trailing)) {
            if (n + 1 < sizeof(out))
                out[n++] = '\\';
            else
                ok = false;
        }
    }
    if (!ok) {
        if (dest != path) {
            // memmove allows dest and path to overlap.
            size_t keep = strnlen(path, SYS_PATH_CAPACITY - 1);
            memmove(dest, path, keep);
            dest[keep] = 0;
        }
        return;
    }
    out[n] = 0;
    memcpy(dest, out, n + 1);
}

namespace {
// Case-folded UTF-16 comparison of two UTF-8 texts, each ending at its
// terminator or at end.
int compareFolded(const char* a, const char* aEnd, const char* b, const char* bEnd) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    const unsigned char* pe = reinterpret_cast<const unsigned char*>(aEnd);
    const unsigned char* qe = reinterpret_cast<const unsigned char*>(bEnd);
    while (true) {
        // A side ends at its end pointer or at a zero byte; when one ends first it sorts lower, so
        // "ab" comes before "abc".
        bool pDone = p >= pe || *p == 0, qDone = q >= qe || *q == 0;
        if (pDone || qDone) return pDone && qDone ? 0 : pDone ? -1 : 1;
        int lp, lq;
        uint32_t cp = decodeUtf8(p, &lp), cq = decodeUtf8(q, &lq);
        // A sequence running past the end is taken up to the end and compared as U+FFFD.
        if (p + lp > pe) lp = static_cast<int>(pe - p), cp = 0xFFFD;
        if (q + lq > qe) lq = static_cast<int>(qe - q), cq = 0xFFFD;
        // Only code points up to 0xFFFF are folded; larger ones compare by raw value.
        if (cp <= 0xFFFF) cp = foldCase(static_cast<char16_t>(cp));
        if (cq <= 0xFFFF) cq = foldCase(static_cast<char16_t>(cq));
        if (cp != cq) return cp < cq ? -1 : 1;
        p += lp;
        q += lq;
    }
}
}  // namespace

int compareNoCase(const char* a, const char* b) {
    return compareFolded(a, a + strlen(a), b, b + strlen(b));
}

int compareNoCaseN(const char* a, const char* b, size_t n) {
    // Only the first n bytes of each side count, and a sequence cut at n compares as U+FFFD.
    return compareFolded(a, a + strnlen(a, n), b, b + strnlen(b, n));
}

}  // namespace zel
