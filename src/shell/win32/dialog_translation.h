// The message block's side of every dialog: the right-to-left layout and
// the translated, optionally scaled dialog. Called first by the one dialog
// procedure all dialogs run through.
#pragma once
#include <windows.h>

namespace zel {

// On WM_SETFONT, before the dialog's controls are created: the
// right-to-left layout when the message block (or a dialog resource "RTL")
// asks for it.
void applyDialogLayout(HWND dialog);

// On WM_INITDIALOG, before the dialog's own opening code: the scale entry
// of the dialog, its caption and every control text translated (kind
// dialog, context the resource name).
void translateDialog(HWND dialog, const char* name);

}  // namespace zel
