// The script's system services on Windows: shell execute with a process
// handle, special folders, the program's registry key, shell links through
// COM, a deletion walk that never follows junctions or symbolic links,
// delayed deletion, change notices and environment expansion.
//
// Every library used here is imported by the module itself (kernel32,
// user32, advapi32, shell32, ole32), so nothing is loaded by name at run
// time; the entry has restricted DLL loading to the system folder anyway.
#include "sys/platform_services.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>

#include "sys/charset.h"
#include "sys/paths.h"

namespace zel {

namespace {

const char PROGRAM_KEY[] = "Software\\Zelpak SFX";
const char CURRENT_VERSION_KEY[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// The shell-link class and the two interfaces used here, spelled out so
// that no GUID library is linked.
const GUID SHELL_LINK_CLASS = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID SHELL_LINK_A_INTERFACE = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID PERSIST_FILE_INTERFACE = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

int textLength(const char* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}

void clearOut(char* out, int capacity) {
    if (capacity > 0) out[0] = 0;
}

// Copies from into out when it fits whole; out empty otherwise.
bool copyWhole(const char* from, char* out, int capacity) {
    const int n = textLength(from);
    if (n >= capacity) {
        clearOut(out, capacity);
        return false;
    }
    for (int i = 0; i <= n; ++i) out[i] = from[i];
    return true;
}

// Drops one trailing "\" unless it ends a root ("C:\", "\").
void dropTrailingSeparator(char* path) {
    const int n = textLength(path);
    if (n == 0 || path[n - 1] != '\\') return;
    if (n == 1 || (n == 3 && path[1] == ':')) return;
    // A "\" that is the trail byte of a double-byte character stays.
    if (lastCharOf(path) != path + n - 1) return;
    path[n - 1] = 0;
}

bool readRegistryText(HKEY root, const char* key, const char* value, char* out, int capacity) {
    clearOut(out, capacity);
    if (capacity <= 0) return false;
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(capacity);
    const LONG result = RegQueryValueExA(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
    RegCloseKey(handle);
    // The stored text need not carry its terminator: there must be room
    // for one.
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) ||
        (size == static_cast<DWORD>(capacity) && out[capacity - 1] != 0)) {
        clearOut(out, capacity);
        return false;
    }
    out[size < static_cast<DWORD>(capacity) ? size : capacity - 1] = 0;
    return true;
}

// A security descriptor whose access list grants full access to the
// process's user, to the system account and to the administrators (the
// Windows Installer service, which runs as the system, must read an .msi
// that Setup hands it) and nothing to anyone else, inherited by everything
// inside.
struct PrivateSecurity {
    SECURITY_DESCRIPTOR descriptor;
    DWORD acl[96];  // room for three entries with any SID
    DWORD user[(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE) / sizeof(DWORD) + 1];
    DWORD system[SECURITY_MAX_SID_SIZE / sizeof(DWORD) + 1];
    DWORD administrators[SECURITY_MAX_SID_SIZE / sizeof(DWORD) + 1];
};

bool makePrivate(PrivateSecurity* s) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    const BOOL got = GetTokenInformation(token, TokenUser, s->user, sizeof s->user, &size);
    CloseHandle(token);
    DWORD systemSize = sizeof s->system, administratorsSize = sizeof s->administrators;
    if (!got || !CreateWellKnownSid(WinLocalSystemSid, nullptr, s->system, &systemSize) ||
        !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, s->administrators, &administratorsSize))
        return false;
    ACL* acl = reinterpret_cast<ACL*>(s->acl);
    const DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    return InitializeAcl(acl, sizeof s->acl, ACL_REVISION) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, reinterpret_cast<TOKEN_USER*>(s->user)->User.Sid) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, s->system) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, inherit, FILE_ALL_ACCESS, s->administrators) &&
           InitializeSecurityDescriptor(&s->descriptor, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(&s->descriptor, TRUE, acl, FALSE) &&
           SetSecurityDescriptorControl(&s->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

// ---- Deletion -------------------------------------------------------------

constexpr int WIDE_PATH = 1024;

bool wideExists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// Deletes path (a buffer of WIDE_PATH units that is extended and restored
// for the entries inside). A junction or symbolic link is removed as the
// link itself, never entered.
void deleteWide(wchar_t* path, DWORD attributes) {
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
        SetFileAttributesW(path, attributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                 FILE_ATTRIBUTE_SYSTEM));
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path);
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        int length = 0;
        while (path[length]) ++length;
        if (length + 3 < WIDE_PATH) {
            const int base = path[length - 1] == L'\\' ? length : length + 1;
            path[length] = L'\\';
            path[base] = L'*';
            path[base + 1] = 0;
            WIN32_FIND_DATAW found;
            HANDLE find = FindFirstFileW(path, &found);
            if (find != INVALID_HANDLE_VALUE) {
                do {
                    const wchar_t* n = found.cFileName;
                    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
                    int i = 0;
                    while (n[i] && base + i < WIDE_PATH - 1) {
                        path[base + i] = n[i];
                        ++i;
                    }
                    if (n[i]) continue;  // too long for the buffer: it stays
                    path[base + i] = 0;
                    deleteWide(path, found.dwFileAttributes);
                } while (FindNextFileW(find, &found));
                FindClose(find);
            }
            path[length] = 0;
        }
    }
    // A program that has just ended may still hold the folder for a
    // moment (its current directory, a scanner): a few short retries.
    for (int attempt = 0; !RemoveDirectoryW(path) && attempt < 20; ++attempt) {
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
        Sleep(100);
    }
}

}  // namespace

