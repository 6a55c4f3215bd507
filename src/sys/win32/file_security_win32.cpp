// Security descriptors and stream times on Windows.
#include "sys/file_security.h"

#include <windows.h>

#include "sys/disk_file.h"
#include "sys/win32/win32_names.h"

namespace zel {

namespace {

// Both flags are set once per process by enablePrivileges. securityPrivilegeHeld then decides
// whether the SACL is written.
bool privilegesTried = false;
bool securityPrivilegeHeld = false;

// Looks up the privilege's LUID and asks for it to be enabled in token. The result is true only
// when it was actually enabled.
bool enablePrivilege(HANDLE token, const wchar_t* name) {
    TOKEN_PRIVILEGES tp;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!LookupPrivilegeValueW(nullptr, name, &tp.Privileges[0].Luid)) return false;
    if (!AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr)) return false;
    // Success with ERROR_NOT_ALL_ASSIGNED means the privilege is not held.
    return GetLastError() == ERROR_SUCCESS;
}

void enablePrivileges() {
    // Runs at most once. Later calls return at once even when the token could not be opened, so a
    // failure is never retried.
    if (privilegesTried) return;
    privilegesTried = true;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return;
    securityPrivilegeHeld = enablePrivilege(token, L"SeSecurityPrivilege");
    enablePrivilege(token, L"SeRestorePrivilege");
    CloseHandle(token);
}

}  // namespace

// True when the top bit of GetVersion's result is clear, which marks the NT family of Windows.
bool fileSecuritySupported() { return (GetVersion() & 0x80000000u) == 0; }

SecurityResult applySecurityDescriptor(const char* name, const char16_t* wideName, const uint8_t* data,
                                       size_t length) {
    // The descriptor comes from the archive: its offsets are checked before
    // the system follows them, then the system's own validation.
    if (!descriptorInBounds(data, length)) return SecurityResult::INVALID;
    PSECURITY_DESCRIPTOR sd = const_cast<uint8_t*>(data);
    // A stated length larger than the buffer would make the system read past the data.
    if (!IsValidSecurityDescriptor(sd) || GetSecurityDescriptorLength(sd) > length) return SecurityResult::INVALID;
    enablePrivileges();
    SECURITY_INFORMATION what = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // The SACL is asked for only when SeSecurityPrivilege was enabled. Asking without that
    // privilege would make the whole SetFileSecurity call fail.
    if (securityPrivilegeHeld) what |= SACL_SECURITY_INFORMATION;
    const BOOL ok = useWideName(wideName) ? SetFileSecurityW(asWide(wideName), what, sd)
                                          : SetFileSecurityA(name, what, sd);
    return ok ? SecurityResult::APPLIED : SecurityResult::FAILED;
}

// Takes raw UTC FILETIME values with no local-time conversion. A zero time is passed as null, so
// that time stays as it is.
bool setRawFileTimes(DiskFile& file, FileTime created, FileTime accessed, FileTime modified) {
    FILETIME ft[3];
    const FileTime times[3] = {created, accessed, modified};
    for (int i = 0; i < 3; ++i) {
        ft[i].dwLowDateTime = static_cast<DWORD>(times[i]);
        ft[i].dwHighDateTime = static_cast<DWORD>(times[i] >> 32);
    }
    return SetFileTime(reinterpret_cast<HANDLE>(file.handle), created ? &ft[0] : nullptr,
                       accessed ? &ft[1] : nullptr, modified ? &ft[2] : nullptr) != 0;
}

}  // namespace zel
