/*
 * Holds Windows-only helpers that read back system state through the Windows API: shell-link
 * fields via COM, registry values from the user or machine hive, and a file's access list. The
 * file also creates a junction and drives an installer process. Each function opens and releases
 * its own handles or COM state, and reports failure as false or a negative code.
 * runInstallerPressingClose polls the child every 100 ms and, between waits, searches its visible
 * top-level windows for an Error box's OK or a Close button to click.
 */
#ifdef _WIN32
#include "support/win32_probe.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <sddl.h>

#include <cstring>
#include <vector>

namespace zel::test {

namespace {
// Class and interface identifiers passed to CoCreateInstance and QueryInterface.
const GUID SHELL_LINK_CLASS = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID SHELL_LINK_A_INTERFACE = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID PERSIST_FILE_INTERFACE = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}  // namespace

bool readShortcut(const std::string& linkPath, ShortcutInfo* out) {
    // CoUninitialize runs only when this call succeeded. S_FALSE, returned on an already
    // initialised thread, counts as success, so it is balanced too.
    const HRESULT com = CoInitialize(nullptr);
    bool ok = false;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(SHELL_LINK_CLASS, nullptr, CLSCTX_INPROC_SERVER, SHELL_LINK_A_INTERFACE,
                                   reinterpret_cast<void**>(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(PERSIST_FILE_INTERFACE, reinterpret_cast<void**>(&file)))) {
            wchar_t wide[MAX_PATH];
            // Load needs a wide path, so the ANSI path is converted first. A path that does not
            // fit in MAX_PATH characters fails the conversion, and the function returns false.
            if (MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, MAX_PATH) &&
                SUCCEEDED(file->Load(wide, STGM_READ))) {
                char text[1024];
                WIN32_FIND_DATAA found;
                // The path as stored, not resolved against this machine.
                if (SUCCEEDED(link->GetPath(text, sizeof text, &found, SLGP_RAWPATH))) out->target = text;
                if (SUCCEEDED(link->GetArguments(text, sizeof text))) out->arguments = text;
                if (SUCCEEDED(link->GetWorkingDirectory(text, sizeof text))) out->workingDirectory = text;
                if (SUCCEEDED(link->GetDescription(text, sizeof text))) out->description = text;
                // Fields whose getter fails keep their earlier values. ok becomes true once Load
                // has succeeded, whatever the getters return.
                int index = -1;
                if (SUCCEEDED(link->GetIconLocation(text, sizeof text, &index))) {
                    out->iconFile = text;
                    out->iconIndex = index;
                }
                ok = true;
            }
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return ok;
}

bool readUserRegistryText(const std::string& key, const std::string& value, std::string* out) {
    HKEY handle;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
    char data[2048];
    DWORD type = 0, size = sizeof data;
    const LONG r = RegQueryValueExA(handle, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(handle);
    // The value is rejected when it is not a string or has no terminator within the returned size.
    // ERROR_MORE_DATA from a value over 2048 bytes also ends here as false.
    if (r != ERROR_SUCCESS || type != REG_SZ || size == 0 || data[size - 1] != 0) return false;
    *out = data;
    return true;
}

bool readMachineRegistryData(const std::string& key, const std::string& value, std::string* out) {
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // The first call only asks for the size. The buffer gets one spare byte, and the second call
    // fills it and sets size to the bytes it wrote.
    LONG r = RegQueryValueExA(handle, value.c_str(), nullptr, nullptr, nullptr, &size);
    std::vector<char> data(size + 1);
    if (r == ERROR_SUCCESS) r = RegQueryValueExA(handle, value.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(handle);
    if (r != ERROR_SUCCESS) return false;
    // Exactly size bytes are copied, embedded zeros included, so multi-string and binary data stay
    // whole.
    out->assign(data.data(), size);
    return true;
}

bool readRestartList(std::string* out) {
    std::string list;
    if (!readMachineRegistryData("SYSTEM\\CurrentControlSet\\Control\\Session Manager", "PendingFileRenameOperations",
                                 &list))
        return false;
    out->clear();
    // Every zero byte is dropped, both the high bytes of UTF-16 ASCII text and the separators
    // between entries, so the names run together in one text.
    for (char c : list)
        if (c) *out += c;
    return true;
}

bool readAccessList(const std::string& path, AccessList* out) {
    DWORD size = 0;
    GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<BYTE> descriptor(size);
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size)) return false;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor.data(), &control, &revision);
    // isProtected is written before the DACL checks, so it is set even when the function later
    // returns false.
    out->isProtected = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE, defaulted = FALSE;
    ACL* acl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted) || !present || !acl) return false;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    std::vector<BYTE> user(256);
    DWORD got = 0;
    const BOOL ok = GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &got);
    CloseHandle(token);
    if (!ok) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    // Everyone, the local Users group, Authenticated Users.
    const char* const others[] = {"S-1-1-0", "S-1-5-32-545", "S-1-5-11"};
    for (DWORD i = 0; i < acl->AceCount; i++) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) return false;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        // Full access requires every bit of FILE_ALL_ACCESS in the mask.
        if (EqualSid(&allowed->SidStart, sid) && (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS)
            out->userHasFullAccess = true;
        char* text = nullptr;
        if (!ConvertSidToStringSidA(&allowed->SidStart, &text)) return false;
        // Any allowed entry for one of these well-known SIDs sets othersAllowed, whatever rights
        // it grants.
        for (const char* other : others)
            if (std::strcmp(text, other) == 0) out->othersAllowed = true;
        LocalFree(text);
    }
    return true;
}

