// The Windows services behind the installer script's actions, called
// directly: programs started with a handle to wait on, special folders,
// exclusive folder creation, deletion that never follows a directory link,
// the program's registry key, shell links read back through the shell-link
// object, environment expansion. (The Linux forms are tested with the
// script interpreter.)
#ifdef _WIN32
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/programs.h"
#include "support/win32_probe.h"
#include "sys/platform_services.h"
#include "sys/process.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

// Enters a folder for the test's time.
class InFolder {
public:
    explicit InFolder(const std::string& path) {
        getCurrentDirectory(old_, sizeof old_);
        setCurrentDirectory(path.c_str());
    }
    ~InFolder() { setCurrentDirectory(old_); }

private:
    char old_[1024];
};

TEST(WinServices, LaunchedProgramGetsParametersFolderAndEnvironment) {
    test::TempDir dir;
    fs::copy_file(test::helperPath("zel_log_args"), dir / "setup.exe");
    const std::string log = dir / "log.txt";
    ASSERT_TRUE(setEnvironmentVariable("ZEL_LOG_FILE", log.c_str()));
    ASSERT_TRUE(setEnvironmentVariable("sfxname", "C:\\dist\\installer.exe"));
    InFolder in(dir.path());
    const std::string program = dir / "setup.exe";
    ProcessHandle process = 0;
    ASSERT_TRUE(launchProgram({program.c_str(), "/q \"two words\" /s", nullptr, false}, &process));
    ASSERT_NE(process, 0);
    EXPECT_TRUE(waitForProcessEnd(process, 20000));
    closeProcessHandle(process);
    EXPECT_EQ(test::readFile(log),
              "program=setup.exe|args=/q two words /s|cwd=" + dir.path() + "|sfxname=C:\\dist\\installer.exe\n");

    // Nothing there: no launch, no handle.
    process = 1;
    EXPECT_FALSE(launchProgram({(dir / "missing.exe").c_str(), nullptr, nullptr, false}, &process));
    EXPECT_EQ(process, 0);
    EXPECT_TRUE(waitForProcessEnd(0, 0));
    setEnvironmentVariable("ZEL_LOG_FILE", nullptr);
}

TEST(WinServices, SpecialFoldersHaveNoTrailingSeparator) {
    const SpecialFolder folders[] = {SpecialFolder::Desktop, SpecialFolder::Programs, SpecialFolder::StartMenu,
                                     SpecialFolder::Startup, SpecialFolder::Temporary, SpecialFolder::ProgramFiles};
    for (SpecialFolder f : folders) {
        SCOPED_TRACE(static_cast<int>(f));
        char path[1024];
        ASSERT_TRUE(getSpecialFolder(f, path, sizeof path));
        const size_t n = std::strlen(path);
        ASSERT_GT(n, 3u);
        EXPECT_NE(path[n - 1], '\\');
        EXPECT_EQ(path[1], ':');
        // Too small a buffer: empty and false, nothing written past it.
        char small[4] = {'x', 'x', 'x', 'x'};
        EXPECT_FALSE(getSpecialFolder(f, small, 3));
        EXPECT_EQ(small[0], 0);
        EXPECT_EQ(small[3], 'x');
    }
}

TEST(WinServices, ExclusiveFolderCreation) {
    test::TempDir dir;
    const std::string folder = dir / "TavSFX0";
    EXPECT_EQ(createFolderExclusive(folder.c_str()), CreateResult::Created);
    EXPECT_EQ(createFolderExclusive(folder.c_str()), CreateResult::Exists);
    test::writeFile(dir / "TavSFX1", "a file of that name");
    EXPECT_EQ(createFolderExclusive((dir / "TavSFX1").c_str()), CreateResult::Exists);
    EXPECT_EQ(createFolderExclusive((dir / "missing\\TavSFX0").c_str()), CreateResult::Failed);

    // For the user (with the system and the administrators) alone: no other
    // account may put anything inside. (The
    // protected list that the files inside inherit is what Windows keeps;
    // Wine maps it to the folder's mode bits.)
    test::AccessList access;
    ASSERT_TRUE(test::readAccessList(folder, &access));
    EXPECT_TRUE(access.userHasFullAccess);
    EXPECT_FALSE(access.othersAllowed);
}

// A directory link inside the tree is removed as a link; the folder it
// points at keeps its files. Read-only files go too.
TEST(WinServices, DeleteTreeNeverFollowsDirectoryLinks) {
    test::TempDir dir;
    fs::create_directories(dir / "outside");
    test::writeFile(dir / "outside\\keep.txt", "keep");
    fs::create_directories(dir / "tree\\sub\\deeper");
    test::writeFile(dir / "tree\\a.txt", "a");
    test::writeFile(dir / "tree\\sub\\deeper\\b.txt", "b");
    fs::permissions(dir / "tree\\sub\\deeper\\b.txt", fs::perms::owner_write, fs::perm_options::remove);
    const bool linked = test::makeDirectoryLink(dir / "tree\\sub\\link", dir / "outside");
    if (linked) {
        ASSERT_TRUE(test::fileExists(dir / "tree\\sub\\link\\keep.txt"));
    }
    EXPECT_TRUE(deleteTree((dir / "tree").c_str()));
    EXPECT_FALSE(test::fileExists(dir / "tree"));
    EXPECT_EQ(test::readFile(dir / "outside\\keep.txt"), "keep");
    // A lone file, and a name that is not there.
    test::writeFile(dir / "lone.txt", "x");
    EXPECT_TRUE(deleteTree((dir / "lone.txt").c_str()));
    EXPECT_FALSE(test::fileExists(dir / "lone.txt"));
    EXPECT_TRUE(deleteTree((dir / "none").c_str()));
    if (!linked) GTEST_SKIP() << "this system makes no directory links";
}

