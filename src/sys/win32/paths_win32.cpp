// Folders, deletion, full paths and name comparison on Windows.
#include <windows.h>

#include <string.h>

#include "sys/file_time.h"
#include "sys/paths.h"
#include "sys/win32/win32_names.h"

namespace zel {

// Returns 0 on success, 2 when a folder on the path is missing, and 1 for any other failure, such
// as a name that already exists. The attributes are applied only to a folder this call made, and a
// failure to apply them is ignored.
int createFolder(const char* name, const char16_t* wideName, uint32_t attributes) {
    BOOL ok = useWideName(wideName) ? CreateDirectoryW(asWide(wideName), nullptr)
                                    : CreateDirectoryA(name ? name : "", nullptr);
    if (ok) {
        setAttributes(name, wideName, attributes);
        return 0;
    }
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

bool deleteFile(const char* name, const char16_t* wideName) {
    return (useWideName(wideName) ? DeleteFileW(asWide(wideName)) : DeleteFileA(name ? name : "")) != 0;
}

bool removeFolder(const char* name, const char16_t* wideName) {
    return (useWideName(wideName) ? RemoveDirectoryW(asWide(wideName)) : RemoveDirectoryA(name ? name : "")) != 0;
}

bool renameFile(const char* from, const char16_t* wideFrom, const char* to, const char16_t* wideTo) {
    // If either name has a usable wide form, both go through MoveFileW. The other name is
    // converted from the ANSI code page into a 1024-unit buffer, and a failed conversion returns
    // false without moving anything.
    if (useWideName(wideFrom) || useWideName(wideTo)) {
        wchar_t a[1024], b[1024];
        const wchar_t* wa = asWide(wideFrom);
        const wchar_t* wb = asWide(wideTo);
        if (!useWideName(wideFrom)) {
            if (!MultiByteToWideChar(CP_ACP, 0, from, -1, a, 1024)) return false;
            wa = a;
        }
        if (!useWideName(wideTo)) {
            if (!MultiByteToWideChar(CP_ACP, 0, to, -1, b, 1024)) return false;
            wb = b;
        }
        return MoveFileW(wa, wb) != 0;
    }
    return MoveFileA(from, to) != 0;
}

// When the call fails or the result does not fit, dest gets path itself, cut to SYS_PATH_CAPACITY
// - 1 bytes. memmove allows dest and path to overlap, and dest == path is left untouched.
void fullPathName(const char* path, char* dest) {
    char out[SYS_PATH_CAPACITY];
    DWORD n = GetFullPathNameA(path, sizeof(out), out, nullptr);
    if (n == 0 || n >= sizeof(out)) {
        if (dest != path) {
            size_t keep = strnlen(path, SYS_PATH_CAPACITY - 1);
            memmove(dest, path, keep);
            dest[keep] = 0;
        }
        return;
    }
    memcpy(dest, out, n + 1);
}

int compareNoCase(const char* a, const char* b) {
    // CompareStringA returns 1, 2 or 3 for less, equal or greater; subtracting 2 gives -1, 0 or 1,
    // the sign convention of strcmp.
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, -1, b, -1) - 2;
}

int compareNoCaseN(const char* a, const char* b, size_t n) {
    // strnlen caps each length at n, so only the first n bytes of each string are compared.
    int la = static_cast<int>(strnlen(a, n)), lb = static_cast<int>(strnlen(b, n));
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a, la, b, lb) - 2;
}

}  // namespace zel
