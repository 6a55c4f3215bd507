// The start dialog "STARTDLG": introduction, destination, Install and
// Cancel, and the information window that replaces the introduction.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cstdlib>

#include "sys/error_state.h"
#include "sys/paths.h"
#include "resources/dialog_ids.h"
#include "resources/messages.h"
#include "shell/run_state.h"
#include "shell/start_flow.h"
#include "shell/win32/win32_face.h"

namespace zel {

namespace {

// The edit control 103 becomes a rich edit at the same place; when no rich
// edit can be made the edit stays.
void replaceTextArea(HWND dlg) {
    HWND edit = GetDlgItem(dlg, IDC_START_TEXT);
    if (!edit) return;
    RECT r;
    GetWindowRect(edit, &r);
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    // The edit gives up its ID before the rich edit is made with it, so GetDlgItem finds only the
    // new control; on failure the edit takes the ID back.
    SetWindowLongPtrW(edit, GWLP_ID, 0);
    // Sized one pixel wider and taller than the edit's rectangle.
    HWND rich = CreateWindowExA(0, "RichEdit", "",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | WS_TABSTOP | ES_READONLY |
                                    ES_AUTOVSCROLL | ES_MULTILINE,
                                r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, dlg,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_START_TEXT)),
                                GetModuleHandleW(nullptr), nullptr);
    if (!rich) {
        SetWindowLongPtrW(edit, GWLP_ID, IDC_START_TEXT);
        return;
    }
    // Placed right after the edit in the Z order, which keeps its tab position once the edit is
    // destroyed.
    SetWindowPos(rich, edit, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    DestroyWindow(edit);
    // The rich edit gets the dialog's font, as a created control does not take it by itself.
    SendMessageW(rich, WM_SETFONT, SendMessageW(dlg, WM_GETFONT, 0, 0), FALSE);
    // The text limit is raised to 4194304 characters, so long output is not cut at the default
    // limit.
    SendMessageW(rich, EM_EXLIMITTEXT, 0, 4194304);
}

// File-system auto-completion for the destination box, where the shell
// offers it (NT 5 and later, shlwapi already loaded).
void attachAutoComplete(HWND combo) {
    // The NT family clears the top bit of the version; the low byte is
    // the major version.
    const DWORD version = GetVersion();
    if ((version & 0x80000000u) != 0 || (version & 0xFF) < 5) return;
    HMODULE shlwapi = GetModuleHandleW(L"shlwapi.dll");
    if (!shlwapi) return;
    using AutoCompleteFn = HRESULT(WINAPI*)(HWND, DWORD);
    // Looked up at run time, so the program still starts where shlwapi lacks the function.
    auto fn = reinterpret_cast<AutoCompleteFn>(reinterpret_cast<void*>(GetProcAddress(shlwapi, "SHAutoComplete")));
    if (!fn) return;
    HWND edit = combo;
    char cls[16] = "";
    GetClassNameA(combo, cls, sizeof cls);
    // When the item is a combo box, its EDIT child takes the completion.
    if (compareNoCase(cls, "EDIT") != 0) edit = FindWindowExA(combo, nullptr, "EDIT", nullptr);
    if (edit) fn(edit, 0x10 /* file-system names only */);
}

class StartDialog : public Dialog {
public:
    explicit StartDialog(Win32Face& face) : face_(face), flow_(face) {}

protected:
    void onInit() override;
    bool onCommand(int id, int code) override;

private:
    void install();
    void cancel();

    Win32Face& face_;
    StartFlow flow_;
};

void StartDialog::onInit() {
    HWND dlg = window();
    runState.mainWindow = dlg;
    // The dialog becomes the owner of later prompts and error boxes.
    runState.errorBoxOwner = dlg;
    if (face_.icon) SendMessageW(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(face_.icon));
    if (face_.bitmap)
        SendDlgItemMessageW(dlg, IDC_START_BITMAP, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(face_.bitmap));
    // Must precede the introduction, since the view is laid over whatever control carries
    // IDC_START_TEXT.
    replaceTextArea(dlg);
    SendDlgItemMessageW(dlg, IDC_START_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));

    char destination[PATH_CAPACITY];
    flow_.defaultDestination(destination, sizeof destination);
    setText(IDC_START_DESTINATION, destination);
    attachAutoComplete(item(IDC_START_DESTINATION));

