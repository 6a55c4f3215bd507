// Installer scripts through the Windows module, run silently with /s:
// Presetup and Setup programs (a logging program of ours) with their
// parameters, working folder and %sfxname%, Delete, the remembered
// destination in the registry, .lnk shortcuts read back through the
// shell-link object, and the temporary folder of TempMode.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"
#include "support/win32_probe.h"
#include "sys/platform_services.h"
#include "sys/process.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using test::runProgram;

const char PROGRAM_KEY[] = "Software\\Zelpak SFX";

class WinScript : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(pack());
        fs::create_directories(run());
        setEnvironmentVariable("ZEL_LOG_FILE", log().c_str());
    }
    void TearDown() override { setEnvironmentVariable("ZEL_LOG_FILE", nullptr); }

    std::string pack() const { return dir / "pack"; }
    std::string run() const { return dir / "run"; }
    std::string log() const { return dir / "log.txt"; }
    std::string installer() const { return dir / "installer.exe"; }

    // A program of the archive (or of a folder): the logging program.
    void addProgram(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(test::helperPath("zel_log_args"), path, fs::copy_options::overwrite_existing);
    }

    void build(const std::string& script) {
        test::writeFile(dir / "script.txt", script);
        const test::RunResult r = runProgram(test::toolPath("zelpak"),
                                             {"a", "-m0", "-r", "-z", dir / "script.txt", "--sfx", installer(), pack() + "\\."});
        ASSERT_EQ(r.exitCode, 0) << r.output;
    }

    int install(const std::vector<std::string>& args) { return runProgram(installer(), args, "", run()).exitCode; }

    // Setup programs are not waited for: their lines may come after the
    // installer ended.
    std::string logWithLines(size_t lines) {
        std::string text;
        for (int i = 0; i < 200; i++) {
            text = test::readFile(log());
            size_t n = 0;
            for (char c : text) n += c == '\n';
            if (n >= lines) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return text;
    }

    test::TempDir dir;
};

TEST_F(WinScript, PresetupDeleteAndSetupInTheirOrder) {
    addProgram(pack() + "\\setup.exe");
    test::writeFile(pack() + "\\readme.txt", "new");
    // The old installation: its tool (Presetup runs before extraction) and
    // its log files.
    addProgram(run() + "\\dest\\pre.exe");
    test::writeFile(run() + "\\dest\\old.log", "old");
    test::writeFile(run() + "\\dest\\keep.txt", "keep");
    build("Path=.\\dest\r\n"
          "Setup=setup.exe /q\r\n"
          "Presetup=pre --early\r\n"
          "Delete=*.log\r\n");
    ASSERT_EQ(install({"/s", "/extra"}), 0);
    const std::string dest = run() + "\\dest";
    const std::string sfxname = "|sfxname=" + installer() + "\n";
    EXPECT_EQ(logWithLines(2), "program=pre.exe|args=--early /s /extra|cwd=" + dest + sfxname +
                                   "program=setup.exe|args=/q /s /extra|cwd=" + dest + sfxname);
    EXPECT_FALSE(test::fileExists(dest + "\\old.log"));
    EXPECT_EQ(test::readFile(dest + "\\keep.txt"), "keep");
    EXPECT_EQ(test::readFile(dest + "\\readme.txt"), "new");
}

