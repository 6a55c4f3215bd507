// Directory searches with the system's find-first / find-next calls.
#include <windows.h>

#include <string.h>

#include "sys/charset.h"
#include "sys/dir_scan.h"
#include "sys/paths.h"
#include "sys/wide_string.h"
#include "sys/win32/win32_names.h"

namespace zel {

namespace {
// Joins the two 32-bit halves of a FILETIME into one value.
uint64_t fromFT(const FILETIME& ft) { return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; }

template <typename Find>
void fillCommon(const Find& f, FindData* data) {
    data->size = static_cast<uint64_t>(f.nFileSizeHigh) << 32 | f.nFileSizeLow;
    data->attributes = f.dwFileAttributes;
    data->rawCreated = fromFT(f.ftCreationTime);
    data->rawAccessed = fromFT(f.ftLastAccessTime);
    data->rawModified = fromFT(f.ftLastWriteTime);
    data->modified = fromFileTime(data->rawModified);
    data->created = fromFileTime(data->rawCreated);
    data->accessed = fromFileTime(data->rawAccessed);
    // dosTime comes from the converted modification time, so it follows whatever fromFileTime
    // gives.
    data->dosTime = toDosTime(data->modified);
}
}  // namespace

intptr_t findRaw(intptr_t search, const char* mask, const char16_t* wideMask, FindData* data) {
    // INVALID_SEARCH starts a new search from the mask; any other value is a handle returned by an
    // earlier call, and that search continues.
    HANDLE h = search == INVALID_SEARCH ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(search);
    if (wideNamesAvailable()) {
        char16_t pattern[1024];
        // A non-empty wideMask wins over mask; otherwise mask, or an empty string, is converted,
        // and a failed conversion ends the call with INVALID_SEARCH.
        if (wideMask && wideMask[0])
            wideCopyBounded(pattern, wideMask, 1024);
        else if (!ansiToWide(mask ? mask : "", pattern, 1024))
            return INVALID_SEARCH;
        WIN32_FIND_DATAW f;
        if (h == INVALID_HANDLE_VALUE) {
            h = FindFirstFileW(asWide(pattern), &f);
            if (h == INVALID_HANDLE_VALUE) return INVALID_SEARCH;
        } else if (!FindNextFileW(h, &f)) {
            return INVALID_SEARCH;
        }
        memset(data, 0, sizeof(*data));
        // The folder part of the pattern is put before the found name, so wideName holds a path
        // rather than a bare name.
        size_t dir = static_cast<size_t>(nameStartWide(pattern) - pattern);
        memcpy(data->wideName, pattern, dir * sizeof(char16_t));
        wideCopyBounded(data->wideName + dir, reinterpret_cast<const char16_t*>(f.cFileName), 1024 - dir);
        // When the name does not fit, its last byte is still made a terminator.
        if (!wideToAnsi(data->wideName, data->name, sizeof(data->name))) data->name[sizeof(data->name) - 1] = 0;
        if (!wideToAnsi(reinterpret_cast<const char16_t*>(f.cAlternateFileName), data->shortName,
                        sizeof(data->shortName)))
            data->shortName[0] = 0;
        fillCommon(f, data);
        // wideName is emptied when isPlainAsciiWide holds, leaving name as the only form.
        if (isPlainAsciiWide(data->wideName)) data->wideName[0] = 0;
    } else {
        char pattern[1024];
        if (mask && mask[0]) {
            // The mask is cut at 1023 bytes so the pattern stays terminated.
            size_t n = strnlen(mask, sizeof(pattern) - 1);
            memcpy(pattern, mask, n);
            pattern[n] = 0;
        } else if (!wideToAnsi(wideMask ? wideMask : u"", pattern, sizeof(pattern))) {
            return INVALID_SEARCH;
        }
        WIN32_FIND_DATAA f;
        if (h == INVALID_HANDLE_VALUE) {
            h = FindFirstFileA(pattern, &f);
            if (h == INVALID_HANDLE_VALUE) return INVALID_SEARCH;
        } else if (!FindNextFileA(h, &f)) {
            return INVALID_SEARCH;
        }
        memset(data, 0, sizeof(*data));
        size_t dir = static_cast<size_t>(nameStart(pattern) - pattern);
        memcpy(data->name, pattern, dir);
        // The found name is cut to what is left of data->name after the folder part and the
        // terminator.
        size_t n = strnlen(f.cFileName, sizeof(data->name) - 1 - dir);
        memcpy(data->name + dir, f.cFileName, n);
        data->name[dir + n] = 0;
        if (!ansiToWide(data->name, data->wideName, 1024)) data->wideName[0] = 0;
        memcpy(data->shortName, f.cAlternateFileName, sizeof(f.cAlternateFileName));
        fillCommon(f, data);
        if (isPlainAscii(data->name)) data->wideName[0] = 0;
    }
    // The handle is returned for the next call and for closeSearch.
    return reinterpret_cast<intptr_t>(h);
}

void closeSearch(intptr_t search) {
    if (search != INVALID_SEARCH) FindClose(reinterpret_cast<HANDLE>(search));
}

}  // namespace zel
