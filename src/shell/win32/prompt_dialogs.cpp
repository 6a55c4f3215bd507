// The prompts: licence, replace with its rename dialog, password and next
// volume. What the answers mean for the run is decided in shell/prompts.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>

#include "resources/dialog_ids.h"
#include "resources/messages.h"
#include "shell/run_state.h"
#include "shell/win32/win32_face.h"
#include "sys/paths.h"

namespace zel {

namespace {

class LicenseDialog : public Dialog {
public:
    LicenseDialog(StartFlow& flow, Win32Face& face) : flow_(flow), face_(face) {}

protected:
    void onInit() override {
        // Kept in the face so setLicenseCaption reaches this dialog while the licence pass runs;
        // showLicense clears it afterwards.
        face_.licenseWindow = window();
        if (face_.bitmap)
            SendDlgItemMessageW(window(), IDC_LICENSE_BITMAP, STM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(face_.bitmap));
        // The licence pass has this dialog as its window (its caption).
        char* text = flow_.runLicensePass();
        if (text == nullptr) {
            // Ending with 1 makes showLicense report the licence as accepted.
            end(1);  // no licence: accepted without being shown
            return;
        }
        // Kept until the destructor, because the view reads the text while its host window exists.
        text_ = text;
        face_.licenseView.showText(GetModuleHandleW(nullptr), item(IDC_LICENSE_TEXT), text_);
    }
    bool onCommand(int id, int) override {
        if (id != IDOK && id != IDCANCEL) return false;
        end(id == IDOK ? 1 : 0);
        return true;
    }

public:
    // The host window goes before the text is freed, since the view keeps the text's pointer while
    // its window exists.
    ~LicenseDialog() override {
        face_.licenseView.destroyHostWindow();
        std::free(text_);
    }

private:
    StartFlow& flow_;
    Win32Face& face_;
    char* text_ = nullptr;
};

// "<size> bytes".
void sizeText(uint32_t size, char* out, size_t capacity) {
    formatNumber(size, out, capacity);
    appendBounded(out, capacity, " ");
    appendBounded(out, capacity, loadText(128));
}

class ReplaceDialog : public Dialog {
public:
    ReplaceDialog(const char* fileName, uint32_t newSize, uint32_t newDosTime)
        : fileName_(fileName), newSize_(newSize), newDosTime_(newDosTime) {}
    // Stays Cancel unless a handled button sets it; replaceDialog returns it when the dialog ran.
    ReplaceChoice choice = ReplaceChoice::Cancel;

protected:
    void onInit() override;
    bool onCommand(int id, int) override;

private:
    const char* fileName_;
    uint32_t newSize_;
    uint32_t newDosTime_;
    HICON icon_ = nullptr;
};

void ReplaceDialog::onInit() {
    char shown[1024];
    // A display copy of the name, bounded by the 1024-byte buffer, goes into the name field.
    convertSlashes(const_cast<char*>(fileName_), shown, sizeof shown);
    setText(IDC_REPLACE_NAME, shown);

    SHFILEINFOA info = {};
    // SHGFI_ICON has the shell create an icon this dialog must destroy; onCommand does so before
    // ending.
    if (SHGetFileInfoA(fileName_, 0, &info, sizeof info, SHGFI_ICON)) icon_ = info.hIcon;
    if (icon_) SendDlgItemMessageW(window(), IDC_REPLACE_OLD_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);

    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(fileName_, &found);
    // FindFirstFileA gives size, time and attributes of the existing file without opening it; the
    // handle is closed at once.
    if (h == INVALID_HANDLE_VALUE) return;  // size and date fields stay empty
    FindClose(h);
    bool isDir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

    char text[128];
    FILETIME local;
    SYSTEMTIME st;
    // The stored write time is UTC and is turned into local time before being shown.
    if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &st)) {
        formatModifiedOn(st, text, sizeof text);
        setText(IDC_REPLACE_OLD_DATE, text);
    }
    // Folders show no size; only the low 32 bits of the size are shown.
    if (!isDir) {
        sizeText(found.nFileSizeLow, text, sizeof text);
        setText(IDC_REPLACE_OLD_SIZE, text);
    }
    // The same shell icon serves the new file, which has the same name.
    if (icon_) SendDlgItemMessageW(window(), IDC_REPLACE_NEW_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
    // The new time is already local: no zone change.
    FILETIME ft;
    // The DOS value holds the date in its high 16 bits and the time in its low 16 bits.
    if (DosDateTimeToFileTime(static_cast<WORD>(newDosTime_ >> 16), static_cast<WORD>(newDosTime_), &ft) &&
        FileTimeToSystemTime(&ft, &st)) {
        formatModifiedOn(st, text, sizeof text);
        setText(IDC_REPLACE_NEW_DATE, text);
    }
    // The new size shows for files, and for a folder only when it is non-zero.
    if (!isDir || newSize_ != 0) {
        sizeText(newSize_, text, sizeof text);
        setText(IDC_REPLACE_NEW_SIZE, text);
    }
}

bool ReplaceDialog::onCommand(int id, int) {
    switch (id) {
    case IDC_REPLACE_YES: choice = ReplaceChoice::Yes; break;
    case IDC_REPLACE_YES_ALL: choice = ReplaceChoice::YesToAll; break;
    case IDC_REPLACE_NO: choice = ReplaceChoice::No; break;
    case IDC_REPLACE_NO_ALL: choice = ReplaceChoice::NoToAll; break;
    case IDC_REPLACE_RENAME: choice = ReplaceChoice::Rename; break;
    case IDC_REPLACE_CANCEL:
    case IDCANCEL: choice = ReplaceChoice::Cancel; break;
    default: return false;
    }
    // The shell's icon goes before the dialog does, whatever the answer.
    if (icon_) {
        SendDlgItemMessageW(window(), IDC_REPLACE_OLD_ICON, STM_SETICON, 0, 0);
        SendDlgItemMessageW(window(), IDC_REPLACE_NEW_ICON, STM_SETICON, 0, 0);
        DestroyIcon(icon_);
        icon_ = nullptr;
    }
    // Every handled button ends with 1; the answer travels in choice, not in the result.
    end(1);
    return true;
}

// A prompt whose answer is the text of one edit control: OK reads it into
// the caller's buffer and ends with 1; Cancel, the close box and Escape end
// with 0.
class EditPromptDialog : public Dialog {
public:
    EditPromptDialog(int answerId, char* out, size_t capacity) : answerId_(answerId), out_(out), capacity_(capacity) {}

protected:
    bool onCommand(int id, int) override {
        if (id == IDOK) {
            // Bounded by the caller's capacity, cast to int for the window call.
            getText(answerId_, out_, static_cast<int>(capacity_));
            end(1);
        } else if (id == IDCANCEL) {
            end(0);
        } else {
            return false;
        }
        return true;
    }

