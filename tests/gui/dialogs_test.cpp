// The installer's dialogs, driven for real: this program starts a built
// installer, finds its windows by caption and class, reads their texts,
// types into them and clicks their buttons, and checks exit codes and the
// files left behind. Windows only (run under Wine with a display); each
// dialog state is also saved as a PNG screenshot in the build folder.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "resources/dialog_ids.h"
#include "support/programs.h"

namespace fs = std::filesystem;

namespace {

using zel::test::readFile;
using zel::test::runProgram;
using zel::test::TempDir;
using zel::test::toolPath;
using zel::test::writeFile;

const char START_CAPTION[] = "Zelpak self-extracting archive";

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- The driver ------------------------------------------------------------

class Installer {
public:
    Installer(const std::string& exe, const std::string& args, const std::string& dir) {
        std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        started_ = CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                                  &pi_) != FALSE;
    }
    ~Installer() {
        if (!started_) return;
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }
    bool started() const { return started_; }
    bool running() const { return started_ && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD pid() const { return pi_.dwProcessId; }
    // The exit code, or -1 when the installer does not end in time (it is
    // then ended).
    int wait(int ms = 60000) {
        if (!started_) return -2;
        if (WaitForSingleObject(pi_.hProcess, ms) != WAIT_OBJECT_0) {
            TerminateProcess(pi_.hProcess, 99);
            WaitForSingleObject(pi_.hProcess, 5000);
            return -1;
        }
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return static_cast<int>(code);
    }

    // A top-level window of the installer with this caption (visible ones
    // only unless anyVisibility); null when none appears in time.
    HWND window(const char* caption, int ms = 20000, bool anyVisibility = false) {
        for (int waited = 0;; waited += 50) {
            HWND found = findNow(caption, anyVisibility);
            if (found || waited >= ms || !running()) return found;
            pause(50);
        }
    }
    HWND findNow(const char* caption, bool anyVisibility = false) {
        Search s = {pid(), caption, anyVisibility, nullptr};
        EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
        return s.found;
    }
    // Waits until the window has gone (true) or ms have passed (false).
    bool gone(HWND w, int ms = 20000) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (!IsWindow(w) || !IsWindowVisible(w)) return true;
            pause(50);
        }
        return false;
    }

private:
    struct Search {
        DWORD pid;
        const char* caption;
        bool any;
        HWND found;
    };
    static BOOL CALLBACK visit(HWND w, LPARAM lp) {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner != s->pid || (!s->any && !IsWindowVisible(w))) return TRUE;
        char cls[64] = "", text[256] = "";
        GetClassNameA(w, cls, sizeof cls);
        GetWindowTextA(w, text, sizeof text);
        // Captions case-blind: the system's own dialogs differ in case.
        if (std::strcmp(cls, "#32770") != 0 || lstrcmpiA(text, s->caption) != 0) return TRUE;
        s->found = w;
        return FALSE;
    }

    PROCESS_INFORMATION pi_ = {};
    bool started_ = false;
};

std::string text(HWND w) {
    if (!w) return "<no window>";
    std::vector<char> buf(65536);
    DWORD_PTR n = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 5000,
                             &n))
        return "<no answer>";
    return std::string(buf.data());
}
std::string itemText(HWND dlg, int id) { return text(GetDlgItem(dlg, id)); }

void click(HWND dlg, int id) {
    HWND button = GetDlgItem(dlg, id);
    ASSERT_NE(button, nullptr) << "no control " << id;
    PostMessageA(button, BM_CLICK, 0, 0);
}

void type(HWND dlg, int id, const std::string& s) {
    DWORD_PTR r = 0;
    SendMessageTimeoutA(GetDlgItem(dlg, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str()), SMTO_ABORTIFHUNG,
                        5000, &r);
}

// The text of a message box ("Error") and its OK.
std::string boxText(HWND box) { return itemText(box, 0xFFFF); }
void closeBox(HWND box) { click(box, IDOK); }

