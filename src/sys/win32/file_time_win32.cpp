// Times and attributes through the Windows calls.
#include <windows.h>

#include "sys/backend.h"
#include "sys/charset.h"
#include "sys/file_time.h"

namespace zel {

namespace {
FILETIME toFT(uint64_t v) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}
// Joins FILETIME's halves into one 64-bit count, the reverse of toFT.
uint64_t fromFT(const FILETIME& ft) { return static_cast<uint64_t>(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; }

// The wide name is used only when it is non-null and non-empty, and wide calls are available.
bool useWide(const char16_t* wideName) { return wideName && wideName[0] && wideNamesAvailable(); }
const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
}  // namespace

// Turns a UTC file time into local calendar fields. If either conversion fails, the record stays
// zeroed; its year of 0 is what the setters treat as unset.
LocalDateTime fromFileTime(FileTime fileTime) {
    LocalDateTime t{};
    FILETIME utc = toFT(fileTime), local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.weekday = st.wDayOfWeek;
    t.dayOfYear = dayOfYearOf(t.year, t.month, t.day);
    // The local time minus the same second with zero milliseconds.
    st.wMilliseconds = 0;
    FILETIME whole;
    if (SystemTimeToFileTime(&st, &whole)) t.remainder = static_cast<int32_t>(local.dwLowDateTime - whole.dwLowDateTime);
    return t;
}

// Reverses fromFileTime: the fields make a local FILETIME at a whole second, remainder adds the
// fraction back, and the sum is converted to UTC.
FileTime toFileTime(const LocalDateTime& time) {
    // A record that is not a valid date is rejected by the platform; the
    // result is then 0 (an unset time).
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(time.year);
    st.wMonth = static_cast<WORD>(time.month);
    st.wDay = static_cast<WORD>(time.day);
    st.wHour = static_cast<WORD>(time.hour);
    st.wMinute = static_cast<WORD>(time.minute);
    st.wSecond = static_cast<WORD>(time.second);
    FILETIME local, utc;
    if (!SystemTimeToFileTime(&st, &local)) return 0;
    local = toFT(fromFT(local) + static_cast<uint32_t>(time.remainder));
    if (!LocalFileTimeToFileTime(&local, &utc)) return 0;
    return fromFT(utc);
}

uint32_t getAttributes(const char* name, const char16_t* wideName) {
    DWORD a = useWide(wideName) ? GetFileAttributesW(W(wideName)) : GetFileAttributesA(name);
    // INVALID_FILE_ATTRIBUTES (all bits set) comes back when the name cannot be read.
    return a;
}

bool setAttributes(const char* name, const char16_t* wideName, uint32_t attributes) {
    return (useWide(wideName) ? SetFileAttributesW(W(wideName), attributes) : SetFileAttributesA(name, attributes)) !=
           0;
}

// Windows has no Unix permission bits. The call reports success so callers carry on.
bool setUnixPermissions(const char*, const char16_t*, uint32_t) { return true; }

void setTimesByName(const char* name, const LocalDateTime* modified, const LocalDateTime* created,
                    const LocalDateTime* accessed) {
    // The handle is opened by the ANSI name even on the NT family.
    if (!wideNamesAvailable()) return;  // NT family only
    DWORD attr = GetFileAttributesA(name);
    // A read-only file cannot be opened for writing, so the flag is cleared here and restored at
    // the end.
    bool clearedReadOnly = attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY);
    if (clearedReadOnly) SetFileAttributesA(name, 0);
    HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FILETIME m, c, a;
        bool sm = modified && modified->year, sc = created && created->year, sa = accessed && accessed->year;
        if (sm) m = toFT(toFileTime(*modified));
        if (sc) c = toFT(toFileTime(*created));
        if (sa) a = toFT(toFileTime(*accessed));
        SetFileTime(h, sc ? &c : nullptr, sa ? &a : nullptr, sm ? &m : nullptr);
        CloseHandle(h);
    }
    // Puts back the attributes read before the change, the read-only flag included.
    if (clearedReadOnly) SetFileAttributesA(name, attr);
}

}  // namespace zel
