// The Windows face of the module: the start dialog and its prompts.
#include <windows.h>

#include "shell/run_state.h"
#include "shell/startup.h"

namespace zel {

namespace {

class Win32Face : public ModuleFace {
public:
    void runStartDialog() override {}
};

// Restricts library loading to the system folder before anything else runs:
// installers are started from download folders, where a planted DLL with a
// system name must never be picked up.
void restrictDllSearch() {
    using SetDirsFn = BOOL(WINAPI*)(DWORD);
    HMODULE k32 = GetModuleHandleW(L"kernel32.dll");
    if (!k32) return;
    auto fn = reinterpret_cast<SetDirsFn>(
        reinterpret_cast<void*>(GetProcAddress(k32, "SetDefaultDllDirectories")));
    if (fn) fn(0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
}

}  // namespace

int moduleMain(int, char**) {
    restrictDllSearch();
    static Win32Face face;
    runModule(face);
}

}  // namespace zel
