// File calls on Windows.
#include <windows.h>

#include "sys/backend.h"
#include "sys/win32/win32_names.h"

namespace zel {

namespace {
// Handles pass through the portable layer as intptr_t; H turns one back into the Windows HANDLE it
// was made from.
HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
// A failed open becomes -1, so callers test for -1 rather than for a Windows constant.
intptr_t fromHandle(HANDLE h) { return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h); }
// Splits a 64-bit count of 100-nanosecond units into FILETIME's two 32-bit halves:
// 0x0000000100000002 gives high 1 and low 2.
FILETIME toFT(uint64_t v) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}
}  // namespace

// Opens only a file that already exists (OPEN_EXISTING). Read access is always asked for, and
// write access only when update is set; shareWrite lets other handles write while this one is
// open. The wide name is used when useWideName accepts it, otherwise the ANSI name, and a null
// name is passed as an empty string so CreateFileA never gets a null pointer.
intptr_t platformOpen(const char* name, const char16_t* wideName, bool update, bool shareWrite) {
    DWORD access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
    DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
    HANDLE h = useWideName(wideName)
                   ? CreateFileW(asWide(wideName), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr)
                   : CreateFileA(name ? name : "", access, share, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                                 nullptr);
    return fromHandle(h);
}

// CREATE_ALWAYS makes the file or truncates one that exists; while it is open, other handles may
// only read it.
intptr_t platformCreate(const char* name, const char16_t* wideName) {
    DWORD access = GENERIC_READ | GENERIC_WRITE;
    HANDLE h = useWideName(wideName) ? CreateFileW(asWide(wideName), access, FILE_SHARE_READ, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                                     : CreateFileA(name ? name : "", access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    return fromHandle(h);
}

bool platformRead(intptr_t handle, void* buffer, size_t size, size_t* got) {
    DWORD n = 0;
    // *got is written only when the call succeeds; a read at end of file succeeds with *got set to
    // 0.
    if (!ReadFile(H(handle), buffer, static_cast<DWORD>(size), &n, nullptr)) return false;
    *got = n;
    return true;
}

bool platformWrite(intptr_t handle, const void* buffer, size_t size, size_t* written) {
    DWORD n = 0;
    // *written is set even when the call fails, so the caller learns how much went out. A short
    // write counts as failure.
    BOOL ok = WriteFile(H(handle), buffer, static_cast<DWORD>(size), &n, nullptr);
    *written = n;
    return ok && n == size;
}

bool platformSeek(intptr_t handle, int64_t offset, int origin, int64_t* position) {
    // origin indexes this table: 0 begin, 1 current, 2 end.
    static const DWORD method[3] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    LONG high = static_cast<LONG>(offset >> 32);
    // INVALID_SET_FILE_POINTER is also a valid low half of a large position. The error is cleared
    // first, and only a nonzero error after the call means failure.
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(H(handle), static_cast<LONG>(offset & 0xFFFFFFFF), &high, method[origin]);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    *position = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low);
    return true;
}

bool platformSetEnd(intptr_t handle) { return SetEndOfFile(H(handle)) != 0; }

// A time is set only when its pointer is non-null and its year is nonzero. Any other time is
// passed as null, and SetFileTime leaves it unchanged.
bool platformSetTimes(intptr_t handle, const LocalDateTime* modified, const LocalDateTime* created,
                      const LocalDateTime* accessed) {
    FILETIME m, c, a;
    bool sm = modified && modified->year, sc = created && created->year, sa = accessed && accessed->year;
    if (sm) m = toFT(toFileTime(*modified));
    if (sc) c = toFT(toFileTime(*created));
    if (sa) a = toFT(toFileTime(*accessed));
    // SetFileTime takes created, accessed, modified in that order, unlike this function's
    // parameters.
    return SetFileTime(H(handle), sc ? &c : nullptr, sa ? &a : nullptr, sm ? &m : nullptr) != 0;
}

bool platformIsDevice(intptr_t handle) {
    DWORD type = GetFileType(H(handle));
    // Character devices such as a console, and pipes, count as devices; a disk file gives
    // FILE_TYPE_DISK.
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool platformClose(intptr_t handle) { return CloseHandle(H(handle)) != 0; }

}  // namespace zel