// How many pixels of the window's area on screen are the error lines' red
// (160, 0, 0, give or take the font's smoothing).
int redPixels(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    GetDIBits(mem, bmp, 0, height, px.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    int n = 0;
    for (size_t i = 0; i + 3 < px.size(); i += 4)
        if (px[i + 2] > 120 && px[i + 1] < 50 && px[i] < 50) ++n;  // BGRA
    return n;
}

// A PNG of the whole display, by ImageMagick's import (a Unix program,
// started through Wine), into the build folder's screenshots.
void screenshot(const char* name) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return;
    std::string unixDir = ZEL_SHOT_DIR;
    std::error_code ec;
    fs::create_directories("Z:" + unixDir, ec);
    std::string target = unixDir + "/" + name;
    fs::remove("Z:" + target, ec);
    std::string cmd = std::string("import -display ") + display + " -window root " + target;
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA("Z:\\usr\\bin\\import", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return;
    // Wine starts a Unix program without a process handle, and what it
    // leaves in hThread is no handle of ours: closing it closed the
    // installer's process handle (the low two bits of a handle value do not
    // count), and the test's wait then failed at once.
    if (pi.hProcess) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // The program's end is not reported through Wine: wait for the file.
    uintmax_t last = 0;
    for (int i = 0; i < 100; ++i) {
        pause(50);
        uintmax_t size = fs::file_size("Z:" + target, ec);
        if (!ec && size > 0 && size == last) return;
        last = ec ? 0 : size;
    }
}

// ---- Installers ----------------------------------------------------------

std::string zelpak(const std::vector<std::string>& args) {
    auto r = runProgram(toolPath("zelpak"), args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// Built once for all the tests.
struct Fixtures {
    TempDir dir;
    std::string plain, damaged, encrypted, many, volumes, licensed, silentScript, lockedScript;
};
Fixtures* fixtures = nullptr;

const std::string BIG(12345, 'x');  // "12,345 bytes" in the replace prompt

class Dialogs : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        fixtures = new Fixtures;
        const TempDir& d = fixtures->dir;
        fs::create_directories(d / "src/docs");
        writeFile(d / "src/a.txt", BIG);
        writeFile(d / "src/docs/b.txt", "bee\n");
        fixtures->plain = d / "plain.exe";
        zelpak({"a", "-m0", "-r", "--sfx", fixtures->plain, d / "src/."});

        // A damaged a.txt: a changed byte in its stored data.
        fixtures->damaged = d / "damaged.exe";
        std::string bytes = readFile(fixtures->plain);
        size_t at = bytes.rfind(std::string(1000, 'x'));
        bytes[at + 500] = 'y';
        writeFile(fixtures->damaged, bytes);

        fs::create_directories(d / "enc");
        writeFile(d / "enc/one.txt", "first secret\n");
        writeFile(d / "enc/two.txt", "second secret\n");
        fixtures->encrypted = d / "encrypted.exe";
        zelpak({"a", "-m3", "-psecret", "-r", "--sfx", fixtures->encrypted, d / "enc/."});

        // Enough files for a cancel to land in the middle.
        fs::create_directories(d / "many");
        for (int i = 0; i < 40; ++i) writeFile(d / ("many/f" + std::to_string(100 + i) + ".txt"), std::string(20000, 'm'));
        fixtures->many = d / "many.exe";
        zelpak({"a", "-m0", "-r", "--sfx", fixtures->many, d / "many/."});

        // Installers with a script: a licence; Silent=1.
        writeFile(d / "licence.txt", "License=Our terms\r\n{\r\nYou may install this.\r\n}\r\n");
        fixtures->licensed = d / "licensed.exe";
        zelpak({"a", "-m0", "-r", "-z", d / "licence.txt", "--sfx", fixtures->licensed, d / "src/."});
        writeFile(d / "silent.txt", "Silent=1\r\n");
        fixtures->silentScript = d / "silent-script.exe";
        zelpak({"a", "-m0", "-r", "-z", d / "silent.txt", "--sfx", fixtures->silentScript, d / "src/."});

        writeFile(d / "locked.txt", "Silent=2\r\n");
        fixtures->lockedScript = d / "locked-script.exe";
        zelpak({"a", "-m0", "-r", "-z", d / "locked.txt", "--sfx", fixtures->lockedScript, d / "src/."});

        // A volume set: the installer and setup.t00.
        fs::create_directories(d / "vol/src");
        fs::create_directories(d / "vol/set");
        std::string noise;
        uint32_t x = 12345;
        for (int i = 0; i < 150000; ++i) {
            x = x * 1103515245u + 12345u;
            noise += static_cast<char>(x >> 24);
        }
        writeFile(d / "vol/src/noise.bin", noise);
        uintmax_t moduleSize = fs::file_size(toolPath("zelsfx"));
        fixtures->volumes = d / "vol/set/setup.exe";
        zelpak({"a", "-m0", "-r", "--sfx", "-v" + std::to_string((moduleSize + 60000) / 1024) + "k",
                fixtures->volumes, d / "vol/src/."});
    }
    static void TearDownTestSuite() {
        delete fixtures;
        fixtures = nullptr;
    }

protected:
    std::string out() {
        fs::create_directories(work / "out");
        return work / "out";
    }
    TempDir work;
};

// ---- The start dialog ------------------------------------------------------

struct ControlRow {
    int id;
    const char* cls;   // class name, case ignored
    const char* text;  // null: not compared
    int x, y, w, h;    // dialog units
};

TEST_F(Dialogs, StartDialogHasTheLayoutAndInstallsOnInstall) {
    std::string dest = out();
    Installer run(fixtures->plain, "", dest);
    ASSERT_TRUE(run.started());
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);

    // The client area is 347 x 224 dialog units: the scale for the table.
    RECT client;
    GetClientRect(dlg, &client);
    double sx = client.right / 347.0, sy = client.bottom / 224.0;
    const ControlRow rows[] = {
        // A bitmap static takes the size of its bitmap.
        {IDC_START_BITMAP, "Static", nullptr, 6, 9, 0, 0},
        {IDC_START_DESTINATION, "ComboBox", nullptr, 75, 157, 196, 0},
        {IDC_START_BROWSE, "Button", "Bro&wse...", 278, 156, 60, 14},
        {IDC_START_TEXT, "RichEdit", nullptr, 75, 9, 264, 131},
        {IDC_START_PROGRESS, "msctls_progress32", nullptr, 75, 185, 264, 10},
        {IDOK, "Button", "Install", 211, 207, 60, 14},
        {IDCANCEL, "Button", "Cancel", 278, 207, 60, 14},
    };
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.id);
        HWND c = GetDlgItem(dlg, row.id);
        ASSERT_NE(c, nullptr);
        char cls[64] = "";
        GetClassNameA(c, cls, sizeof cls);
        EXPECT_EQ(lstrcmpiA(cls, row.cls), 0) << cls;
        if (row.text) {
            EXPECT_EQ(text(c), row.text);
        }
        RECT r;
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_NEAR(r.left, row.x * sx, 2.5);
        EXPECT_NEAR(r.top, row.y * sy, 2.5);
        if (row.w) {
            EXPECT_NEAR(r.right - r.left, row.w * sx, 2.5);
        }
        if (row.h) {
            EXPECT_NEAR(r.bottom - r.top, row.h * sy, 2.5);
        }
    }
    // The labels, found by their texts.
    for (const char* label : {"&Destination folder", "Installation progress"})
        EXPECT_NE(FindWindowExA(dlg, nullptr, "Static", label), nullptr) << label;

    EXPECT_NE(itemText(dlg, IDC_START_TEXT).find("Press Install button to start extraction."), std::string::npos)
        << itemText(dlg, IDC_START_TEXT);
    EXPECT_EQ(lstrcmpiA(itemText(dlg, IDC_START_DESTINATION).c_str(), fs::path(dest).make_preferred().string().c_str()),
              0)
        << itemText(dlg, IDC_START_DESTINATION);
    screenshot("start-dialog.png");
    EXPECT_EQ(redPixels(GetDlgItem(dlg, IDC_START_TEXT)), 0);

    click(dlg, IDOK);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(readFile(dest + "/a.txt"), BIG);
    EXPECT_EQ(readFile(dest + "/docs/b.txt"), "bee\n");
}

