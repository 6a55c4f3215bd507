// The Windows face: the start dialog, its information window and the
// prompts, all loaded from the module's resources. Internal to this folder.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "shell/prompts.h"
#include "shell/run_state.h"
#include "shell/start_flow.h"
#include "shell/win32/html_view.h"

namespace zel {

// ---- Dialogs ---------------------------------------------------------------

// One modal dialog from the resources. Every dialog of the module runs
// through dialogEntry, which hands each message first to dialogHook with
// the dialog's resource name, then to the dialog object.
class Dialog {
public:
    virtual ~Dialog() = default;
    // Runs the template name owned by owner; the result of end(), or -1
    // when the dialog could not be shown.
    INT_PTR run(const char* name, HWND owner);

    const char* name() const { return name_; }
    HWND window() const { return hwnd_; }

protected:
    virtual void onInit() {}
    // A WM_COMMAND from control id; true when handled.
    virtual bool onCommand(int id, int code) = 0;
    // Any other message; the result of the dialog procedure.
    virtual INT_PTR onMessage(UINT, WPARAM, LPARAM) { return FALSE; }

    void end(INT_PTR result) { EndDialog(hwnd_, result); }
    HWND item(int id) const { return GetDlgItem(hwnd_, id); }
    void setText(int id, const char* text) const { SetDlgItemTextA(hwnd_, id, text); }
    // Reads the text of control id into out (capacity bytes, terminated).
    void getText(int id, char* out, int capacity) const;

private:
    friend INT_PTR CALLBACK dialogEntry(HWND, UINT, WPARAM, LPARAM);
    const char* name_ = "";
    HWND hwnd_ = nullptr;
};

INT_PTR CALLBACK dialogEntry(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Every dialog message passes here first, with the dialog's resource name
// ("STARTDLG", "LICENSEDLG", ...): the place where the dialogs' texts are
// translated. True when the hook has handled the message.
bool dialogHook(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, const char* dialogName);

// ---- Text helpers ----------------------------------------------------------

// Appends text to out (capacity bytes, always terminated); the text is cut
// where it does not fit. Returns out.
char* appendBounded(char* out, size_t capacity, const char* text);

// value with the user's thousands separator (at most 19 characters).
void formatNumber(uint32_t value, char* out, size_t capacity);
// "modified on <date> <time>" for a local time, in the user's formats.
void formatModifiedOn(const SYSTEMTIME& local, char* out, size_t capacity);

// ---- Pickers and system modules -------------------------------------------

// The shell's folder browser; true with the chosen path in pathOut (1024
// bytes).
bool browseForFolder(HWND owner, const char* title, char* pathOut);
// The open-file dialog for a volume; true with the chosen name in nameInOut
// (1024 bytes). pattern may be null.
bool browseForVolume(HWND owner, char* nameInOut, const char* title, const char* pattern);

// A module of the system folder, never one found next to the program or in
// the current directory. Null when it is missing.
HMODULE loadSystemModule(const wchar_t* name);

// ---- The face ---------------------------------------------------------------

class Win32Face : public PromptingFace {
public:
    void initUiModules() override;
    void runStartDialog() override;
    void releaseUiModules() override;

    void appendInfoLine(bool isError, const char* text) override;
    void showProgress(uint64_t archiveSize, uint64_t position, uint64_t entrySize, uint64_t entryWritten) override;
    bool askNextVolume(char* nameInOut, size_t capacity) override;
    // A write failed: Retry or Cancel in a box owned by the start dialog.
    bool askRetryWrite(const char* fileName) override;
    void finishFatal() override;
    void keepAlive() override;
    void showDestinationFailure(const char* text) override;

    // The script's window side.
    void setTitle(const char* title) override;
    void setDestination(const char* path, const char* listEntry) override;
    void setTempDestination(const char* path) override;
    bool askTempMode(const char* question, const char* title) override;
    void setLicenseCaption(const char* caption) override;
    bool hideWhileWaiting() override;
    void showAfterWaiting() override;

    // The licence dialog, owned by owner; it runs the script's licence pass
    // and ends at once as accepted when the script has no licence. True
    // when accepted.
    bool showLicense(StartFlow& flow, HWND owner);
    // The licence dialog while it is open.
    HWND licenseWindow = nullptr;

    HICON icon = nullptr;
    HBITMAP bitmap = nullptr;
    // The introduction over the start dialog's text area and the licence
    // over the licence dialog's; each shows its text until the next one.
    HtmlView introView;
    HtmlView licenseView;
    // Shows text (a heap text this face now owns, or null for the default
    // introduction) as the introduction over textControl.
    void showIntroduction(HWND textControl, char* text);

protected:
    ReplaceChoice replaceDialog(const char* fileName, uint32_t newSize, uint32_t newDosTime) override;
    bool renameDialog(char* newName, size_t capacity) override;
    bool passwordDialog(const char* name, char* out, size_t capacity) override;

private:
    char* introText_ = nullptr;
    HMODULE richEdit1_ = nullptr;
    HMODULE richEdit2_ = nullptr;
    bool oleReady_ = false;
};

Win32Face& win32Face();

// The owner of prompts: the start dialog while it exists.
inline HWND promptOwner() { return static_cast<HWND>(runState.mainWindow); }

}  // namespace zel
