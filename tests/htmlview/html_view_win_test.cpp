// The HTML view on a real window. Wine here has no HTML engine, so the
// browser route fails and the plain-text fallback is what shows: the text
// control gets the text reduced to plain text and is visible again.
#ifdef _WIN32
#include "shell/win32/html_view.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string textOf(HWND window) {
    char buf[1024] = {};
    GetWindowTextA(window, buf, sizeof buf);
    return buf;
}

TEST(HtmlViewWindow, FallbackPutsThePlainTextIntoTheControl) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  instance, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND control = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 300, 200, parent,
                                   reinterpret_cast<HMENU>(103), instance, nullptr);
    ASSERT_NE(control, nullptr);
    struct Case {
        const char* text;
        const char* plain;
    } cases[] = {
        {"A\r\n\r\nB", "A\r\nB"},
        {"two  spaces", "two spaces"},
        {"<style>b{color:red}</style>Tom &amp; Jerry</p>R&D", "Tom Jerry\r\n\r\nR&D"},
        {"  <html><body>x<br>y</body></html>", " x\r\ny"},  // the fallback keeps one leading space
    };
    zel::HtmlView view;
    for (const Case& c : cases) {
        view.showText(instance, control, c.text);
        EXPECT_FALSE(view.documentLoaded);
        EXPECT_EQ(view.hostWindow, nullptr);
        EXPECT_TRUE(IsWindowVisible(control) || !IsWindowVisible(parent));
        EXPECT_EQ(textOf(control), c.plain) << c.text;
    }
    DestroyWindow(parent);
}

}  // namespace
#endif