TEST_F(Dialogs, CancelBeforeInstallExtractsNothing) {
    std::string dest = out();
    Installer run(fixtures->plain, "", dest);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    click(dlg, IDCANCEL);
    EXPECT_EQ(run.wait(), 255);
    EXPECT_TRUE(fs::is_empty(dest));
}

TEST_F(Dialogs, BrowseOpensTheFolderPickerAndCancelKeepsTheDestination) {
    std::string dest = out();
    Installer run(fixtures->plain, "", dest);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    std::string before = itemText(dlg, IDC_START_DESTINATION);
    click(dlg, IDC_START_BROWSE);
    HWND picker = run.window("Browse for Folder");
    ASSERT_NE(picker, nullptr);
    EXPECT_NE(FindWindowExA(picker, nullptr, "Static", "Select destination folder"), nullptr);
    screenshot("folder-picker.png");
    PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(run.gone(picker));
    EXPECT_EQ(itemText(dlg, IDC_START_DESTINATION), before);
    click(dlg, IDCANCEL);
    EXPECT_EQ(run.wait(), 255);
}

TEST_F(Dialogs, CancelDuringExtractionClosesWhenTheEngineStops) {
    std::string dest = out();
    Installer run(fixtures->many, "", dest);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    // Both clicks are queued: Cancel arrives while Install is working.
    click(dlg, IDOK);
    click(dlg, IDCANCEL);
    EXPECT_EQ(run.wait(), 255);
    EXPECT_FALSE(fs::exists(dest + "/f139.txt"));
}

TEST_F(Dialogs, ADamagedFileShowsARedLineTheSummaryAndClose) {
    std::string dest = out();
    Installer run(fixtures->damaged, "", dest);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    click(dlg, IDOK);
    HWND box = run.window("Error");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxText(box),
              "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation");
    screenshot("damaged-summary.png");
    closeBox(box);
    ASSERT_TRUE(run.gone(box));

    std::string info = itemText(dlg, IDC_START_TEXT);
    EXPECT_NE(info.find("Extracting a.txt"), std::string::npos) << info;
    EXPECT_NE(info.find("CRC failed in a.txt"), std::string::npos) << info;
    EXPECT_NE(info.find("Extracting docs\\b.txt"), std::string::npos) << info;
    EXPECT_EQ(itemText(dlg, IDOK), "Close");
    DWORD_PTR pos = 0;
    SendMessageTimeoutA(GetDlgItem(dlg, IDC_START_PROGRESS), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &pos);
    // The engine's last report is the start of the end block.
    EXPECT_GE(pos, 99u);
    screenshot("damaged-info-window.png");
    // The error line is red (the introduction has no red: see the first test).
    EXPECT_GT(redPixels(GetDlgItem(dlg, IDC_START_TEXT)), 20);
    click(dlg, IDOK);
    EXPECT_EQ(run.wait(), 3);
    EXPECT_FALSE(fs::exists(dest + "/a.txt"));
}

TEST_F(Dialogs, CancelWithAnErrorShownKeepsTheDialog) {
    // a.txt is damaged (an error line), then docs\b.txt exists: while its
    // replace prompt is up the user cancels in the start dialog.
    std::string dest = out();
    fs::create_directories(dest + "/docs");
    writeFile(dest + "/docs/b.txt", "old\n");
    Installer run(fixtures->damaged, "", dest);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    click(dlg, IDOK);
    HWND prompt = run.window("Confirm file replace");
    ASSERT_NE(prompt, nullptr);
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    pause(300);
    click(prompt, IDC_REPLACE_NO);
    HWND box = run.window("Error");
    ASSERT_NE(box, nullptr);
    closeBox(box);
    ASSERT_TRUE(run.gone(box));
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(itemText(dlg, IDOK), "Close");
    click(dlg, IDOK);
    EXPECT_EQ(run.wait(), 3);
}