// The system keeps the names to delete at the next restart in the
// PendingFileRenameOperations list (each as "\??\" and the full path, then
// an empty target).
TEST(WinServices, DeleteAtRestartIsListedForTheNextStart) {
    test::TempDir dir;
    const std::string path = dir / "in use.dll.0.tmp";
    test::writeFile(path, "x");
    ASSERT_TRUE(deleteAtRestart(path.c_str()));
    std::string narrow;
    ASSERT_TRUE(test::readRestartList(&narrow));
    EXPECT_NE(narrow.find("\\??\\" + path), std::string::npos);
    EXPECT_TRUE(test::fileExists(path));
}

TEST(WinServices, SavedPathValuesInTheProgramKey) {
    const char* key = "Software\\Zelpak SFX";
    test::deleteUserRegistryKey(key);
    char out[1024];
    EXPECT_FALSE(readSavedPathValue("C%%Program Files%App", out, sizeof out));
    EXPECT_EQ(out[0], 0);
    ASSERT_TRUE(writeSavedPathValue("C%%Program Files%App", "D:\\Chosen\\Place"));
    ASSERT_TRUE(readSavedPathValue("C%%Program Files%App", out, sizeof out));
    EXPECT_STREQ(out, "D:\\Chosen\\Place");
    std::string stored;
    ASSERT_TRUE(test::readUserRegistryText(key, "C%%Program Files%App", &stored));
    EXPECT_EQ(stored, "D:\\Chosen\\Place");
    // A later write replaces; a value that does not fit is refused whole.
    ASSERT_TRUE(writeSavedPathValue("C%%Program Files%App", "E:\\Other"));
    EXPECT_FALSE(readSavedPathValue("C%%Program Files%App", out, 5));
    EXPECT_EQ(out[0], 0);
    ASSERT_TRUE(readSavedPathValue("C%%Program Files%App", out, 9));
    EXPECT_STREQ(out, "E:\\Other");
    test::deleteUserRegistryKey(key);
}

TEST(WinServices, ShortcutFileNames) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {{"App", "App.lnk"}, {"app.exe", "app.exe.lnk"}, {"My App.LNK", "My App.LNK"}, {"x.lnk.txt", "x.lnk.txt.lnk"}};
    for (const auto& c : cases) {
        char out[64];
        ASSERT_TRUE(shortcutFileName(c.name, out, sizeof out));
        EXPECT_STREQ(out, c.expected);
    }
    char small[7];
    EXPECT_FALSE(shortcutFileName("App.ex", small, sizeof small));
    EXPECT_EQ(small[0], 0);
}

TEST(WinServices, ShortcutReadBackThroughTheShellLinkObject) {
    test::TempDir dir;
    fs::create_directories(dir / "app dir");
    test::writeFile(dir / "app dir\\app.exe", "MZ");
    const std::string target = dir / "app dir\\app.exe";
    const std::string link = dir / "My App.lnk";
    const std::string icon = dir / "app dir\\app.ico";
    ASSERT_TRUE(createShortcut({target.c_str(), link.c_str(), "My App", "/fast \"x y\"", icon.c_str()}));
    test::ShortcutInfo info;
    ASSERT_TRUE(test::readShortcut(link, &info));
    EXPECT_EQ(info.target, target);
    EXPECT_EQ(info.arguments, "/fast \"x y\"");
    EXPECT_EQ(info.workingDirectory, dir / "app dir");
    EXPECT_EQ(info.description, "My App");
    EXPECT_EQ(info.iconFile, icon);
    EXPECT_EQ(info.iconIndex, 0);

    // Without description, arguments and icon none are stored.
    const std::string bare = dir / "bare.lnk";
    ASSERT_TRUE(createShortcut({target.c_str(), bare.c_str(), nullptr, nullptr, nullptr}));
    test::ShortcutInfo plain;
    ASSERT_TRUE(test::readShortcut(bare, &plain));
    EXPECT_EQ(plain.target, target);
    EXPECT_EQ(plain.arguments, "");
    EXPECT_EQ(plain.description, "");
    EXPECT_EQ(plain.iconFile, "");

    // A folder that does not exist: not saved.
    EXPECT_FALSE(createShortcut({target.c_str(), (dir / "no\\such\\x.lnk").c_str(), nullptr, nullptr, nullptr}));
}

TEST(WinServices, ExpandEnvironmentCutsWhatDoesNotFit) {
    ASSERT_TRUE(setEnvironmentVariable("ZEL_PART", "abcdefghij"));
    char out[32];
    ASSERT_TRUE(expandEnvironment("x%ZEL_PART%y", out, sizeof out));
    EXPECT_STREQ(out, "xabcdefghijy");
    EXPECT_TRUE(expandEnvironment("%ZEL_UNSET_NAME%", out, sizeof out));
    EXPECT_STREQ(out, "%ZEL_UNSET_NAME%");
    char small[8] = {};
    small[7] = 'z';
    EXPECT_FALSE(expandEnvironment("x%ZEL_PART%y", small, 7));
    EXPECT_STREQ(small, "xabcde");
    EXPECT_EQ(small[7], 'z');
    setEnvironmentVariable("ZEL_PART", nullptr);
}

}  // namespace
}  // namespace zel
#endif