    flow_.open();
    if (!runState.infoShown && sfxSettings.silentMode == 0) face_.showIntroduction(item(IDC_START_TEXT), nullptr);
    // The default introduction is shown before this pass; an introduction the pass produced
    // replaces it below.
    flow_.runDialogPass();
    // The text is handed over: showIntroduction keeps it until the next one, otherwise it is freed
    // here.
    if (char* intro = flow_.takeIntroText()) {
        if (sfxSettings.silentMode == 0)
            face_.showIntroduction(item(IDC_START_TEXT), intro);
        else
            std::free(intro);
    }
    // The licence is asked only when the flow runs that step; declining ends the dialog before it
    // is shown.
    if (flow_.licenseStepRuns() && !face_.showLicense(flow_, dlg)) {
        flow_.declineLicense();
        end(1);
        return;
    }
    if (!flow_.runAfterLicensePass()) {
        end(1);
        return;
    }
    if (sfxSettings.silentMode == 2) EnableWindow(item(IDC_START_DESTINATION), FALSE);
    if (sfxSettings.tempMode) {
        EnableWindow(item(IDC_START_BROWSE), FALSE);
        EnableWindow(item(IDC_START_DESTINATION), FALSE);
    }
    // Automatic installs happen only in silent modes and while the run state is still 0.
    if (sfxSettings.silentMode != 0 && runState.runState == 0) {
        // Hidden runs install before the dialog is ever shown; visible
        // automatic runs once the dialog is up.
        if (sfxSettings.silentMode == 1) {
            // SendMessageW runs Install at once inside onInit, before the dialog loop starts.
            SendMessageW(dlg, WM_COMMAND, IDOK, 0);
        } else {
            // A modal dialog appears once its queue is empty: shown now, so
            // that it is up while the posted Install works.
            ShowWindow(dlg, SW_SHOW);
            PostMessageW(dlg, WM_COMMAND, IDOK, 0);
        }
    }
}

bool StartDialog::onCommand(int id, int) {
    switch (id) {
    case IDOK:
        install();
        return true;
    case IDCANCEL:
        cancel();
        return true;
    case IDC_START_BROWSE: {
        char path[PATH_CAPACITY];
        if (browseForFolder(window(), loadText(100), path)) setText(IDC_START_DESTINATION, path);
        return true;
    }
    default:
        return false;
    }
}

void StartDialog::install() {
    char destination[PATH_CAPACITY];
    getText(IDC_START_DESTINATION, destination, sizeof destination);
    // In close mode OK only ends the dialog, raising the run state to 2 first when a fatal error
    // stopped the run.
    if (runState.closeMode) {
        if (runState.stoppedByFatal) raiseRunState(2);
        end(1);
        return;
    }
    if (runState.extracting) return;  // a second press while working
    HWND text = item(IDC_START_TEXT);
    // Earlier error lines stay; otherwise the area is cleared for the install output.
    if (runState.errorCount == 0) SetWindowTextA(text, "");
    SetFocus(text);

    EnableWindow(item(IDC_START_BROWSE), FALSE);
    EnableWindow(item(IDC_START_DESTINATION), FALSE);
    EnableWindow(item(IDOK), FALSE);
    bool entered = flow_.install(destination);
    // Destination and Browse stay disabled; only OK comes back, for the close step.
    EnableWindow(item(IDOK), TRUE);
    runState.extracting = false;
    // A false result from the flow ends the dialog with 0.
    if (!entered) {
        end(0);
        return;
    }
    if (runState.errorCount > 0) {
        // With errors the dialog stays open, shown if hidden, so the lines can be read; the next
        // OK ends it through the close-mode branch.
        runState.closeMode = true;
        setText(IDOK, loadText(125));
        ShowWindow(window(), SW_SHOW);
        MessageBoxA(window(), loadText(summaryMessageId(errorState.code)), loadText(126), MB_OK | MB_ICONEXCLAMATION);
    } else {
        end(1);
    }
}

void StartDialog::cancel() {
    // While extracting, Cancel raises the state to 1; only with no errors yet, or when not
    // extracting, is it raised to 2 and the dialog ended.
    if (runState.extracting) raiseRunState(1);
    if (!runState.extracting || runState.errorCount == 0) {
        // While extracting, the dialog ends when the Install handler
        // returns.
        raiseRunState(2);
        end(0);
    }
}

}  // namespace

void Win32Face::runStartDialog() {
    StartDialog dialog(*this);
    if (dialog.run("STARTDLG", nullptr) == -1) {
        // Without its window the run cannot be confirmed.
        raiseRunState(2);
    }
}

// The default introduction while it is shown. Not a member: the face is
// initialised at compile time, and a 2 KB member would be stored in the
// module as zeros.
static char defaultIntro[2048];

void Win32Face::showIntroduction(HWND textControl, char* text) {
    const char* shown = text;
    if (text == nullptr) {
        // A null text means the built-in introduction, written into the static buffer so it
        // outlives this call.
        defaultIntroduction(defaultIntro, sizeof defaultIntro);
        shown = defaultIntro;
    }
    introView.showText(GetModuleHandleW(nullptr), textControl, shown);
    // The view shows its text until the next one: the old one goes now.
    std::free(introText_);
    // introText_ owns text from here; null owns nothing, as the default lives in defaultIntro.
    introText_ = text;
}

void Win32Face::setTitle(const char* title) {
    if (promptOwner()) SetWindowTextA(promptOwner(), title);
}