    int answerId_;
    char* out_;
    size_t capacity_;
};

// The old name in both edits; the answer is edit 102.
class RenameDialog : public EditPromptDialog {
public:
    RenameDialog(char* name, size_t capacity) : EditPromptDialog(IDC_RENAME_NEW, name, capacity) {}

protected:
    void onInit() override {
        // out_ holds the old name on entry and receives the new one on OK.
        setText(IDC_RENAME_OLD, out_);
        setText(IDC_RENAME_NEW, out_);
    }
};

class PasswordDialog : public EditPromptDialog {
public:
    PasswordDialog(const char* name, char* out, size_t capacity)
        : EditPromptDialog(IDC_PASSWORD_EDIT, out, capacity), name_(name) {}

protected:
    void onInit() override { setText(IDC_PASSWORD_NAME, name_); }
    bool onCommand(int id, int code) override {
        bool handled = EditPromptDialog::onCommand(id, code);
        // The typed password does not stay in the control.
        if (id == IDOK) setText(IDC_PASSWORD_EDIT, "");
        return handled;
    }

private:
    const char* name_;
};

class NextVolumeDialog : public EditPromptDialog {
public:
    NextVolumeDialog(char* name, size_t capacity) : EditPromptDialog(IDC_VOLUME_NAME, name, capacity) {}

protected:
    void onInit() override { setText(IDC_VOLUME_NAME, out_); }
    bool onCommand(int id, int code) override {
        // Every other command goes to the base, so OK and Cancel act as in each edit prompt.
        if (id != IDC_VOLUME_BROWSE) return EditPromptDialog::onCommand(id, code);
        char pattern[1024];
        copyTextBounded(pattern, sizeof pattern, nameStart(out_));
        char chosen[1024];
        copyTextBounded(chosen, sizeof chosen, out_);
        // The pattern is the part of the name from nameStart on, the start is the whole name; the
        // edit changes only when browsing returns a choice.
        if (browseForVolume(window(), chosen, loadText(123), pattern)) setText(IDC_VOLUME_NAME, chosen);
        return true;
    }
};

}  // namespace

bool Win32Face::showLicense(StartFlow& flow, HWND owner) {
    LicenseDialog dialog(flow, *this);
    INT_PTR result = dialog.run("LICENSEDLG", owner);
    // Cleared once the dialog is gone, so setLicenseCaption does nothing afterwards.
    licenseWindow = nullptr;
    return result == 1;
}

void Win32Face::setLicenseCaption(const char* caption) {
    if (licenseWindow) SetWindowTextA(licenseWindow, caption);
}

ReplaceChoice Win32Face::replaceDialog(const char* fileName, uint32_t newSize, uint32_t newDosTime) {
    ReplaceDialog dialog(fileName, newSize, newDosTime);
    // -1 means the dialog could not be shown; the caller gets Unavailable rather than Cancel.
    if (dialog.run("REPLACEFILEDLG", promptOwner()) == -1) return ReplaceChoice::Unavailable;
    return dialog.choice;
}

bool Win32Face::renameDialog(char* newName, size_t capacity) {
    RenameDialog dialog(newName, capacity);
    return dialog.run("RENAMEDLG", promptOwner()) == 1;
}

bool Win32Face::passwordDialog(const char* name, char* out, size_t capacity) {
    PasswordDialog dialog(name, out, capacity);
    return dialog.run("GETPASSWORD1", promptOwner()) == 1;
}

bool Win32Face::askRetryWrite(const char* fileName) {
    // The last error is saved around the message box, which may change it, so the caller still
    // sees the error of the failed write.
    DWORD saved = GetLastError();
    char text[MESSAGE_CAPACITY];
    formatMessage(text, loadText(116), fileName);
    int answer = MessageBoxA(static_cast<HWND>(runState.errorBoxOwner), text, loadText(126),
                             MB_RETRYCANCEL | MB_ICONWARNING);
    SetLastError(saved);
    return answer == IDRETRY;
}

bool Win32Face::askNextVolume(char* nameInOut, size_t capacity) {
    NextVolumeDialog dialog(nameInOut, capacity);
    return dialog.run("ASKNEXTVOL", promptOwner()) == 1;
}

}  // namespace zel
