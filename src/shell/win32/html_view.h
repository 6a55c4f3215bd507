// The introduction and licence as HTML pages in the system's web browser
// control ("Shell.Explorer"), placed over a dialog's text control; where the
// control cannot show the page, the text reduced to plain text goes into
// the text control itself.
#pragma once
#include <windows.h>

struct IWebBrowser2;

namespace zel {

class HtmlHostSite;

class HtmlView {
public:
    HtmlView() = default;
    // Uninitialises OLE when this view initialised it.
    ~HtmlView();
    HtmlView(const HtmlView&) = delete;
    HtmlView& operator=(const HtmlView&) = delete;

    // Shows text (owned by the caller, kept until the next call) over
    // textControl: as a page in a host window of the browser, or as plain
    // text in textControl when the browser route fails.
    void showText(HINSTANCE instance, HWND textControl, const char* text);
    // Destroys the host window, when there is one, and forgets it.
    void destroyHostWindow();

    HINSTANCE instance = nullptr;
    HWND hostWindow = nullptr;
    HtmlHostSite* site = nullptr;
    IWebBrowser2* browser = nullptr;
    const char* text = nullptr;
    bool oleReady = false;
    bool documentLoaded = false;
};

// Builds the page of text and loads it into the view's browser; sets
// documentLoaded when the browser took it.
void loadHtmlDocument(HtmlView& view, const char* text);

}  // namespace zel