void deleteUserRegistryKey(const std::string& key) { RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str()); }

namespace {

// Carries the child's process id into the enumeration callbacks and returns the button found,
// which stays null until one matches.
struct CloseSearch {
    DWORD pid;
    HWND button;
};

BOOL CALLBACK findCloseButton(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<CloseSearch*>(param);
    char text[64] = "", cls[32] = "";
    GetClassNameA(child, cls, sizeof cls);
    GetWindowTextA(child, text, sizeof text);
    // Matches a visible, enabled Button whose text is exactly Close or &Close. Returning FALSE
    // stops the child enumeration.
    if (lstrcmpiA(cls, "Button") == 0 && (lstrcmpA(text, "Close") == 0 || lstrcmpA(text, "&Close") == 0) &&
        IsWindowVisible(child) && IsWindowEnabled(child)) {
        search->button = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK searchTopWindow(HWND top, LPARAM param) {
    auto* search = reinterpret_cast<CloseSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(top, &pid);
    if (pid != search->pid || !IsWindowVisible(top)) return TRUE;
    // The summary's message box first: acknowledged with its OK.
    char caption[32] = "";
    GetWindowTextA(top, caption, sizeof caption);
    if (lstrcmpA(caption, "Error") == 0 && GetDlgItem(top, IDOK)) {
        search->button = GetDlgItem(top, IDOK);
        return FALSE;
    }
    EnumChildWindows(top, findCloseButton, param);
    return search->button ? FALSE : TRUE;
}

}  // namespace

int runInstallerPressingClose(const std::string& exe, const std::string& args, const std::string& dir,
                              int timeoutMs) {
    // CreateProcessA may write into its command line, so the quoted command is copied into a
    // writable, zero-terminated buffer.
    std::string command = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &startup,
                        &process))
        return -2;
    int code = -1;
    // Each round waits up to 100 ms, so the default 60000 allows 600 rounds. Each round that finds
    // the process still running looks for a button to click.
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            DWORD exitCode = 0;
            GetExitCodeProcess(process.hProcess, &exitCode);
            code = static_cast<int>(exitCode);
            break;
        }
        CloseSearch search = {process.dwProcessId, nullptr};
        EnumWindows(searchTopWindow, reinterpret_cast<LPARAM>(&search));
        if (search.button) PostMessageA(search.button, BM_CLICK, 0, 0);
    }
    // A code still at -1 means the timeout passed. The process is killed with code 99 and waited
    // for up to 5 s, and -1 is returned.
    if (code == -1) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

void endProcess(intptr_t process) {
    // The integer is used as a process handle. The process is ended with code 0, waited for up to
    // 10 s, and the handle is closed.
    HANDLE handle = reinterpret_cast<HANDLE>(process);
    TerminateProcess(handle, 0);
    WaitForSingleObject(handle, 10000);
    CloseHandle(handle);
}

bool makeDirectoryLink(const std::string& link, const std::string& target) {
    // A junction: an empty folder given a mount-point reparse point.
    std::wstring substitute = L"\\??\\";
    wchar_t full[MAX_PATH];
    // Each byte of target is widened to one character, so target is expected to be ASCII. It is
    // made absolute because the substitute name holds a full path.
    if (!GetFullPathNameW(std::wstring(target.begin(), target.end()).c_str(), MAX_PATH, full, nullptr)) return false;
    substitute += full;
    if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
    HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const size_t subBytes = substitute.size() * 2;
    // Mount-point reparse data: tag, length, reserved, then the substitute
    // and print names (each terminated) after four offsets and lengths.
    std::vector<BYTE> data(8 + 8 + subBytes + 2 + 2);
    auto put16 = [&](size_t at, size_t v) { data[at] = static_cast<BYTE>(v); data[at + 1] = static_cast<BYTE>(v >> 8); };
    data[0] = 0x03; data[3] = 0xA0;  // IO_REPARSE_TAG_MOUNT_POINT 0xA0000003
    // The length field excludes the 8-byte header. For example, with subBytes 40 the buffer is 60
    // bytes and this field holds 52. The print name is empty and sits at subBytes + 2, after the
    // substitute's terminator, which the zeroed vector already holds.
    put16(4, data.size() - 8);
    put16(8, 0);
    put16(10, subBytes);
    put16(12, subBytes + 2);
    put16(14, 0);
    std::memcpy(&data[16], substitute.c_str(), subBytes);
    DWORD returned = 0;
    const bool ok = DeviceIoControl(h, 0x000900A4 /* FSCTL_SET_REPARSE_POINT */, data.data(),
                                    static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr) != 0;
    CloseHandle(h);
    // On failure the empty folder is removed, so no plain directory is left at link.
    if (!ok) RemoveDirectoryA(link.c_str());
    // Success also requires the folder to report the reparse-point attribute afterwards.
    return ok && (GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace zel::test
#endif