void Win32Face::setDestination(const char* path, const char* listEntry) {
    HWND dlg = promptOwner();
    if (!dlg) return;
    HWND box = GetDlgItem(dlg, IDC_START_DESTINATION);
    // listEntry joins the list, and path too when it differs ignoring case; the box then shows
    // path, or is emptied when path is null.
    if (listEntry && *listEntry) SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(listEntry));
    if (path && listEntry && compareNoCase(path, listEntry) != 0)
        SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
    SetWindowTextA(box, path ? path : "");
}

void Win32Face::setTempDestination(const char* path) {
    HWND dlg = promptOwner();
    if (!dlg) return;
    SetDlgItemTextA(dlg, IDC_START_DESTINATION, path);
    EnableWindow(GetDlgItem(dlg, IDC_START_DESTINATION), FALSE);
    EnableWindow(GetDlgItem(dlg, IDC_START_BROWSE), FALSE);
}

bool Win32Face::askTempMode(const char* question, const char* title) {
    return MessageBoxA(promptOwner(), question, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool Win32Face::hideWhileWaiting() {
    HWND dlg = promptOwner();
    // True only when this call hid the dialog, so the caller can tell whether it hid anything.
    if (!dlg || !IsWindowVisible(dlg)) return false;
    ShowWindow(dlg, SW_HIDE);
    return true;
}

void Win32Face::showAfterWaiting() {
    if (promptOwner()) ShowWindow(promptOwner(), SW_SHOW);
}

void Win32Face::showDestinationFailure(const char* text) {
    MessageBoxA(promptOwner(), text, loadText(126), MB_OK | MB_ICONEXCLAMATION);
}

void Win32Face::appendInfoLine(bool isError, const char* text) {
    HWND dlg = promptOwner();
    if (!dlg) return;
    HWND control = GetDlgItem(dlg, IDC_START_TEXT);
    if (!control) return;
    // The first line replaces the introduction once per run: its browser window goes, and the text
    // control is shown and emptied.
    if (!runState.infoShown) {
        introView.destroyHostWindow();
        ShowWindow(control, SW_SHOW);
        SetWindowTextA(control, "");
        runState.infoShown = true;
    }
    // A position past any text puts the caret at the end, so text is appended.
    SendMessageA(control, EM_SETSEL, 100000000, 100000000);
    CHARFORMATA format = {};
    format.cbSize = sizeof format;
    // Normal lines take only the bold bit of the default format; error lines get bold dark red.
    SendMessageA(control, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    CHARFORMATA applied = {};
    applied.cbSize = sizeof applied;
    if (isError) {
        applied.dwMask = CFM_BOLD | CFM_COLOR;
        applied.dwEffects = CFE_BOLD;
        applied.crTextColor = RGB(160, 0, 0);
    } else {
        applied.dwMask = CFM_BOLD;
        applied.dwEffects = format.dwEffects & CFE_BOLD;
    }
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&applied));
    SendMessageA(control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    SendMessageA(control, EM_SETSEL, 100000000, 100000000);
    if (isError) {
        applied.dwMask = CFM_BOLD | CFM_COLOR;
        // The mask covers bold and colour while only auto-colour is set, so bold is cleared too
        // and the line break and later lines lose the error style.
        applied.dwEffects = CFE_AUTOCOLOR;
        SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&applied));
    }
    SendMessageA(control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}

void Win32Face::showProgress(uint64_t archiveSize, uint64_t position, uint64_t, uint64_t) {
    HWND dlg = promptOwner();
    if (dlg) {
        uint32_t percent = percentOf(static_cast<uint32_t>(position), static_cast<uint32_t>(archiveSize));
        // The bar's range is 0 to 100, set in onInit.
        SendDlgItemMessageW(dlg, IDC_START_PROGRESS, PBM_SETPOS, percent, 0);
    }
    // Runs even without a dialog, so one pending message is handled at each progress step.
    keepAlive();
}

void Win32Face::keepAlive() {
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32Face::finishFatal() {
    HWND dlg = promptOwner();
    // Close mode turns OK into the closing button for the rest of the run.
    runState.closeMode = true;
    if (dlg) SetDlgItemTextA(dlg, IDOK, loadText(125));
    runState.extracting = false;
    runState.stoppedByFatal = true;
    if (dlg) {
        ShowWindow(dlg, SW_SHOW);
        EnableWindow(GetDlgItem(dlg, IDOK), TRUE);
        // With no script and no info lines there is nothing to read, so the dialog closes at once
        // through its close-mode OK.
        if (sfxSettings.scriptLength == 0 && !runState.infoShown) SendMessageW(dlg, WM_COMMAND, IDOK, 0);
        MSG msg;
        // A local loop keeps the dialog usable until the run state reaches 2, WM_QUIT arrives or
        // GetMessageW fails.
        while (runState.runState != 2 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (!IsDialogMessageW(dlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    // The base class's fatal handling follows once the dialog has closed or when there is none.
    ModuleFace::finishFatal();
}

}  // namespace zel
