// The Windows face of the module: start-up of the user interface and the
// program entry.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <cstdlib>
#include <new>

#include "resources/dialog_ids.h"
#include "shell/run_state.h"
#include "shell/startup.h"
#include "shell/win32/win32_face.h"

namespace zel {

namespace {

// Restricts library loading to the system folder before anything else runs:
// installers are started from download folders, where a planted DLL with a
// system name must never be picked up.
void restrictDllSearch() {
    using SetDirsFn = BOOL(WINAPI*)(DWORD);
    HMODULE k32 = GetModuleHandleW(L"kernel32.dll");
    if (!k32) return;
    auto fn = reinterpret_cast<SetDirsFn>(
        reinterpret_cast<void*>(GetProcAddress(k32, "SetDefaultDllDirectories")));
    if (fn) fn(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The current directory leaves the search of older systems too.
    using SetDirFn = BOOL(WINAPI*)(LPCWSTR);
    auto setDir = reinterpret_cast<SetDirFn>(reinterpret_cast<void*>(GetProcAddress(k32, "SetDllDirectoryW")));
    if (setDir) setDir(L"");
}

}  // namespace

// Made on first use in zero-filled storage, and never destroyed (the
// process ends with it; releaseUiModules frees what it holds): made at
// compile time, the face with its virtual functions would be stored in the
// module as initialised data.
Win32Face& win32Face() {
    alignas(Win32Face) static unsigned char storage[sizeof(Win32Face)];
    static Win32Face* face = nullptr;
    if (!face) face = new (storage) Win32Face;
    return *face;
}

void Win32Face::initUiModules() {
    HINSTANCE self = GetModuleHandleW(nullptr);
    icon = LoadIconW(self, MAKEINTRESOURCEW(ZEL_ICON_ID));
    bitmap = LoadBitmapW(self, MAKEINTRESOURCEW(ZEL_BITMAP_ID));

    richEdit1_ = loadSystemModule(L"riched32.dll");
    richEdit2_ = loadSystemModule(L"riched20.dll");

    HMODULE controls = loadSystemModule(L"comctl32.dll");
    if (controls) {
        using InitExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        auto initEx = reinterpret_cast<InitExFn>(
            reinterpret_cast<void*>(GetProcAddress(controls, "InitCommonControlsEx")));
        if (initEx) {
            INITCOMMONCONTROLSEX icc = {sizeof icc, 0x7FF};
            initEx(&icc);
        }
    }
    // The folder browser's newer style and auto-completion need OLE.
    oleReady_ = SUCCEEDED(OleInitialize(nullptr));
}

void Win32Face::releaseUiModules() {
    introView.destroyHostWindow();
    licenseView.destroyHostWindow();
    std::free(introText_);
    introText_ = nullptr;
    if (richEdit1_) FreeLibrary(richEdit1_);
    if (richEdit2_) FreeLibrary(richEdit2_);
    richEdit1_ = richEdit2_ = nullptr;
    if (oleReady_) OleUninitialize();
    oleReady_ = false;
    if (icon) DestroyIcon(icon);
    if (bitmap) DeleteObject(bitmap);
    icon = nullptr;
    bitmap = nullptr;
}

int moduleMain(int, char**) {
    restrictDllSearch();
    runModule(win32Face());
}

}  // namespace zel
