// The dialog entry point shared by every dialog, text helpers, the locale
// formats and the two pickers.
#include <windows.h>
#include <cderr.h>
#include <commdlg.h>
#include <shlobj.h>

#include "resources/messages.h"
#include "shell/win32/dialog_translation.h"
#include "shell/win32/win32_face.h"
#include "sys/paths.h"
#include "sys/process.h"

namespace zel {

// name_ must be set before the dialog is created, because the WM_INITDIALOG translation reads it
// through dialogEntry; this travels as the init parameter.
INT_PTR Dialog::run(const char* name, HWND owner) {
    name_ = name;
    return DialogBoxParamA(GetModuleHandleW(nullptr), name, owner, dialogEntry, reinterpret_cast<LPARAM>(this));
}

void Dialog::getText(int id, char* out, int capacity) const {
    out[0] = 0;
    GetDlgItemTextA(hwnd_, id, out, capacity);
    // Terminates the text in case the control's text was cut at capacity.
    out[capacity - 1] = 0;
}

INT_PTR CALLBACK dialogEntry(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // The object pointer is stored in the window on WM_INITDIALOG, so earlier messages find no
        // object and get the hook with an empty name.
        SetWindowLongPtrW(hwnd, DWLP_USER, lp);
        reinterpret_cast<Dialog*>(lp)->hwnd_ = hwnd;
    }
    auto* d = reinterpret_cast<Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    // The hook sees the messages before the opening too (WM_SETFONT comes
    // before WM_INITDIALOG).
    if (dialogHook(hwnd, msg, wp, lp, d ? d->name_ : "")) return TRUE;
    // Messages that arrive before WM_INITDIALOG get the default handling.
    if (d == nullptr) return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        d->onInit();
        // Returning TRUE lets the system set the default focus.
        return TRUE;
    case WM_COMMAND:
        return d->onCommand(LOWORD(wp), HIWORD(wp)) ? TRUE : FALSE;
    default:
        return d->onMessage(msg, wp, lp);
    }
}

bool dialogHook(HWND hwnd, UINT msg, WPARAM, LPARAM, const char* dialogName) {
    // The message block's side: the layout before the controls are made,
    // the translated (and scaled) texts before the dialog's own opening.
    if (msg == WM_SETFONT) applyDialogLayout(hwnd);
    if (msg == WM_INITDIALOG) translateDialog(hwnd, dialogName);
    // Never consumes a message, so the dialog's own handlers always run after it.
    return false;
}

char* appendBounded(char* out, size_t capacity, const char* text) {
    size_t n = 0;
    while (n + 1 < capacity && out[n]) ++n;
    for (; text && *text && n + 1 < capacity; ++text) out[n++] = *text;
    if (capacity) out[n] = 0;
    return out;
}

void formatNumber(uint32_t value, char* out, size_t capacity) {
    // The user's thousands separator, read once.
    static char separator[2];
    if (separator[0] == 0) {
        char sep[8] = ",";
        // Falls back to a comma when the locale gives none. Only the first character is kept, and
        // it is cached on the first call, so later locale changes are not seen.
        if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, sep, sizeof sep) <= 0 || sep[0] == 0) sep[0] = ',';
        separator[0] = sep[0];
        separator[1] = 0;
    }
    char digits[12];
    int n = 0;
    char reversed[12];
    // The do-while makes zero give "0". A 32-bit value has at most 10 digits, which fit the
    // 12-byte buffers.
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    digits[n] = 0;

    // Whole numbers are grouped by threes with the cached separator; with a comma, 1234567 becomes
    // "1,234,567".
    NUMBERFMTA fmt = {};
    fmt.NumDigits = 0;
    fmt.LeadingZero = 0;
    fmt.Grouping = 3;
    fmt.lpDecimalSep = const_cast<char*>(".");
    fmt.lpThousandSep = separator;
    fmt.NegativeOrder = 1;
    char formatted[32];
    // The output is limited to 20 of the 32 bytes; on failure the plain digits are used instead.
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &fmt, formatted, 20) <= 0) copyTextBounded(formatted, 20, digits);
    copyTextBounded(out, capacity, formatted);
}

