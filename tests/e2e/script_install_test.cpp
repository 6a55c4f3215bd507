// Installers with scripts, made by zelpak and run for real on Linux:
// Path, Overwrite, Delete, Presetup and Setup programs that log what they
// were given, pass-through switches, TempMode, SavePath across runs,
// shortcuts, and the runs in which nothing may happen (damage, cancel, a
// declined licence or TempMode question). The Windows module's runs are in
// tests/win_script.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/programs.h"

namespace fs = std::filesystem;

namespace {

using zel::test::fileExists;
using zel::test::readFile;
using zel::test::RunResult;
using zel::test::runProgram;
using zel::test::TempDir;
using zel::test::toolPath;
using zel::test::writeFile;

// A program for the script to run: appends its name, its arguments (each
// followed by "|"), its folder and $sfxname to $ZEL_LOG; with $ZEL_SLOW it
// first sleeps, so a run that waits for it can be told from one that does
// not.
const char LOGGER[] =
    "#!/bin/sh\n"
    "[ -n \"$ZEL_SLOW\" ] && sleep \"$ZEL_SLOW\"\n"
    "{ printf '%s:' \"$(basename \"$0\")\"; for a in \"$@\"; do printf '%s|' \"$a\"; done; printf ' cwd=%s sfx=%s\\n' \"$(pwd)\" "
    "\"$sfxname\"; } >> \"$ZEL_LOG\"\n";

class ScriptInstall : public ::testing::Test {
protected:
    // Writes the files (path -> contents; names ending in ".exe" or ".sh"
    // get the logger when empty, with execute bits) and the script, and
    // makes the installer.
    void build(const std::string& script, const std::map<std::string, std::string>& files) {
        fs::create_directories(dir / "src");
        for (auto& [name, data] : files) {
            std::string path = dir / ("src/" + name);
            fs::create_directories(fs::path(path).parent_path());
            bool program = name.size() > 4 && (name.substr(name.size() - 4) == ".exe" || name.substr(name.size() - 3) == ".sh");
            writeFile(path, data.empty() && program ? LOGGER : data);
            if (program) fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
        }
        writeFile(dir / "script.txt", script);
        setup = dir / "setup.run";
        auto r = runProgram(toolPath("zelpak"), {"a", "-y", method, "-r", "-z", dir / "script.txt", "--sfx", setup, dir / "src/."});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        fs::create_directories(dir / "out");
    }
    // Runs the installer in out with the environment given (NAME=value).
    RunResult run(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
        env.insert(env.begin(), "ZEL_LOG=" + log());
        env.push_back(setup);
        env.insert(env.end(), args.begin(), args.end());
        return runProgram("env", env, "", dir / "out");
    }
    // The installer on a pseudo-terminal (util-linux's script), answering
    // its questions with answers.
    RunResult runOnTerminal(const std::string& answers, const std::vector<std::string>& env = {}) {
        if (runProgram("/bin/sh", {"-c", "command -v script"}).exitCode != 0) return {-2, "no script(1)"};
        std::string command = "env ZEL_LOG='" + log() + "'";
        for (auto& e : env) command += " '" + e + "'";
        command += " '" + setup + "'";
        return runProgram("script", {"-qec", command, "/dev/null"}, answers, dir / "out");
    }
    std::string log() const { return dir / "log.txt"; }
    // The log once it has lines lines (Setup programs that are not waited
    // for write after the installer has ended).
    std::string logAfter(size_t lines) {
        for (int i = 0; i < 100; ++i) {
            std::string text = fileExists(log()) ? readFile(log()) : "";
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return fileExists(log()) ? readFile(log()) : "";
    }
    std::string out(const std::string& rel = "") const { return dir / ("out" + (rel.empty() ? "" : "/" + rel)); }
    std::string logLine(const std::string& program, const std::string& args, const std::string& cwd) const {
        return program + ":" + args + " cwd=" + cwd + " sfx=" + setup + "\n";
    }

    TempDir dir;
    std::string setup;
    std::string method = "-m1";
};

TEST_F(ScriptInstall, SilentRunWithPathOverwriteDeletePresetupAndSetup) {
    build("Path=./dest\nOverwrite=2\nDelete=*.old\nPresetup=pre\nSetup=setup.exe /q\n",
          {{"keep.txt", "new keep"}, {"fresh.txt", "fresh"}, {"setup.exe", ""}});
    fs::create_directories(out("dest"));
    writeFile(out("dest/keep.txt"), "old keep");
    writeFile(out("dest/a.old"), "a");
    writeFile(out("dest/c.txt"), "c");
    // Presetup runs before Delete and extraction: it sees a.old and no
    // fresh.txt yet.
    writeFile(out("dest/pre.exe"),
              "#!/bin/sh\n[ -e a.old ] && [ ! -e fresh.txt ] && echo \"pre:$*|$(pwd)\" >> \"$ZEL_LOG\"\n");
    fs::permissions(out("dest/pre.exe"), fs::perms::owner_exec, fs::perm_options::add);

    auto r = run({"/s"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "");  // /s shows nothing but errors
    EXPECT_EQ(readFile(out("dest/keep.txt")), "old keep");
    EXPECT_EQ(readFile(out("dest/fresh.txt")), "fresh");
    EXPECT_FALSE(fs::exists(out("dest/a.old")));
    EXPECT_EQ(readFile(out("dest/c.txt")), "c");
    EXPECT_EQ(logAfter(2), "pre:/s|" + out("dest") + "\n" + logLine("setup.exe", "/q|/s|", out("dest")));
}

TEST_F(ScriptInstall, SilentTwoStartsByItselfShowsItsLinesAndPassesNoSwitches) {
    build("Silent=2\nOverwrite=1\nSetup=setup.exe\n", {{"keep.txt", "new"}, {"setup.exe", ""}});
    writeFile(out("keep.txt"), "old");
    auto r = run({});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Extracting keep.txt"), std::string::npos) << r.output;
    EXPECT_EQ(readFile(out("keep.txt")), "new");
    EXPECT_EQ(logAfter(1), logLine("setup.exe", "", out()));
}

TEST_F(ScriptInstall, PassThroughSwitchesReachSetupAsWords) {
    build("Setup=\"sub dir/run me.sh\" first\n", {{"sub dir/run me.sh", ""}});
    auto r = run({"/s", "/lang=de", "two words"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(logAfter(1), logLine("run me.sh", "first|/s|/lang=de|two words|", out()));
}

TEST_F(ScriptInstall, TempModeMakesAFreshFolderWaitsForSetupAndRemovesOnlyIt) {
    build("TempMode\nSetup=setup.exe\n", {{"payload.txt", "p"}, {"setup.exe", ""}});
    TempDir tmp;
    fs::create_directories(tmp / "TavSFX0");
    writeFile(tmp / "TavSFX0/mine.txt", "the user's own");
    writeFile(tmp / "TavSFX1", "a file");
    auto r = run({"/s"}, {"TMPDIR=" + tmp.path(), "ZEL_SLOW=1"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // Waited for: the line is there as the installer ends.
    ASSERT_TRUE(fileExists(log()));
    EXPECT_EQ(readFile(log()), logLine("setup.exe", "/s|", tmp / "TavSFX2"));
    EXPECT_FALSE(fs::exists(tmp / "TavSFX2"));
    EXPECT_EQ(readFile(tmp / "TavSFX0/mine.txt"), "the user's own");
    EXPECT_TRUE(fs::exists(tmp / "TavSFX1"));
    EXPECT_FALSE(fs::exists(out("payload.txt")));
}

TEST_F(ScriptInstall, UnansweredQuestionsCancelWithNothingExtracted) {
    struct Case {
        const char* script;
        const char* hint;
    } cases[] = {
        {"TempMode=Extract now?@Setup\nSetup=setup.exe\n", "/s"},
        // Silent=1 in the script does not skip the question.
        {"TempMode=Extract now?@Setup\nSilent=1\nSetup=setup.exe\n", "/s"},
        {"License\n{\nTerms.\n}\nSilent=2\nSetup=setup.exe\n", "licence"},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        build(c.script, {{"payload.txt", "p"}, {"setup.exe", ""}});
        auto r = run({}, {"TMPDIR=" + tmp.path()});
        EXPECT_EQ(r.exitCode, 255) << c.script << r.output;
        EXPECT_NE(r.output.find(c.hint), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(out("payload.txt"))) << c.script;
        EXPECT_TRUE(fs::is_empty(tmp.path())) << c.script;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(fileExists(log())) << c.script;
    }
}

TEST_F(ScriptInstall, SetupDoesNotRunAfterDamageOrACancel) {
    method = "-m0";
    build("Silent=2\nSetup=setup.exe\n", {{"a.txt", std::string(5000, 'a')}, {"setup.exe", ""}});
    // An existing file and no terminal: the replace question cancels.
    writeFile(out("a.txt"), "old");
    auto cancelled = run({});
    EXPECT_EQ(cancelled.exitCode, 255) << cancelled.output;
    EXPECT_EQ(readFile(out("a.txt")), "old");

    std::string bytes = readFile(setup);
    size_t at = bytes.rfind(std::string(100, 'a'));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'b';
    writeFile(setup, bytes);
    fs::remove(out("a.txt"));
    auto damaged = run({"/s"});
    EXPECT_EQ(damaged.exitCode, 3) << damaged.output;
    // The summary speaks of this terminal, not of a window.
    EXPECT_NE(damaged.output.find("see the messages above"), std::string::npos) << damaged.output;
    EXPECT_EQ(damaged.output.find("information window"), std::string::npos) << damaged.output;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fileExists(log()));
}

TEST_F(ScriptInstall, WithoutATerminalOneLineSaysWhatWouldHaveAnswered) {
    struct Case {
        const char* script;
        const char* password;  // packs encrypted with it when not empty
        bool existing;         // a.txt is already in the destination
        const char* line;
        int exitCode;
    } cases[] = {
        {"Path=./dest\n", "", false, "start the installer with /s", 255},
        {"Silent=2\n", "", true, "Overwrite=1 replaces them, Overwrite=2 keeps them", 255},
        // The refused password is also reported for the entry (code 1).
        {"Silent=2\n", "x", false, "no terminal to ask for the password", 1},
    };
    for (const Case& c : cases) {
        method = c.password[0] ? std::string("-p") + c.password : "-m1";
        build(c.script, {{"a.txt", "new"}});
        fs::remove_all(out());
        fs::create_directories(out());
        if (c.existing) writeFile(out("a.txt"), "old");
        auto r = run({});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.script << r.output;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_EQ(fileExists(out("a.txt")) ? readFile(out("a.txt")) : "", c.existing ? "old" : "") << c.script;
    }
}

TEST_F(ScriptInstall, SavePathRemembersTheDestinationAcrossRuns) {
    build("SavePath\nPath=./app\n", {{"a.txt", "a"}});
    TempDir config;
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + config.path()};
    auto first = run({"/s"}, env);
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_TRUE(fs::exists(out("app/a.txt")));
    EXPECT_EQ(readFile(config / "zelpak-sfx/saved-paths"), "app=" + out("app") + "\n");

    // From another folder the remembered destination wins over ./app.
    fs::create_directories(dir / "elsewhere");
    fs::remove_all(out("app"));
    env.insert(env.begin(), "ZEL_LOG=" + log());
    env.push_back(setup);
    env.push_back("/s");
    auto second = runProgram("env", env, "", dir / "elsewhere");
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_TRUE(fs::exists(out("app/a.txt")));
    EXPECT_FALSE(fs::exists(dir / "elsewhere/app"));
}

TEST_F(ScriptInstall, ShortcutsOfEveryKindPointAtTheInstalledFiles) {
    build("Shortcut=D, bin/app.sh, , Application, App\n"
          "Shortcut=P, bin/app.sh --help, Vendor/Tools\n"
          "Shortcut=S, bin/app.sh, , , Menu.lnk\n"
          "Shortcut=T, bin/app.sh, , , , bin/app.png\n",
          {{"bin/app.sh", ""}, {"bin/app.png", "png"}});
    TempDir home;
    auto r = run({"/s"}, {"HOME=" + home.path(), "XDG_DESKTOP_DIR=" + (home / "Desk"),
                          "XDG_DATA_HOME=" + (home / "data"), "XDG_CONFIG_HOME=" + (home / "config")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string exec = "Exec=" + out("bin/app.sh");
    struct Case {
        std::string file, line;
    } cases[] = {
        {home / "Desk/App.desktop", exec + "\n"},
        {home / "data/applications/Vendor/Tools/app.sh.desktop", exec + " --help\n"},
        {home / "data/applications/Menu.desktop", exec + "\n"},
        {home / "config/autostart/app.sh.desktop", "Icon=" + out("bin/app.png") + "\n"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(fileExists(c.file)) << c.file;
        EXPECT_NE(readFile(c.file).find(c.line), std::string::npos) << readFile(c.file);
    }
}

TEST_F(ScriptInstall, TheConsoleShowsHeadingIntroductionLicenceAndDestinationInOrder) {
    // A Setup program that is not an ".exe" is followed by a pause, in
    // which it logs before the terminal closes.
    build("Title=Demo App\nText=Welcome to <b>Demo</b>.\nLicense=Terms\n{\nBe nice.\n}\nSetup=setup.sh\n",
          {{"a.txt", "a"}, {"setup.sh", ""}});
    auto accepted = runOnTerminal("y\n\n");
    if (accepted.exitCode == -2) GTEST_SKIP() << accepted.output;
    EXPECT_EQ(accepted.exitCode, 0) << accepted.output;
    const std::string& o = accepted.output;
    size_t heading = o.find("Demo App"), intro = o.find("Welcome to Demo."), terms = o.find("Be nice."),
           accept = o.find("Accept? [y/N]"), destination = o.find("Destination folder [");
    EXPECT_LT(heading, intro) << o;
    EXPECT_LT(intro, terms) << o;
    EXPECT_LT(terms, accept) << o;
    EXPECT_LT(accept, destination) << o;
    EXPECT_NE(destination, std::string::npos) << o;
    EXPECT_TRUE(fs::exists(out("a.txt")));
    EXPECT_EQ(logAfter(1), logLine("setup.sh", "", out()));

    fs::remove(out("a.txt"));
    fs::remove(log());
    auto declined = runOnTerminal("n\n");
    EXPECT_EQ(declined.exitCode, 255) << declined.output;
    EXPECT_FALSE(fs::exists(out("a.txt")));
}

TEST_F(ScriptInstall, TempModeQuestionOnTheTerminalAndTheInstallConfirmation) {
    build("Silent=0\nTempMode=Unpack into a temporary folder?@Demo\nSetup=setup.exe\n", {{"setup.exe", ""}});
    TempDir tmp;
    std::vector<std::string> env = {"TMPDIR=" + tmp.path()};
    auto declined = runOnTerminal("n\n", env);
    if (declined.exitCode == -2) GTEST_SKIP() << declined.output;
    EXPECT_EQ(declined.exitCode, 255) << declined.output;
    EXPECT_NE(declined.output.find("Unpack into a temporary folder? [y/N]"), std::string::npos) << declined.output;
    EXPECT_TRUE(fs::is_empty(tmp.path()));

    // Silent=0 before TempMode: no destination line, but "Install? [Y/n]".
    auto accepted = runOnTerminal("y\n\n", env);
    EXPECT_EQ(accepted.exitCode, 0) << accepted.output;
    EXPECT_NE(accepted.output.find("Install? [Y/n]"), std::string::npos) << accepted.output;
    EXPECT_EQ(accepted.output.find("Destination folder"), std::string::npos) << accepted.output;
    EXPECT_EQ(readFile(log()), logLine("setup.exe", "", tmp / "TavSFX0"));
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
#endif