// ---- Starting programs and documents ---------------------------------------

bool launchProgram(const LaunchRequest& request, ProcessHandle* process) {
    *process = 0;
    // Shell execute may hand the file to a COM-based handler.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOA info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_CONNECTNETDRV;
    if (!request.systemErrorDialogs) info.fMask |= SEE_MASK_FLAG_NO_UI;
    info.lpVerb = request.verb;
    info.lpFile = request.file;
    info.lpParameters = request.parameters && request.parameters[0] ? request.parameters : nullptr;
    info.nShow = SW_SHOWNORMAL;
    const bool ok = ShellExecuteExA(&info) != 0;
    if (ok) *process = reinterpret_cast<ProcessHandle>(info.hProcess);
    if (SUCCEEDED(com)) CoUninitialize();
    return ok;
}

bool waitForInputIdle(ProcessHandle process, uint32_t ms) {
    return process && WaitForInputIdle(reinterpret_cast<HANDLE>(process), ms) == 0;
}

bool waitForProcessEnd(ProcessHandle process, uint32_t ms) {
    return !process || WaitForSingleObject(reinterpret_cast<HANDLE>(process), ms) == WAIT_OBJECT_0;
}

void closeProcessHandle(ProcessHandle process) {
    if (process) CloseHandle(reinterpret_cast<HANDLE>(process));
}

void discardPendingMessage() {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
}

void sleepMilliseconds(uint32_t ms) { Sleep(ms); }

// ---- Folders ----------------------------------------------------------------

bool getSpecialFolder(SpecialFolder folder, char* out, int capacity) {
    clearOut(out, capacity);
    if (capacity <= 0) return false;
    char path[MAX_PATH + 1];
    path[0] = 0;
    int csidl;
    switch (folder) {
    case SpecialFolder::Desktop: csidl = CSIDL_DESKTOPDIRECTORY; break;
    case SpecialFolder::Programs: csidl = CSIDL_PROGRAMS; break;
    case SpecialFolder::StartMenu: csidl = CSIDL_STARTMENU; break;
    case SpecialFolder::Startup: csidl = CSIDL_STARTUP; break;
    case SpecialFolder::ProgramFiles: {
        char value[SYS_PATH_CAPACITY];
        if (!readRegistryText(HKEY_LOCAL_MACHINE, CURRENT_VERSION_KEY, "ProgramFilesDir", value, sizeof value) ||
            !value[0])
            return false;
        dropTrailingSeparator(value);
        return copyWhole(value, out, capacity);
    }
    case SpecialFolder::Temporary: {
        const DWORD n = GetTempPathA(sizeof path, path);
        if (n == 0 || n >= sizeof path) return false;
        dropTrailingSeparator(path);
        return copyWhole(path, out, capacity);
    }
    default: return false;
    }
    // The per-user folders; the lookup gives nothing for a folder the
    // system does not have.
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, 0 /* SHGFP_TYPE_CURRENT */, path)) || !path[0])
        return false;
    dropTrailingSeparator(path);
    return copyWhole(path, out, capacity);
}