void formatModifiedOn(const SYSTEMTIME& local, char* out, size_t capacity) {
    char date[64] = "", time[64] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &local, nullptr, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &local, nullptr, time, sizeof time);
    // Message 129 is followed by the short date and the time without seconds, each after a space,
    // all cut to capacity.
    copyTextBounded(out, capacity, loadText(129));
    appendBounded(out, capacity, " ");
    appendBounded(out, capacity, date);
    appendBounded(out, capacity, " ");
    appendBounded(out, capacity, time);
}

HMODULE loadSystemModule(const wchar_t* name) {
    HMODULE m = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Only ERROR_INVALID_PARAMETER leads to the fallback; any other failure returns null as it is.
    if (m || GetLastError() != ERROR_INVALID_PARAMETER) return m;
    // Systems without the search flags: the full path in the system folder.
    wchar_t path[MAX_PATH + 64];
    UINT n = GetSystemDirectoryW(path, MAX_PATH);
    // An unreadable or over-long system folder path gives up and returns null.
    if (n == 0 || n >= MAX_PATH) return nullptr;
    path[n++] = L'\\';
    for (size_t i = 0; name[i] && n + 1 < sizeof path / sizeof path[0]; ++i) path[n++] = name[i];
    path[n] = 0;
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool browseForFolder(HWND owner, const char* title, char* pathOut) {
    BROWSEINFOA bi = {};
    bi.hwndOwner = owner;
    bi.lpszTitle = title;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST list = SHBrowseForFolderA(&bi);
    if (list == nullptr) return false;
    char path[MAX_PATH];
    bool ok = SHGetPathFromIDListA(list, path) != FALSE;
    // The shell's allocator is COM's task allocator.
    CoTaskMemFree(list);
    // The result is cut to 1024 bytes, so pathOut needs that much room.
    if (ok) copyTextBounded(pathOut, 1024, path);
    return ok;
}

bool browseForVolume(HWND owner, char* nameInOut, const char* title, const char* pattern) {
    using OpenFn = BOOL(WINAPI*)(OPENFILENAMEA*);
    using ErrorFn = DWORD(WINAPI*)();
    // The module is loaded once per process and kept; both functions are looked up again on each
    // call.
    static HMODULE dialogs = loadSystemModule(L"comdlg32.dll");
    if (!dialogs) return false;
    auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(dialogs, "GetOpenFileNameA")));
    auto error = reinterpret_cast<ErrorFn>(reinterpret_cast<void*>(GetProcAddress(dialogs, "CommDlgExtendedError")));
    if (!open) return false;

    // Filter list: the volume's own name (description and pattern), then
    // "All files" with "*", each part zero-terminated, then an empty one.
    char filter[1200];
    size_t n = 0;
    auto put = [&](const char* s) {
        // The n + 2 test keeps room for this part's terminator and the final empty part.
        for (; *s && n + 2 < sizeof filter; ++s) filter[n++] = *s;
        filter[n++] = 0;
    };
    if (pattern && *pattern) {
        // The pattern also serves as its own description.
        put(pattern);
        put(pattern);
    }
    put(loadText(133));
    put("*");
    filter[n] = 0;

    char folder[1024] = "";
    // When nameStart finds the name at the very start of nameInOut, the picker opens in the
    // current directory.
    if (nameStart(nameInOut) == nameInOut) getCurrentDirectory(folder, sizeof folder);

    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = nameInOut;
    // The dialog writes the chosen path into nameInOut, which needs room for 1024 bytes.
    ofn.nMaxFile = 1024;
    ofn.lpstrTitle = title;
    ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                OFN_NOTESTFILECREATE | OFN_EXPLORER;
    if (open(&ofn)) return true;
    // When the initial name is rejected as invalid, the dialog is tried once more with the name
    // cleared.
    if (error && error() == FNERR_INVALIDFILENAME) {
        nameInOut[0] = 0;
        return open(&ofn) != FALSE;
    }
    return false;
}

}  // namespace zel
