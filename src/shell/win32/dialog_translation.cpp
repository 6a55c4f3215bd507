/*
 * Prepares each dialog from the message table. applyDialogLayout mirrors the dialog when
 * right-to-left text is wanted. translateDialog may resize the dialog by the table's scale
 * percentages, then translates its caption and the texts of up to MAX_CHILDREN children, moving
 * and resizing each child by the same percentages. The layout step must come first, because
 * translateDialog reads WS_EX_LAYOUTRTL to choose the edge children are measured from.
 */
#include "shell/win32/dialog_translation.h"

#include <cstring>

#include "shell/message_table.h"

namespace zel {

namespace {

constexpr int MAX_CHILDREN = 512;
constexpr int TEXT_ROOM = 1024;

bool rightToLeftWanted() {
    // 0 until looked up, then 1 (absent) or 2 (present).
    static int resource = 0;
    // The resource lookup runs once per process; later calls reuse the cached answer.
    if (resource == 0) resource = FindResourceA(nullptr, "RTL", MAKEINTRESOURCEA(5)) != nullptr ? 2 : 1;
    return messageTable.rightToLeft || resource == 2;
}

void translateWindowText(HWND window, const char* name) {
    char text[TEXT_ROOM];
    text[0] = 0;
    GetWindowTextA(window, text, sizeof text);
    // Windows with no text are left unchanged.
    if (text[0] == 0) return;
    char translated[TEXT_ROOM];
    translate(messageTable, text, translated, sizeof translated, name, TextKind::DIALOG);
    // The text is set only when the translation differs from it.
    if (std::strcmp(text, translated) != 0) SetWindowTextA(window, translated);
}

}  // namespace

void applyDialogLayout(HWND dialog) {
    if (!rightToLeftWanted()) return;
    SetWindowLongW(dialog, GWL_EXSTYLE, GetWindowLongW(dialog, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
}

void translateDialog(HWND dialog, const char* name) {
    int horizontal = 100, vertical = 100;
    dialogScale(messageTable, name, &horizontal, &vertical);
    const bool scaled = horizontal != 100 || vertical != 100;

    RECT w, client;
    GetWindowRect(dialog, &w);
    GetClientRect(dialog, &client);
    // bw and bh are how far the window exceeds its client area. bh is later reduced by one dialog
    // frame before the children are placed.
    const int bw = (w.right - w.left + 1) - client.right;
    int bh = (w.bottom - w.top + 1) - client.bottom;
    // Only the client area is scaled and the frame keeps its size. At 150%, a 200-pixel client
    // with a bw of 10 becomes 310 wide.
    if (scaled)
        SetWindowPos(dialog, nullptr, 0, 0, client.right * horizontal / 100 + bw, client.bottom * vertical / 100 + bh,
                     SWP_NOMOVE | SWP_NOZORDER);
    translateWindowText(dialog, name);
    bh -= GetSystemMetrics(SM_CYDLGFRAME);

    const bool mirrored = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    RECT grown;
    GetWindowRect(dialog, &grown);
    HWND first = GetWindow(dialog, GW_CHILD);
    HWND child = first;
    // Stops after MAX_CHILDREN children, or when the next-sibling chain wraps back to the first
    // child.
    for (int n = 0; child != nullptr && n < MAX_CHILDREN; ++n) {
        translateWindowText(child, name);
        if (scaled) {
            RECT k;
            GetWindowRect(child, &k);
            // A mirrored dialog places its children from its right edge,
            // and they moved with that edge when the dialog grew: measured
            // from the left, the layout would be mirrored back and pushed
            // out of the dialog by the growth.
            const int fromEdge = mirrored ? grown.right - k.right : k.left - w.left;
            // Half the border width is taken off the edge offset before it is scaled.
            const int x = (fromEdge - bw / 2) * horizontal / 100;
            const int y = ((k.top - w.top) - bh) * vertical / 100;
            const int width = (k.right - k.left + 1) * horizontal / 100;
            const int height = (k.bottom - k.top + 1) * vertical / 100;
            SetWindowPos(child, nullptr, x, y, width, height, SWP_NOZORDER);
        }
        child = GetWindow(child, GW_HWNDNEXT);
        if (child == first) break;
    }
}

}  // namespace zel