// A file that fails its check shows an error: the run ends with the
// damaged-data code and Setup does not run; Presetup had run before.
TEST_F(WinScript, NoSetupAfterADamagedFile) {
    addProgram(pack() + "\\setup.exe");
    test::writeFile(pack() + "\\data.txt", std::string(4000, 'P'));
    addProgram(run() + "\\dest\\pre.exe");
    build("Path=.\\dest\r\nPresetup=pre.exe\r\nSetup=setup.exe\r\n");
    // Stored (-m0): one byte of the file's data changed in the installer.
    std::string bytes = test::readFile(installer());
    const size_t at = bytes.find(std::string(4000, 'P'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] = 'Q';
    test::writeFile(installer(), bytes);
    // With errors shown, the installer waits in its window for Close.
    EXPECT_EQ(test::runInstallerPressingClose(installer(), "/s", run()), 3);
    // Setup would have been started by now (the installer has ended).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string log = test::readFile(this->log());
    EXPECT_NE(log.find("program=pre.exe"), std::string::npos) << log;
    EXPECT_EQ(log.find("program=setup.exe"), std::string::npos) << log;
}

// A program that is running cannot be deleted, but it can be renamed:
// Delete moves it to the first free "NAME.N.tmp" and has the system delete
// that at the next restart.
TEST_F(WinScript, DeleteMovesAFileInUseAsideForTheNextRestart) {
    test::writeFile(pack() + "\\readme.txt", "new");
    const std::string dest = run() + "\\dest";
    addProgram(dest + "\\busy.exe");
    test::writeFile(dest + "\\busy.exe.0.tmp", "an older one");
    setEnvironmentVariable("ZEL_LOG_WAIT_MS", "60000");
    ProcessHandle busy = 0;
    const std::string busyPath = dest + "\\busy.exe";
    const bool started = launchProgram({busyPath.c_str(), nullptr, nullptr, false}, &busy);
    setEnvironmentVariable("ZEL_LOG_WAIT_MS", nullptr);
    ASSERT_TRUE(started);
    logWithLines(1);  // it has started
    build("Path=.\\dest\r\nDelete=busy.exe\r\n");
    const int code = install({"/s"});
    test::endProcess(busy);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(test::fileExists(busyPath));
    EXPECT_EQ(test::readFile(dest + "\\busy.exe.0.tmp"), "an older one");
    EXPECT_TRUE(test::fileExists(dest + "\\busy.exe.1.tmp"));
    std::string narrow;
    ASSERT_TRUE(test::readRestartList(&narrow));
    EXPECT_NE(narrow.find("\\??\\" + dest + "\\busy.exe.1.tmp"), std::string::npos) << narrow;
}

// The destination is remembered in the registry under the Path's value
// name, and a remembered one is where the next run installs.
TEST_F(WinScript, SavePathInTheRegistry) {
    test::deleteUserRegistryKey(PROGRAM_KEY);
    test::writeFile(pack() + "\\a.txt", "a");
    const std::string chosen = dir / "chosen";
    build("SavePath\r\nPath=" + chosen + "\r\n");
    ASSERT_EQ(install({"/s"}), 0);
    EXPECT_TRUE(test::fileExists(chosen + "\\a.txt"));
    // "C:\x\y" is remembered as "C%%x%y".
    std::string valueName = chosen;
    for (char& c : valueName)
        if (c == ':' || c == '\\' || c == '/') c = '%';
    std::string stored;
    ASSERT_TRUE(test::readUserRegistryText(PROGRAM_KEY, valueName, &stored));
    EXPECT_EQ(stored, chosen);

    const std::string elsewhere = dir / "elsewhere";
    ASSERT_TRUE(writeSavedPathValue(valueName.c_str(), elsewhere.c_str()));
    ASSERT_EQ(install({"/s"}), 0);
    EXPECT_TRUE(test::fileExists(elsewhere + "\\a.txt"));
    test::deleteUserRegistryKey(PROGRAM_KEY);
}

TEST_F(WinScript, ShortcutsReadBackThroughTheShellLinkObject) {
    addProgram(pack() + "\\bin\\app.exe");
    test::writeFile(pack() + "\\bin\\app.ico", "icon");
    const std::string dest = dir / "dest";
    build("Path=" + dest + "\r\n"
          "Shortcut=P, bin\\app.exe, Zel Test\\Tools, My App, App, bin\\app.ico\r\n"
          "Shortcut=t, bin\\app.exe /fast, , , Fast.LNK\r\n");
    ASSERT_EQ(install({"/s"}), 0);
    char programs[1024], startup[1024];
    ASSERT_TRUE(getSpecialFolder(SpecialFolder::Programs, programs, sizeof programs));
    ASSERT_TRUE(getSpecialFolder(SpecialFolder::Startup, startup, sizeof startup));
    const std::string app = dest + "\\bin\\app.exe";

    const std::string first = std::string(programs) + "\\Zel Test\\Tools\\App.lnk";
    test::ShortcutInfo info;
    ASSERT_TRUE(test::readShortcut(first, &info)) << first;
    EXPECT_EQ(info.target, app);
    EXPECT_EQ(info.workingDirectory, dest + "\\bin");
    EXPECT_EQ(info.description, "My App");
    EXPECT_EQ(info.arguments, "");
    // An icon file of the destination is given by its full path.
    EXPECT_EQ(info.iconFile, dest + "\\bin\\app.ico");
    EXPECT_EQ(info.iconIndex, 0);

    const std::string second = std::string(startup) + "\\Fast.LNK";
    test::ShortcutInfo fast;
    ASSERT_TRUE(test::readShortcut(second, &fast)) << second;
    EXPECT_EQ(fast.target, app);
    EXPECT_EQ(fast.arguments, "/fast");
    EXPECT_EQ(fast.description, "");

    fs::remove_all(std::string(programs) + "\\Zel Test");
    fs::remove(second);
}

// TempMode: the first free TavSFX number, Setup runs inside it and is
// waited for, the folder is gone afterwards; a folder of that name that
// was there before is left alone.
TEST_F(WinScript, TemporaryFolderIsMadeUsedAndRemoved) {
    addProgram(pack() + "\\setup.exe");
    test::writeFile(pack() + "\\data.bin", "data");
    const std::string temp = dir / "temp";
    fs::create_directories(temp + "\\TavSFX0");
    test::writeFile(temp + "\\TavSFX0\\mine.txt", "mine");
    char oldTmp[1024] = "", oldTemp[1024] = "";
    getEnvironmentVariable("TMP", oldTmp, sizeof oldTmp);
    getEnvironmentVariable("TEMP", oldTemp, sizeof oldTemp);
    setEnvironmentVariable("TMP", temp.c_str());
    setEnvironmentVariable("TEMP", temp.c_str());
    build("TempMode\r\nSetup=setup.exe /x\r\n");
    const int code = install({"/s"});
    setEnvironmentVariable("TMP", oldTmp[0] ? oldTmp : nullptr);
    setEnvironmentVariable("TEMP", oldTemp[0] ? oldTemp : nullptr);
    ASSERT_EQ(code, 0);
    // Waited for: the line is there when the installer has ended.
    EXPECT_EQ(test::readFile(log()),
              "program=setup.exe|args=/x /s|cwd=" + temp + "\\TavSFX1|sfxname=" + installer() + "\n");
    EXPECT_FALSE(test::fileExists(temp + "\\TavSFX1"));
    EXPECT_EQ(test::readFile(temp + "\\TavSFX0\\mine.txt"), "mine");
    EXPECT_FALSE(test::fileExists(run() + "\\data.bin"));
}

}  // namespace
}  // namespace zel
#endif
