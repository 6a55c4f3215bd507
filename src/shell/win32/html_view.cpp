/*
 * Shows a page of text in the system's web browser control, embedded in a child host window laid
 * over a dialog's text control. When the control cannot be made or does not take the page, the
 * text goes into the text control as plain text. showText creates the host window with the view as
 * its creation parameter. At WM_NCCREATE hostProcedure stores that pointer, and at WM_CREATE
 * createBrowser embeds the control through an HtmlHostSite, navigates to a blank page and streams
 * in the built page. documentLoaded, set during that creation, tells showText afterwards which
 * route won, and WM_DESTROY closes the control and releases the site.
 */
#include "shell/win32/html_view.h"

#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <cstdlib>
#include <cstring>

#include "htmlview/html_page.h"
#include "htmlview/text_convert.h"

namespace zel {

namespace {

const wchar_t HOST_CLASS[] = L"TavHtmlClassName";
// Upper bound, in milliseconds, on how long waitForDocument polls for the browser's document
// before the page is given up.
constexpr DWORD DOCUMENT_WAIT_MS = 10000;

// A BSTR made in place: the length in bytes in front of the characters.
// The browser only reads the strings we pass, so no allocation is needed.
template <size_t N>
struct FixedBstr {
    // Byte count without the terminator, placed right before text so that a BSTR pointing at text
    // finds its length where the BSTR layout expects it.
    DWORD bytes;
    wchar_t text[N];
    // The BSTR is the address of the characters, not of the struct; const is cast away because the
    // browser interfaces take a non-const BSTR.
    BSTR get() const { return const_cast<BSTR>(text); }
};
// 11 characters of two bytes each give 22 bytes; the twelfth element holds the terminating zero,
// which the length does not count.
const FixedBstr<12> aboutBlank = {11 * sizeof(wchar_t), L"about:blank"};

// The windows of the NT family up to version 4 have no usable control.
bool browserUnavailable() {
    const DWORD version = GetVersion();
    const DWORD major = version & 0xFF;
    // The low byte of GetVersion is the major version and a set top bit marks the Windows 95 line;
    // a clear top bit with major 1 to 4 (NT 4.0 gives 4) is rejected, while major 5 and up pass.
    return (version & 0x80000000u) == 0 && major >= 1 && major <= 4;
}

// The Windows 95 line before build 1998 takes no UTF-8 page.
bool utf8Pages() {
    const DWORD version = GetVersion();
    // On the Windows 95 line bits 16 to 30 hold the build number, masked here from the top bit;
    // the NT family always gets UTF-8 pages.
    return (version & 0x80000000u) == 0 || ((version >> 16) & 0x7FFF) >= 1998;
}

// The browser shows pages through the system's HTML document engine. Where
// that engine cannot be created (a system without it, such as Wine without
// its HTML engine) the browser would only time out on its document, so the
// route counts as failed at once.
bool htmlEngineAvailable() {
    static const CLSID HTML_DOCUMENT = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};
    IUnknown* engine = nullptr;
    // A single instance is created and released as a probe; only whether creation succeeds
    // matters.
    if (FAILED(CoCreateInstance(HTML_DOCUMENT, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&engine))))
        return false;
    engine->Release();
    return true;
}

}  // namespace

// The site the browser control is embedded in: client site, in-place site,
// in-place frame and an IDispatch that knows no names.
class HtmlHostSite : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch {
public:
    explicit HtmlHostSite(HWND host) : hostWindow(host) {}

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // IUnknown maps to the IOleClientSite base so that every identity query yields the same
        // pointer, as COM identity requires.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
            *out = static_cast<IOleClientSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceSite))
            *out = static_cast<IOleInPlaceSite*>(this);
        else if (IsEqualIID(riid, IID_IOleInPlaceFrame))
            *out = static_cast<IOleInPlaceFrame*>(this);
        else if (IsEqualIID(riid, IID_IDispatch))
            *out = static_cast<IDispatch*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // Each successful query adds a reference, which the caller releases.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is copied before the object may be deleted, so the return reads no freed
        // member.
        const ULONG left = --references;
        if (left == 0) {
            // The site holds the control's reference from createBrowser; it goes with the site.
            if (control) control->Release();
            delete this;
        }
        return left;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (site and frame)
    STDMETHODIMP GetWindow(HWND* window) override {
        // Once the host window is gone S_FALSE is returned and *window is left untouched.
        if (!IsWindow(hostWindow)) return S_FALSE;
        *window = hostWindow;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The frame handed out is this same object, so it takes a reference the control releases;
        // no separate document window is offered.
        AddRef();
        *document = nullptr;
        // Position and clip both cover the host's whole client area; they stay empty if
        // GetClientRect fails.
        RECT client = {0, 0, 0, 0};
        GetClientRect(hostWindow, &client);
        *position = client;
        *clip = client;
        info->cb = 20;
        info->fMDIApp = FALSE;
        info->hwndFrame = hostWindow;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow
    STDMETHODIMP GetBorder(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return E_NOTIMPL; }

    // IOleInPlaceFrame
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_OK; }

    // IDispatch
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        // Every name lookup fails and Invoke finds no member, so the control gets no property
        // values from its site through this interface.
        if (ids) ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }

    // Starts at 1 for the reference held through view.site, which closeBrowser drops.
    ULONG references = 1;
    HWND hostWindow;
    // The control's IUnknown, set by createBrowser and released with the site; null when creation
    // failed.
    IUnknown* control = nullptr;
    // The control's rectangle in host client coordinates, passed to DoVerb and kept current by
    // WM_SIZE.
    RECT position = {0, 0, 0, 0};

