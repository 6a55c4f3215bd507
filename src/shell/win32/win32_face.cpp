// The Windows face of the module: the start dialog and its prompts.
#include <windows.h>

#include <cstdlib>

#include "resources/messages.h"
#include "shell/prompts.h"
#include "shell/run_state.h"
#include "shell/start_flow.h"
#include "shell/startup.h"

namespace zel {

namespace {

class Win32Face : public PromptingFace {
public:
    void runStartDialog() override;
    // The destination the script's Path or TempMode proposes.
    void setDestination(const char* path, const char*) override { lstrcpynA(destination_, path, PATH_CAPACITY); }
    void setTempDestination(const char* path) override { lstrcpynA(destination_, path, PATH_CAPACITY); }

protected:
    // Without the dialogs, questions are not asked: the caller's default
    // answer stands, and passwords count as refused.
    ReplaceChoice replaceDialog(const char*, uint32_t, uint32_t) override { return ReplaceChoice::Unavailable; }
    bool renameDialog(char*, size_t) override { return false; }
    bool passwordDialog(const char*, char*, size_t) override { return false; }

private:
    char destination_[PATH_CAPACITY];
};

void Win32Face::runStartDialog() {
    StartFlow flow(*this);
    flow.defaultDestination(destination_, sizeof destination_);
    flow.open();
    if (sfxSettings.silentMode == 0) {
        // The interactive start dialog is not part of this build yet.
        MessageBoxA(nullptr,
                    "This installer can only run silently for now.\n"
                    "Start it with the /s switch to install into the current folder.",
                    loadText(126), MB_OK | MB_ICONEXCLAMATION);
        raiseRunState(2);
        return;
    }
    // Without the dialogs: the script's passes as a silent run has them
    // (no licence with /s).
    flow.runDialogPass();
    std::free(flow.takeIntroText());
    if (!flow.runAfterLicensePass()) return;
    flow.install(destination_);
}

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