CreateResult createFolderExclusive(const char* path) {
    // CreateDirectory makes the folder or fails on any existing name (a
    // file, a folder, a junction): the check and the creation are one step.
    // The folder gets a protected access list for the user (and the system
    // and the administrators) alone, which what is extracted into it
    // inherits: a temporary folder (say under a shared TEMP) must give no
    // other account the chance to put a DLL next to the Setup program that
    // runs there.
    PrivateSecurity security;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &security.descriptor, FALSE};
    if (CreateDirectoryA(path, makePrivate(&security) ? &attributes : nullptr)) return CreateResult::Created;
    return GetLastError() == ERROR_ALREADY_EXISTS ? CreateResult::Exists : CreateResult::Failed;
}

bool deleteTree(const char* path) {
    wchar_t wide[WIDE_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, WIDE_PATH) || !wide[0]) return false;
    const DWORD attributes = GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    deleteWide(wide, attributes);
    return !wideExists(wide);
}

bool deleteAtRestart(const char* path) { return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0; }

void notifyFolderChanged(const char* folder) { SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, folder, nullptr); }

// ---- Remembered destinations -------------------------------------------------

bool readSavedPathValue(const char* valueName, char* out, int capacity) {
    return readRegistryText(HKEY_CURRENT_USER, PROGRAM_KEY, valueName, out, capacity);
}

bool writeSavedPathValue(const char* valueName, const char* destination) {
    HKEY handle;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, PROGRAM_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(handle, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(destination),
                                       static_cast<DWORD>(textLength(destination) + 1));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// ---- Shortcuts -------------------------------------------------------------

bool shortcutFileName(const char* name, char* out, int capacity) {
    const int n = textLength(name);
    const bool hasLnk = hasExtension(name, "lnk");
    const int total = n + (hasLnk ? 0 : 4);
    if (total >= capacity) {
        clearOut(out, capacity);
        return false;
    }
    for (int i = 0; i < n; ++i) out[i] = name[i];
    const char* suffix = hasLnk ? "" : ".lnk";
    for (int i = 0; i <= textLength(suffix); ++i) out[n + i] = suffix[i];
    return true;
}

bool createShortcut(const ShortcutRequest& request) {
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com)) return false;
    bool saved = false;
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(SHELL_LINK_CLASS, nullptr, CLSCTX_INPROC_SERVER, SHELL_LINK_A_INTERFACE,
                                   reinterpret_cast<void**>(&link)))) {
        // A link the target could not be set in (too long a path) is not
        // saved: it would start nothing.
        const bool targetSet = SUCCEEDED(link->SetPath(request.target));
        if (request.description && request.description[0]) link->SetDescription(request.description);
        if (request.iconFile && request.iconFile[0]) link->SetIconLocation(request.iconFile, 0);
        if (request.arguments && request.arguments[0]) link->SetArguments(request.arguments);
        char folder[SYS_PATH_CAPACITY];
        if (copyWhole(request.target, folder, sizeof folder)) {
            removeNamePart(folder);
            if (folder[0]) link->SetWorkingDirectory(folder);
        }
        IPersistFile* file = nullptr;
        if (targetSet && SUCCEEDED(link->QueryInterface(PERSIST_FILE_INTERFACE, reinterpret_cast<void**>(&file)))) {
            wchar_t wide[MAX_PATH];
            if (MultiByteToWideChar(CP_ACP, 0, request.linkPath, -1, wide, MAX_PATH))
                saved = SUCCEEDED(file->Save(wide, TRUE));
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return saved;
}

// ---- Environment -----------------------------------------------------------

bool expandEnvironment(const char* text, char* out, int capacity) {
    if (capacity <= 0) return false;
    const DWORD needed = ExpandEnvironmentStringsA(text, out, static_cast<DWORD>(capacity));
    if (needed != 0 && needed <= static_cast<DWORD>(capacity)) return true;
    // Too long (or failed): expand into a buffer of the size asked for and
    // keep what fits, cut at a character boundary.
    char* whole = needed ? static_cast<char*>(std::malloc(needed)) : nullptr;
    const char* source = text;
    if (whole && ExpandEnvironmentStringsA(text, whole, needed) != 0) source = whole;
    int n = 0;
    while (source[n] && n < capacity - 1) {
        const int step = isLeadByte(static_cast<unsigned char>(source[n])) && source[n + 1] ? 2 : 1;
        if (n + step > capacity - 1) break;
        out[n] = source[n];
        if (step == 2) out[n + 1] = source[n + 1];
        n += step;
    }
    out[n] = 0;
    std::free(whole);
    return false;
}

}  // namespace zel