private:
    // Private so the site can only be destroyed through Release.
    virtual ~HtmlHostSite() = default;
};

namespace {

// Creating the browser when the host window is created.
void createBrowser(HtmlView& view, HWND host) {
    // Without a control or HTML engine no site is made; browser stays null, documentLoaded stays
    // false, and showText falls back to plain text.
    if (browserUnavailable() || !htmlEngineAvailable()) return;
    HtmlHostSite* site = new HtmlHostSite(host);
    // The site is stored in the view at once, so closeBrowser releases it even when a later step
    // returns early.
    view.site = site;
    GetClientRect(host, &site->position);
    CLSID clsid;
    // A failure leaves site->control null; the site remains for closeBrowser to release.
    if (FAILED(CLSIDFromProgID(L"Shell.Explorer", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&site->control))))
        return;
    IOleObject* object = nullptr;
    if (FAILED(site->control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) return;
    // The client site is set before activation so the control can ask it for its window and frame.
    object->SetClientSite(static_cast<IOleClientSite*>(site));
    IPersistStreamInit* init = nullptr;
    if (SUCCEEDED(site->control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&init)))) {
        // InitNew puts the control into an initialised empty state before activation; a control
        // without this interface is activated as it is.
        init->InitNew();
        init->Release();
    }
    // In-place activation, showing and UI activation follow in that order, each over the client
    // rectangle taken above.
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(site), 0, host, &site->position);
    object->DoVerb(OLEIVERB_SHOW, nullptr, static_cast<IOleClientSite*>(site), 0, host, &site->position);
    object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite*>(site), 0, host, &site->position);
    object->Release();
    if (FAILED(site->control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&view.browser)))) {
        view.browser = nullptr;
        return;
    }
    // Offline mode makes the control work from local data only.
    view.browser->put_Offline(VARIANT_TRUE);
    // The page loads while the host window is still being created, so showText can read
    // documentLoaded right after CreateWindowExW returns.
    loadHtmlDocument(view, view.text);
}

// Closing the control when the host window is destroyed.
void closeBrowser(HtmlView& view) {
    // The browser interface holds its own reference, apart from the site's, and is released first.
    if (view.browser) {
        view.browser->Release();
        view.browser = nullptr;
    }
    HtmlHostSite* site = view.site;
    if (site == nullptr) return;
    if (site->control) {
        IOleObject* object = nullptr;
        if (SUCCEEDED(site->control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
            object->Close(OLECLOSE_NOSAVE);
            // Closing without saving and then clearing the client site lets the control give up
            // its references to the site before the final Release.
            object->SetClientSite(nullptr);
            object->Release();
        }
        IOleInPlaceObject* inPlace = nullptr;
        if (SUCCEEDED(site->control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
            // UI deactivation comes first, then in-place deactivation.
            inPlace->UIDeactivate();
            inPlace->InPlaceDeactivate();
            inPlace->Release();
        }
    }
    // Releasing the site releases the control.
    static_cast<IOleClientSite*>(site)->Release();
    // Cleared so WM_SIZE and any later close find no site.
    view.site = nullptr;
}

LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer is null until WM_NCCREATE stores it; earlier messages are only passed on.
    HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE:
        // lpCreateParams is the HtmlView passed as the last argument of CreateWindowExW in
        // showText.
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        break;
    case WM_CREATE:
        if (view) createBrowser(*view, window);
        break;
    case WM_SIZE:
        if (view && view->site && view->site->control) {
            IOleInPlaceObject* inPlace = nullptr;
            if (SUCCEEDED(view->site->control->QueryInterface(IID_IOleInPlaceObject,
                                                              reinterpret_cast<void**>(&inPlace)))) {
                // The new client width and height come in the low and high words of lParam; the
                // control fills the whole client area.
                RECT r = {0, 0, LOWORD(lParam), HIWORD(lParam)};
                view->site->position = r;
                inPlace->SetObjectRects(&r, &r);
                inPlace->Release();
            }
        }
        break;
    case WM_DESTROY:
        if (view) closeBrowser(*view);
        break;
    }
    // Every message, handled or not, still goes to DefWindowProcW; WM_NCCREATE needs its TRUE
    // result for creation to go on.
    return DefWindowProcW(window, message, wParam, lParam);
}