TEST_F(Dialogs, AnInaccessibleDestinationIsSaidAndEndsWithOne) {
    std::string dest = out();
    writeFile(dest + "/file.txt", "a file, not a folder\n");
    std::string bad = fs::path(dest + "/file.txt/sub").make_preferred().string();
    Installer run(fixtures->plain, "", dest);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    type(dlg, IDC_START_DESTINATION, bad);
    click(dlg, IDOK);
    HWND box = run.window("Error");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxText(box), "\"" + bad + "\"\nfolder is not accessible");
    screenshot("destination-not-accessible.png");
    closeBox(box);
    EXPECT_EQ(run.wait(), 1);
}

// ---- Silent runs -------------------------------------------------------------

TEST_F(Dialogs, SilentRunShowsNoWindowOnSuccess) {
    // The switch, and the script's Silent=1.
    for (const std::string& exe : {fixtures->plain, fixtures->silentScript}) {
        SCOPED_TRACE(exe);
        std::string dest = out() + "/" + fs::path(exe).stem().string();
        fs::create_directories(dest);
        Installer run(exe, exe == fixtures->plain ? "/s" : "", dest);
        bool seen = false;
        while (run.running()) {
            seen = seen || run.findNow(START_CAPTION) != nullptr;
            pause(20);
        }
        EXPECT_EQ(run.wait(), 0);
        EXPECT_FALSE(seen);
        EXPECT_EQ(readFile(dest + "/a.txt"), BIG);
    }
}

TEST_F(Dialogs, SilentRunWithErrorsShowsTheWindowWithClose) {
    std::string dest = out();
    Installer run(fixtures->damaged, "/s", dest);
    HWND box = run.window("Error");
    ASSERT_NE(box, nullptr);
    closeBox(box);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(itemText(dlg, IDOK), "Close");
    EXPECT_NE(itemText(dlg, IDC_START_TEXT).find("CRC failed in a.txt"), std::string::npos);
    screenshot("silent-with-errors.png");
    click(dlg, IDOK);
    EXPECT_EQ(run.wait(), 3);
}

TEST_F(Dialogs, ABareModuleSaysThereIsNoArchive) {
    std::string dest = out();
    Installer run(toolPath("zelsfx"), "/s", dest);
    HWND box = run.window("Error");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxText(box), "Errors encountered while performing the operation\nLook at the information window for more details");
    closeBox(box);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    EXPECT_NE(itemText(dlg, IDC_START_TEXT).find("The archive is either in unknown format or damaged"), std::string::npos)
        << itemText(dlg, IDC_START_TEXT);
    click(dlg, IDOK);
    EXPECT_EQ(run.wait(), 1);
}

TEST_F(Dialogs, SilentTwoShowsTheDialogLockedAndStartsByItself) {
    // An existing file holds the run at the replace prompt, with the start
    // dialog up.
    std::string dest = out();
    writeFile(dest + "/a.txt", "old");
    Installer run(fixtures->lockedScript, "", dest);
    HWND prompt = run.window("Confirm file replace");
    ASSERT_NE(prompt, nullptr);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDC_START_DESTINATION)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, IDOK)));
    click(prompt, IDC_REPLACE_YES);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(readFile(dest + "/a.txt"), BIG);
}

// ---- The licence ---------------------------------------------------------------

TEST_F(Dialogs, TheLicenceComesFirstAndDeclineEndsTheRun) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "Accept" : "Decline");
        std::string dest = out() + (accept ? "/accept" : "/decline");
        fs::create_directories(dest);
        Installer run(fixtures->licensed, "", dest);
        HWND licence = run.window("Our terms");
        ASSERT_NE(licence, nullptr);
        EXPECT_EQ(run.findNow(START_CAPTION), nullptr);  // not shown before the licence
        EXPECT_NE(itemText(licence, IDC_LICENSE_TEXT).find("You may install this."), std::string::npos)
            << itemText(licence, IDC_LICENSE_TEXT);
        EXPECT_EQ(itemText(licence, IDOK), "Accept");
        EXPECT_EQ(itemText(licence, IDCANCEL), "Decline");
        if (accept) {
            screenshot("licence-dialog.png");
            click(licence, IDOK);
            HWND dlg = run.window(START_CAPTION);
            ASSERT_NE(dlg, nullptr);
            click(dlg, IDOK);
            EXPECT_EQ(run.wait(), 0);
            EXPECT_EQ(readFile(dest + "/a.txt"), BIG);
        } else {
            click(licence, IDCANCEL);
            EXPECT_EQ(run.wait(), 255);
            EXPECT_TRUE(fs::is_empty(dest));
        }
    }
}

// ---- The replace prompt ---------------------------------------------------------

// A second silent install into the same folder: the replace prompt appears
// for each existing file, and each answer does what it says.
struct ReplaceCase {
    const char* name;
    int button;
    int prompts;  // how many prompts appear
    bool aReplaced, bReplaced;
    int exitCode;
};