// Waits for the browser's document, dispatching one pending message between
// tries (dialog messages may be handled meanwhile).
IDispatch* waitForDocument(IWebBrowser2* browser) {
    const DWORD start = GetTickCount();
    for (;;) {
        IDispatch* document = nullptr;
        // Success with a null document means the blank page has no document yet; the loop retries.
        if (SUCCEEDED(browser->get_Document(&document)) && document) return document;
        // The unsigned difference stays correct across a wrap of GetTickCount; after 10000 ms null
        // is returned.
        if (GetTickCount() - start >= DOCUMENT_WAIT_MS) return nullptr;
        // Sleeps until a message arrives or a short while has passed, so the
        // wait does not spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        // Only one message is taken per round; the rest wait for later rounds or for the dialog's
        // own loop.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

}  // namespace

void loadHtmlDocument(HtmlView& view, const char* text) {
    // Navigating to about:blank makes the control create an empty document, which then receives
    // the page from the stream.
    view.browser->Navigate(aboutBlank.get(), nullptr, nullptr, nullptr, nullptr);
    const size_t capacity = htmlPageCapacity(text);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, capacity);
    // Without memory nothing is loaded and documentLoaded stays false, which sends showText to the
    // plain-text route.
    if (block == nullptr) return;
    char* page = static_cast<char*>(GlobalLock(block));
    const bool utf8 = utf8Pages();
    // buildHtmlPage reports where it put the charset declaration; encodeHtmlPageUtf8 uses that
    // position to re-encode the page in place within the same capacity.
    long charsetAt = -1;
    size_t length = buildHtmlPage(text, utf8, page, capacity, &charsetAt);
    if (utf8) length = encodeHtmlPageUtf8(page, length, capacity, charsetAt);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE hands the block to the stream, which frees it on its last Release; only when no stream
    // is made is it freed here.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return;
    }
    // The stream ends with the page, not with the block's zero bytes.
    ULARGE_INTEGER size;
    size.QuadPart = length;
    stream->SetSize(size);
    // The wait dispatches messages, so other handlers, including the dialog's, may run before the
    // page is loaded.
    IDispatch* document = waitForDocument(view.browser);
    if (document) {
        IPersistStreamInit* persist = nullptr;
        if (SUCCEEDED(document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
            persist->InitNew();
            // InitNew clears the document, then Load reads the stream from its start;
            // documentLoaded records only whether Load succeeded.
            view.documentLoaded = SUCCEEDED(persist->Load(stream));
            persist->Release();
        }
        document->Release();
    }
    stream->Release();
}

HtmlView::~HtmlView() {
    // Paired with the single OleInitialize done by the first showText, as oleReady records.
    if (oleReady) OleUninitialize();
}

void HtmlView::destroyHostWindow() {
    // Destroying the window runs WM_DESTROY, which closes the browser and releases the site; the
    // handle is cleared either way, so a second call does nothing.
    if (hostWindow) DestroyWindow(hostWindow);
    hostWindow = nullptr;
}

void HtmlView::showText(HINSTANCE inst, HWND textControl, const char* shown) {
    // OLE is initialised on the first call only; later calls reuse it.
    if (!oleReady) {
        OleInitialize(nullptr);
        oleReady = true;
    }
    // Reset so only a load made in this call counts when it is checked after window creation.
    documentLoaded = false;
    ShowWindow(textControl, SW_HIDE);
    WNDCLASSW wc = {};
    wc.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
    wc.lpfnWndProc = hostProcedure;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = HOST_CLASS;
    RegisterClassW(&wc);  // a second registration fails harmlessly
    instance = inst;
    // Stored before the window is created, because createBrowser reads view.text during WM_CREATE.
    text = shown;

    HWND parent = GetParent(textControl);
    RECT r;
    GetWindowRect(textControl, &r);
    // The text control's screen rectangle is turned into parent client coordinates; the RECT is
    // treated as two POINTs.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    // A host window from a previous call goes first, with its browser.
    destroyHostWindow();
    // One pixel inside the text control on left and right: a control spanning 10 to 210 gives a
    // host at 11 with width 198.
    hostWindow = CreateWindowExW(0, HOST_CLASS, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.left + 1, r.top,
                                 r.right - r.left - 2, r.bottom - r.top, parent, nullptr, inst, this);
    if (hostWindow) {
        ShowWindow(hostWindow, SW_SHOW);
        UpdateWindow(hostWindow);
    }
    // documentLoaded, if set at all, was set inside CreateWindowExW during WM_CREATE.
    if (documentLoaded) return;

    // The browser route failed: the text control shows the plain text.
    destroyHostWindow();
    ShowWindow(textControl, SW_SHOW);
    // Six bytes per byte of text plus 256: 100 bytes of text give 856.
    const size_t capacity = std::strlen(shown) * 6 + 256;
    char* copy = static_cast<char*>(std::malloc(capacity));
    if (copy == nullptr) return;
    std::strcpy(copy, shown);
    // Plain text is first made into HTML, so htmlToPlain treats both kinds of input alike.
    if (!looksLikeHtml(copy)) plainToHtml(copy);
    // The result is a separate buffer freed below; on null the text control keeps its old text.
    char* plain = htmlToPlain(copy);
    std::free(copy);
    if (plain) {
        SetWindowTextA(textControl, plain);
        std::free(plain);
    }
}

}  // namespace zel