class ReplacePrompt : public Dialogs, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplacePrompt, AnswersApplyToTheExistingFiles) {
    const ReplaceCase& c = GetParam();
    std::string dest = out();
    fs::create_directories(dest + "/docs");
    writeFile(dest + "/a.txt", "old");
    writeFile(dest + "/docs/b.txt", "old b\n");
    Installer run(fixtures->plain, "/s", dest);
    for (int i = 0; i < c.prompts; ++i) {
        HWND prompt = run.window("Confirm file replace");
        ASSERT_NE(prompt, nullptr) << "prompt " << i;
        if (i == 0) {
            EXPECT_EQ(itemText(prompt, IDC_REPLACE_NAME), "a.txt");
            EXPECT_EQ(itemText(prompt, IDC_REPLACE_OLD_SIZE), "3 bytes");
            EXPECT_EQ(itemText(prompt, IDC_REPLACE_NEW_SIZE), "12,345 bytes");
            for (int id : {IDC_REPLACE_OLD_DATE, IDC_REPLACE_NEW_DATE}) {
                std::string date = itemText(prompt, id);
                EXPECT_EQ(date.rfind("modified on ", 0), 0u) << date;
                EXPECT_GT(date.size(), 20u) << date;
            }
            if (c.button == IDC_REPLACE_YES) screenshot("replace-prompt.png");
        }
        click(prompt, i == 0 ? c.button : IDC_REPLACE_YES);
        ASSERT_TRUE(run.gone(prompt));
    }
    if (c.button == IDC_REPLACE_CANCEL) {
        // The run stopped: the hidden dialog shows what was done, with Close.
        HWND dlg = run.window(START_CAPTION);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(itemText(dlg, IDOK), "Close");
        screenshot("replace-cancelled.png");
        click(dlg, IDOK);
    }
    EXPECT_EQ(run.wait(), c.exitCode);
    EXPECT_EQ(readFile(dest + "/a.txt"), c.aReplaced ? BIG : "old");
    EXPECT_EQ(readFile(dest + "/docs/b.txt"), c.bReplaced ? "bee\n" : "old b\n");
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplacePrompt,
                         ::testing::Values(ReplaceCase{"Yes", IDC_REPLACE_YES, 2, true, true, 0},
                                           ReplaceCase{"No", IDC_REPLACE_NO, 2, false, true, 0},
                                           ReplaceCase{"YesToAll", IDC_REPLACE_YES_ALL, 1, true, true, 0},
                                           ReplaceCase{"NoToAll", IDC_REPLACE_NO_ALL, 1, false, false, 0},
                                           ReplaceCase{"Cancel", IDC_REPLACE_CANCEL, 1, false, false, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dialogs, RenameCancelReturnsToThePromptAndLongNamesAreCut) {
    std::string dest = out();
    writeFile(dest + "/a.txt", "old");
    Installer run(fixtures->plain, "/s", dest);
    HWND prompt = run.window("Confirm file replace");
    ASSERT_NE(prompt, nullptr);
    click(prompt, IDC_REPLACE_RENAME);
    HWND rename = run.window("Rename");
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(itemText(rename, IDC_RENAME_OLD), "a.txt");
    EXPECT_EQ(itemText(rename, IDC_RENAME_NEW), "a.txt");
    click(rename, IDCANCEL);
    ASSERT_TRUE(run.gone(rename));

    prompt = run.window("Confirm file replace");
    ASSERT_NE(prompt, nullptr);
    click(prompt, IDC_REPLACE_RENAME);
    rename = run.window("Rename");
    ASSERT_NE(rename, nullptr);
    type(rename, IDC_RENAME_NEW, std::string(100, 'r'));
    screenshot("rename-dialog.png");
    click(rename, IDOK);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(readFile(dest + "/" + std::string(79, 'r')), BIG);
    EXPECT_EQ(readFile(dest + "/a.txt"), "old");
}

// ---- Passwords -----------------------------------------------------------------

struct PasswordCase {
    const char* name;
    const char* typed;  // null: Cancel
    int exitCode;
    bool extracted;
    const char* errorLine;  // in the information window, or null
};

class PasswordPrompt : public Dialogs, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordPrompt, IsAskedOnceForTheRun) {
    const PasswordCase& c = GetParam();
    std::string dest = out();
    Installer run(fixtures->encrypted, "/s", dest);
    HWND prompt = run.window("Enter password");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(itemText(prompt, IDC_PASSWORD_NAME), "one.txt");
    if (c.typed) {
        type(prompt, IDC_PASSWORD_EDIT, c.typed);
        if (c.exitCode == 0) screenshot("password-prompt.png");
        click(prompt, IDOK);
    } else {
        click(prompt, IDCANCEL);
    }
    ASSERT_TRUE(run.gone(prompt));
    HWND box = nullptr;
    int prompts = 1;
    while (run.running()) {
        HWND again = run.findNow("Enter password");
        if (again && again != prompt) {
            ++prompts;
            click(again, IDCANCEL);
            prompt = again;
        }
        if (!box && (box = run.findNow("Error")) != nullptr) {
            HWND dlg = run.findNow(START_CAPTION);
            EXPECT_NE(itemText(dlg, IDC_START_TEXT).find(c.errorLine ? c.errorLine : "<none>"), std::string::npos)
                << itemText(dlg, IDC_START_TEXT);
            closeBox(box);
            pause(200);
            click(dlg, IDOK);
        }
        pause(50);
    }
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(run.wait(), c.exitCode);
    EXPECT_EQ(fs::exists(dest + "/one.txt"), c.extracted);
    EXPECT_EQ(fs::exists(dest + "/two.txt"), c.extracted);
    if (c.extracted) {
        EXPECT_EQ(readFile(dest + "/two.txt"), "second secret\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PasswordPrompt,
                         ::testing::Values(PasswordCase{"Right", "secret", 0, true, nullptr},
                                           PasswordCase{"Wrong", "guess", 3, false,
                                                        "CRC failed in the encrypted file one.txt (wrong password ?)"},
                                           // A refused password stops the run as a warning: nothing
                                           // was extracted.
                                           PasswordCase{"Cancel", nullptr, 1, false, "Wrong password for one.txt"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Next volume ---------------------------------------------------------------

TEST_F(Dialogs, AMissingVolumeIsAskedForAndOkContinuesOnceItIsBack) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TempDir set;
        fs::path from = fs::path(fixtures->volumes).parent_path();
        for (auto& e : fs::directory_iterator(from)) fs::copy_file(e.path(), set / e.path().filename().string());
        ASSERT_TRUE(fs::exists(set / "setup.t00"));
        fs::rename(set / "setup.t00", set / "away.t00");
        std::string dest = set / "out";
        fs::create_directories(dest);
        Installer run(set / "setup.exe", "/s", dest);
        HWND prompt = run.window("Next volume is required");
        ASSERT_NE(prompt, nullptr);
        std::string name = itemText(prompt, IDC_VOLUME_NAME);
        EXPECT_EQ(fs::path(name).filename().string(), "setup.t00") << name;
        if (ok) {
            screenshot("next-volume-prompt.png");
            fs::rename(set / "away.t00", set / "setup.t00");
            click(prompt, IDOK);
            EXPECT_EQ(run.wait(), 0);
            EXPECT_EQ(readFile(dest + "/noise.bin").size(), 150000u);
        } else {
            // Browse: the open-file dialog with the title "Next volume";
            // cancelled, the name stays.
            click(prompt, IDC_VOLUME_BROWSE);
            HWND picker = run.window("Next volume");
            ASSERT_NE(picker, nullptr);
            pause(700);  // the file list fills in after the window shows
            screenshot("volume-picker.png");
            PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(run.gone(picker));
            EXPECT_EQ(itemText(prompt, IDC_VOLUME_NAME), name);
            click(prompt, IDCANCEL);
            // The engine reports the volume as missing; the dialog stays
            // with its summary until closed.
            while (run.running()) {
                if (HWND box = run.findNow("Error")) {
                    closeBox(box);
                    pause(200);
                    click(run.findNow(START_CAPTION), IDOK);
                }
                pause(50);
            }
            EXPECT_NE(run.wait(), 0);
            EXPECT_FALSE(fs::exists(dest + "/noise.bin"));
        }
    }
}

// ---- DLL planting ----------------------------------------------------------------

// ---- The installer script through the dialogs --------------------------------

// Title, Text and Path reach the start dialog: its caption, its information
// window and its destination box; Install extracts into that folder.
TEST_F(Dialogs, ScriptTitleTextAndPathFillTheStartDialog) {
    std::string dest = out();
    writeFile(work / "script.txt", "Title=Demo setup\r\nText=Welcome to <b>Demo</b>\r\nPath=.\\sub\\dir\r\n");
    std::string exe = work / "titled.exe";
    zelpak({"a", "-m0", "-r", "-z", work / "script.txt", "--sfx", exe, fixtures->dir / "src/."});
    Installer run(exe, "", dest);
    HWND dlg = run.window("Demo setup");
    ASSERT_NE(dlg, nullptr);
    EXPECT_NE(itemText(dlg, IDC_START_TEXT).find("Welcome to Demo"), std::string::npos)
        << itemText(dlg, IDC_START_TEXT);
    EXPECT_EQ(itemText(dlg, IDC_START_DESTINATION), "sub\\dir");
    click(dlg, IDOK);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(readFile(dest + "/sub/dir/a.txt"), BIG);
}

// TempMode's question is a Yes/No box with the script's question and title,
// asked before anything is made: No ends the run with 255 and no folder;
// Yes extracts into TavSFX0 of the temporary folder (starting by itself),
// runs Setup there, waits for it and removes the folder.
TEST_F(Dialogs, TempModeQuestionYesRunsSetupInTheTemporaryFolderNoEndsTheRun) {
    fs::create_directories(work / "pack");
    fs::copy_file(zel::test::helperPath("zel_log_args"), work / "pack/setup.exe");
    writeFile(work / "pack/data.txt", "data");
    writeFile(work / "script.txt", "TempMode=Install the demo now?\\nIt takes a minute.@Demo setup\r\n"
                                   "Setup=setup.exe /q\r\n");
    std::string exe = work / "temp-mode.exe";
    zelpak({"a", "-m0", "-r", "-z", work / "script.txt", "--sfx", exe, work / "pack/."});
    std::string temp = work / "temp", log = work / "log.txt";
    fs::create_directories(temp);
    char oldTmp[1024] = "", oldTemp[1024] = "";
    GetEnvironmentVariableA("TMP", oldTmp, sizeof oldTmp);
    GetEnvironmentVariableA("TEMP", oldTemp, sizeof oldTemp);
    SetEnvironmentVariableA("TMP", temp.c_str());
    SetEnvironmentVariableA("TEMP", temp.c_str());
    SetEnvironmentVariableA("ZEL_LOG_FILE", log.c_str());
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        std::string dest = out();
        Installer run(exe, "", dest);
        HWND box = run.window("Demo setup");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(boxText(box), "Install the demo now?\nIt takes a minute.");
        EXPECT_FALSE(fs::exists(temp + "/TavSFX0"));
        if (answer == IDYES) screenshot("temp-mode-question.png");
        click(box, answer);
        if (answer == IDNO) {
            EXPECT_EQ(run.wait(), 255);
            EXPECT_TRUE(fs::is_empty(temp));
            EXPECT_FALSE(fs::exists(log));
        } else {
            EXPECT_EQ(run.wait(), 0);
            EXPECT_EQ(readFile(log), "program=setup.exe|args=/q|cwd=" + (fs::path(temp) / "TavSFX0").string() +
                                         "|sfxname=" + fs::path(exe).make_preferred().string() + "\n");
            EXPECT_TRUE(fs::is_empty(temp));
            EXPECT_FALSE(fs::exists(dest + "/data.txt"));
        }
    }
    SetEnvironmentVariableA("TMP", oldTmp[0] ? oldTmp : nullptr);
    SetEnvironmentVariableA("TEMP", oldTemp[0] ? oldTemp : nullptr);
    SetEnvironmentVariableA("ZEL_LOG_FILE", nullptr);
}

// With SavePath and a destination remembered by an earlier run, the box
// shows the remembered folder and its list holds the script's folder and
// the remembered one; Install remembers what the user chose.
TEST_F(Dialogs, SavePathProposesTheRememberedFolder) {
    std::string scripted = fs::path(work / "scripted").make_preferred().string();
    std::string remembered = fs::path(work / "remembered").make_preferred().string();
    std::string valueName = scripted;
    for (char& c : valueName)
        if (c == ':' || c == '\\' || c == '/') c = '%';
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zelpak SFX", 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(remembered.c_str()),
                   static_cast<DWORD>(remembered.size() + 1));
    writeFile(work / "script.txt", "SavePath\r\nPath=" + scripted + "\r\n");
    std::string exe = work / "save-path.exe";
    zelpak({"a", "-m0", "-r", "-z", work / "script.txt", "--sfx", exe, fixtures->dir / "src/."});

    Installer run(exe, "", out());
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(itemText(dlg, IDC_START_DESTINATION), remembered);
    HWND combo = GetDlgItem(dlg, IDC_START_DESTINATION);
    std::vector<std::string> list;
    DWORD_PTR count = 0;
    SendMessageTimeoutA(combo, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
    for (DWORD_PTR i = 0; i < count; ++i) {
        // The list is read in UTF-16 (the ANSI form is not converted across
        // processes here).
        wchar_t item[1024] = L"";
        DWORD_PTR n = 0;
        SendMessageTimeoutW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG, 5000, &n);
        char narrow[1024] = "";
        WideCharToMultiByte(CP_ACP, 0, item, -1, narrow, sizeof narrow, nullptr, nullptr);
        list.push_back(narrow);
    }
    EXPECT_EQ(list, (std::vector<std::string>{scripted, remembered}));

    // The user picks another folder: that one is remembered.
    std::string chosen = fs::path(work / "chosen").make_preferred().string();
    type(dlg, IDC_START_DESTINATION, chosen);
    click(dlg, IDOK);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_EQ(readFile(chosen + "/a.txt"), BIG);
    char stored[1024] = "";
    DWORD size = sizeof stored, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(stored), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(stored, chosen.c_str());
    RegCloseKey(key);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Zelpak SFX");
}

TEST_F(Dialogs, ADllPlantedNextToTheInstallerIsNeverLoaded) {
    std::string folder = work / "downloads";
    fs::create_directories(folder);
    fs::copy_file(fixtures->plain, folder + "/setup.exe");
    fs::copy_file(fs::path("Z:" ZEL_PLANTED_DLL), folder + "/riched20.dll");
    std::string marker = folder + "/planted-dll-ran.txt";

    // The plant works: with Wine told to prefer a riched20.dll found on
    // the search path over its own (as Windows does for a DLL that is not a
    // known system one), a program in that folder that loads riched20.dll
    // by its bare name runs it. The installer gets the same preference.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char order[] = "native,builtin";
    RegSetValueExA(key, "riched20", 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
    struct Restore {
        HKEY key;
        ~Restore() {
            RegDeleteValueA(key, "riched20");
            RegCloseKey(key);
        }
    } restore{key};
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    fs::copy_file(self, folder + "/naive.exe");
    {
        Installer naive(folder + "/naive.exe", "--gtest_also_run_disabled_tests --gtest_filter=PlantHelper.DISABLED_LoadsRichEditByName",
                        folder);
        EXPECT_EQ(naive.wait(), 0);
    }
    ASSERT_TRUE(fs::exists(marker)) << "the planted DLL does not run when loaded by name";
    fs::remove(marker);

    // The installer, started there with its destination there: it loads the
    // system's rich edit.
    Installer run(folder + "/setup.exe", "", folder);
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    char cls[64] = "";
    GetClassNameA(GetDlgItem(dlg, IDC_START_TEXT), cls, sizeof cls);
    EXPECT_EQ(lstrcmpiA(cls, "RichEdit"), 0) << cls;
    click(dlg, IDOK);
    EXPECT_EQ(run.wait(), 0);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(readFile(folder + "/a.txt"), BIG);
}

// ---- Translated installers -------------------------------------------------------

// zelpak messages of this system's module, edited as a translator would,
// packed with --messages: the hook translates, scales and mirrors the
// dialogs, and loadText's texts (Close) come from the block.
TEST_F(Dialogs, AMessageBlockTranslatesScalesAndMirrorsTheDialogs) {
    const TempDir& d = fixtures->dir;
    std::string block = zelpak({"messages"});
    for (const auto& edit : std::vector<std::pair<std::string, std::string>>{
             {"28968711=\"Close\"", "28968711=\"Fertig\""},          // string table 125
             {"077e53df=\"Install\"", "077e53df=\"Installieren\""},  // STARTDLG's Install button
             {"3478d231=\"\"", "3478d231=\"120*110\""},              // STARTDLG's size
             {"05d8c9ea=\"Accept\"", "05d8c9ea=\"Annehmen\""},       // LICENSEDLG's Accept button
             {"50a17ae8=\"LTR\"", "50a17ae8=\"RTL\""}}) {            // every dialog right to left
        const size_t at = block.find(edit.first);
        ASSERT_NE(at, std::string::npos) << edit.first;
        block.replace(at, edit.first.size(), edit.second);
    }
    writeFile(work / "de.txt", block);
    const std::string translated = work / "translated.exe";
    zelpak({"a", "-m0", "-r", "-z", d / "licence.txt", "--sfx", "--messages", work / "de.txt", translated,
            d / "src/."});
    // a.txt damaged, so that the run ends with Close.
    std::string bytes = readFile(translated);
    bytes[bytes.rfind(std::string(1000, 'x')) + 500] = 'y';
    writeFile(translated, bytes);

    // The English start dialog: its size, and no mirroring.
    RECT plainWindow, plainClient;
    {
        Installer run(fixtures->plain, "", out());
        HWND dlg = run.window(START_CAPTION);
        ASSERT_NE(dlg, nullptr);
        GetWindowRect(dlg, &plainWindow);
        GetClientRect(dlg, &plainClient);
        EXPECT_EQ(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
        click(dlg, IDCANCEL);
        EXPECT_EQ(run.wait(), 255);
    }

    Installer run(translated, "", out());
    HWND licence = run.window("Our terms");  // the script's caption is set after the hook
    ASSERT_NE(licence, nullptr);
    EXPECT_NE(GetWindowLongW(licence, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(itemText(licence, IDOK), "Annehmen");
    EXPECT_EQ(itemText(licence, IDCANCEL), "Decline");  // not edited: English
    screenshot("translated-licence.png");
    click(licence, IDOK);

    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    EXPECT_NE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(itemText(dlg, IDOK), "Installieren");
    // 120 % wider and 110 % higher: client size scaled, frame kept (the
    // frame counted as window size + 1 - client size).
    RECT w;
    GetWindowRect(dlg, &w);
    const int bw = (plainWindow.right - plainWindow.left + 1) - plainClient.right;
    const int bh = (plainWindow.bottom - plainWindow.top + 1) - plainClient.bottom;
    EXPECT_EQ(w.right - w.left, plainClient.right * 120 / 100 + bw);
    EXPECT_EQ(w.bottom - w.top, plainClient.bottom * 110 / 100 + bh);
    // The controls moved and grew with it: Install's width is 120 %.
    RECT install;
    GetWindowRect(GetDlgItem(dlg, IDOK), &install);
    RECT plainInstall = {0, 0, MulDiv(60, plainClient.right, 347), 0};
    EXPECT_NEAR(install.right - install.left, plainInstall.right * 120 / 100, 3);
    // Mirrored and scaled: Cancel left of Install, the picture at the right
    // and inside the dialog.
    RECT cancel, picture;
    GetWindowRect(GetDlgItem(dlg, IDCANCEL), &cancel);
    GetWindowRect(GetDlgItem(dlg, IDC_START_BITMAP), &picture);
    EXPECT_LT(cancel.right, install.left);
    EXPECT_GT(picture.left, install.left);
    EXPECT_LE(picture.right, w.right);
    EXPECT_GE(cancel.left, w.left);
    screenshot("translated-start-dialog.png");

    click(dlg, IDOK);
    HWND box = run.window("Error");
    ASSERT_NE(box, nullptr);
    closeBox(box);
    ASSERT_TRUE(run.gone(box));
    EXPECT_EQ(itemText(dlg, IDOK), "Fertig");
    screenshot("translated-close.png");
    click(dlg, IDOK);
    EXPECT_EQ(run.wait(), 3);
}

// The script's Text through the HTML view: Wine has no HTML engine, so the
// plain-text fallback fills the text control (103).
TEST_F(Dialogs, TheIntroductionFallsBackToPlainTextInTheTextControl) {
    writeFile(work / "text.txt", "Text\r\n{\r\nA\r\n\r\nB &amp; C  D\r\n}\r\n");
    const std::string setup = work / "text.exe";
    zelpak({"a", "-m0", "-r", "-z", work / "text.txt", "--sfx", setup, fixtures->dir / "src/."});
    Installer run(setup, "", out());
    HWND dlg = run.window(START_CAPTION);
    ASSERT_NE(dlg, nullptr);
    const std::string shown = itemText(dlg, IDC_START_TEXT);
    // Blank line -> one line break; the entity gone; two spaces -> one.
    EXPECT_NE(shown.find("A\r\nB C D"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("amp"), std::string::npos) << shown;
    click(dlg, IDCANCEL);
    EXPECT_EQ(run.wait(), 255);
}

// Run only as a child of the test above: a program that loads the rich
// edit by its bare name.
TEST(PlantHelper, DISABLED_LoadsRichEditByName) {
    EXPECT_NE(LoadLibraryW(L"riched20.dll"), nullptr);
}

}  // namespace

#endif  // _WIN32
