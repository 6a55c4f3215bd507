// The script's actions: the command line split, the switches, Delete's
// root guard, the shortcut target split, and (on Linux) the system side:
// Delete, .desktop shortcuts, the saved-paths file, the temporary folder,
// the deletion walk and program starts.
#include "script/script_actions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "script/script_runner.h"
#include "support/programs.h"
#include "sys/paths.h"
#include "sys/platform_services.h"
#include "sys/process.h"

namespace fs = std::filesystem;

namespace {

using zel::test::readFile;
using zel::test::TempDir;
using zel::test::writeFile;

// Chooses the expected split in the two "/" cases below: where slash separates folders, a "/"
// inside a word stays part of the program name; otherwise it starts the parameters.
constexpr bool kLinux = zel::SCRIPT_SLASH_SEPARATES_FOLDERS;

// Works inside folder for the scope, as the actions run inside the
// destination.
class InFolder {
public:
    // saved_ is filled from the current folder in the initializer, before the body changes it, so
    // the destructor can go back there and later tests see the folder they started in.
    explicit InFolder(const std::string& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// The cases fix these rules. An unquoted program ends at the first space, and the space is dropped
// from parameters. A quoted program loses both quotes, its parameters keep their leading space,
// and asWritten keeps only the opening quote. An unclosed quote makes the whole rest the program.
// A leading space gives an empty program.
TEST(ScriptCommandLine, SplitsProgramAndParameters) {
    struct Case {
        const char* command;
        const char* program;
        const char* parameters;
        const char* asWritten;
    } cases[] = {
        {"setup.exe", "setup.exe", "", "setup.exe"},
        {"setup.exe /q /s", "setup.exe", "/q /s", "setup.exe"},
        {"\"C:\\My App\\setup.exe\" /q /s", "C:\\My App\\setup.exe", " /q /s", "\"C:\\My App\\setup.exe"},
        {"\"C:\\My App\\setup.exe\"", "C:\\My App\\setup.exe", "", "\"C:\\My App\\setup.exe"},
        {"\"C:\\My App\\setup.exe /q", "C:\\My App\\setup.exe /q", "", "\"C:\\My App\\setup.exe /q"},
        {"a\"b c\"d e", "a\"b c", "d e", "a\"b c"},
        {" /s", "", "/s", ""},
        {"", "", "", ""},
        // Where "/" follows a character of the name the systems differ.
        {"setup.exe/q", kLinux ? "setup.exe/q" : "setup.exe", kLinux ? "" : "/q", kLinux ? "setup.exe/q" : "setup.exe"},
        {"bin/setup.sh /q", kLinux ? "bin/setup.sh" : "bin", kLinux ? "/q" : "/setup.sh /q",
         kLinux ? "bin/setup.sh" : "bin"},
    };
    // One split serves every case, so each call must set all three fields; a field left over from
    // an earlier case would fail the next check.
    static zel::CommandSplit split;
    for (const Case& c : cases) {
        zel::splitCommand(c.command, &split);
        EXPECT_STREQ(split.program, c.program) << c.command;
        EXPECT_STREQ(split.parameters, c.parameters) << c.command;
        EXPECT_STREQ(split.asWritten, c.asWritten) << c.command;
    }
}

// A space is put in front of switches that lack one ("/x -s" becomes " /x -s"), an existing
// leading space is not doubled, and empty switches change nothing.
TEST(ScriptCommandLine, PassThroughSwitchesAreAppendedWholeOrNotAtAll) {
    struct Case {
        const char* command;
        const char* switches;
        const char* want;
    } cases[] = {
        {"setup.exe", " /s", "setup.exe /s"},
        {"setup.exe /q", " /s", "setup.exe /q /s"},
        {"setup.exe", "/x -s", "setup.exe /x -s"},
        {"setup.exe", "", "setup.exe"},
    };
    for (const Case& c : cases) {
        char line[zel::SCRIPT_LINE_CAPACITY];
        std::strcpy(line, c.command);
        EXPECT_TRUE(zel::appendPassThroughSwitches(line, sizeof line, c.switches));
        EXPECT_STREQ(line, c.want);
    }
    char line[zel::SCRIPT_LINE_CAPACITY];
    // 4090 characters plus " /s /x" (6) would make 4096 and is refused; plus " /s" (3) makes 4093
    // and is taken. A refusal must leave line as it was.
    std::string longCommand(4090, 'c');
    std::strcpy(line, longCommand.c_str());
    EXPECT_FALSE(zel::appendPassThroughSwitches(line, sizeof line, " /s /x"));
    EXPECT_EQ(line, longCommand);
    EXPECT_TRUE(zel::appendPassThroughSwitches(line, sizeof line, " /s"));
    EXPECT_EQ(std::strlen(line), 4093u);
}

// Only a value with "*" or "?" can stop: "old.txt" at "C:\" is allowed. A drive root, a share root
// with or without a trailing backslash, "\" and "\ab" stop a mask, while "\tmp", "C:\Apps" and a
// folder inside a share do not.
TEST(ScriptDelete, StopsAtADriveShareOrSystemRootOnlyForMasks) {
    struct Case {
        const char* current;
        const char* value;
        bool stops;
    } cases[] = {
        {"C:\\", "*.*", true},
        {"C:\\", "old?.txt", true},
        {"C:\\", "old.txt", false},
        {"C:\\Apps", "*.*", false},
        {"\\\\srv\\share", "*", true},
        {"\\\\srv\\share\\", "*", true},
        {"\\\\srv\\share\\app", "*", false},
        {"\\", "*", true},
        {"\\ab", "*", true},
        {"\\tmp", "*", false},
        {"\\home\\me\\app", "*.log", false},
    };
    for (const Case& c : cases) EXPECT_EQ(zel::deleteStopsAtRoot(c.current, c.value), c.stops) << c.current << " " << c.value;
}

// The target is the longest leading part of the field that exists in the current folder, so
// InFolder below must be set first. Spaces between an unquoted target and its arguments are
// dropped, a quoted target keeps the leading space of its arguments, and a field with no existing
// prefix is all target.
TEST(ScriptShortcut, TargetAndArgumentsSplitAtTheLastExistingPrefix) {
    TempDir dir;
    fs::create_directories(dir / "My App");
    writeFile(dir / "My App/app.exe", "x");
    writeFile(dir / "app.exe", "x");
    InFolder in(dir.path());
    struct Case {
        const char* field;
        const char* target;
        const char* arguments;
    } cases[] = {
        {"app.exe", "app.exe", ""},
        {"My App\\app.exe -x --y", "My App\\app.exe", "-x --y"},
        {"My App\\app.exe   -x", "My App\\app.exe", "-x"},
        {"\"My App\\app.exe\" -x", "My App\\app.exe", " -x"},
        {"\"My App\\app.exe", "My App\\app.exe", ""},
        {"missing thing -x", "missing thing -x", ""},
    };
    char target[zel::SCRIPT_LINE_CAPACITY], arguments[zel::SCRIPT_LINE_CAPACITY];
    for (const Case& c : cases) {
        zel::splitShortcutTarget(c.field, target, arguments);
        EXPECT_STREQ(target, c.target) << c.field;
        EXPECT_STREQ(arguments, c.arguments) << c.field;
    }
    // A switch after the name: both systems give the switch as argument.
    zel::splitShortcutTarget("app.exe /x", target, arguments);
    EXPECT_STREQ(arguments, "/x");
    EXPECT_STREQ(target, "app.exe");
}

#ifndef _WIN32

// Sets environment variables for the scope, then puts the old values back.
class Env {
public:
    // The old value and whether the variable existed at all are saved before it is replaced.
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? old : "", old != nullptr});
        unsetenv(name);
    }
    // Restores in reverse order, so a name set twice ends with the value it had before the first
    // set, not the one in between.
    ~Env() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) setenv(it->name, it->value.c_str(), 1);
            else unsetenv(it->name);
        }
    }

private:
    // had tells an unset variable from one set to an empty string, which value alone cannot.
    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
};

// Keeps the nine permission bits, so results compare with octal modes like 0755.
unsigned modeOf(const std::string& path) {
    return static_cast<unsigned>(fs::status(path).permissions()) & 0777;
}

// Each call builds a fresh host and, unless the caller passes settings, zeroed settings, so
// nothing carries from one pass to the next.
void runPass(const char* script, zel::ScriptPass pass, zel::ScriptSettings* settings = nullptr) {
    zel::ScriptHost host;  // carries the actions out
    zel::ScriptSettings local{};
    zel::runScript(host, settings ? *settings : local, script, pass);
}

TEST(ScriptDelete, RemovesMatchesAndNeverFollowsLinksOut) {
    TempDir dir;
    fs::create_directories(dir / "dest/sub/deeper");
    fs::create_directories(dir / "outside");
    writeFile(dir / "outside/keep.txt", "keep");
    writeFile(dir / "dest/a.txt", "a");
    writeFile(dir / "dest/b.log", "b");
    writeFile(dir / "dest/sub/deeper/c.txt", "c");
    fs::create_directory_symlink(dir / "outside", dir / "dest/sub/link");
    fs::create_directory_symlink(dir / "outside", dir / "dest/toplink");
    // a.txt loses every write bit, so the first Delete below must remove a read-only file.
    fs::permissions(dir / "dest/a.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    InFolder in(dir / "dest");

    runPass("Delete=*.txt\n", zel::PASS_BEFORE_EXTRACT);
    EXPECT_FALSE(fs::exists(dir / "dest/a.txt"));
    EXPECT_TRUE(fs::exists(dir / "dest/b.log"));

    runPass("Delete=sub\nDelete=toplink\n", zel::PASS_BEFORE_EXTRACT);
    // symlink_status looks at the links themselves; exists on the plain path would follow them to
    // outside, which must survive.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dest/sub")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dest/toplink")));
    EXPECT_EQ(readFile(dir / "outside/keep.txt"), "keep");

    // Another pass of the wrong kind deletes nothing.
    runPass("Delete=*\n", zel::PASS_AFTER_EXTRACT);
    EXPECT_TRUE(fs::exists(dir / "dest/b.log"));
}

// x.dll.0.tmp is taken, so the first free name is x.dll.1.tmp; the earlier file must keep its
// content.
TEST(ScriptDelete, AnEntryThatStaysIsMovedToTheFirstFreeTmpName) {
    TempDir dir;
    writeFile(dir / "x.dll", "in use");
    writeFile(dir / "x.dll.0.tmp", "earlier");
    InFolder in(dir.path());
    EXPECT_TRUE(zel::moveAsideForRestart("x.dll"));
    EXPECT_FALSE(fs::exists(dir / "x.dll"));
    EXPECT_EQ(readFile(dir / "x.dll.1.tmp"), "in use");
    EXPECT_EQ(readFile(dir / "x.dll.0.tmp"), "earlier");
    // A name that no longer fits a path is left where it is.
    std::string longName(1020, 'n');
    EXPECT_FALSE(zel::moveAsideForRestart(longName.c_str()));
}

TEST(ScriptSystem, DeleteTreeRemovesLinksNotWhatTheyPointTo) {
    TempDir dir;
    fs::create_directories(dir / "tree/a/b");
    fs::create_directories(dir / "outside/inner");
    writeFile(dir / "outside/inner/keep.txt", "keep");
    writeFile(dir / "tree/a/b/f.txt", "f");
    fs::create_directory_symlink(dir / "outside", dir / "tree/a/dirlink");
    fs::create_symlink(dir / "outside/inner/keep.txt", dir / "tree/filelink");
    // tree/a is left without write permission, yet the whole tree is expected to go.
    fs::permissions(dir / "tree/a/b", fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(dir / "tree/a", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    EXPECT_TRUE(zel::deleteTree((dir / "tree").c_str()));
    EXPECT_FALSE(fs::exists(dir / "tree"));
    EXPECT_EQ(readFile(dir / "outside/inner/keep.txt"), "keep");

    // A link given itself is removed as a link.
    fs::create_directory_symlink(dir / "outside", dir / "top");
    EXPECT_TRUE(zel::deleteTree((dir / "top").c_str()));
    EXPECT_TRUE(fs::exists(dir / "outside/inner/keep.txt"));
    // A path that does not exist counts as deleted; "/" is refused.
    EXPECT_TRUE(zel::deleteTree((dir / "never-was").c_str()));
    EXPECT_FALSE(zel::deleteTree("/"));
}

struct DesktopCase {
    const char* script;
    const char* file;  // relative to the temporary home
    // Each "@" is replaced by the destination's full path before comparing.
    std::string want;  // with @ for the destination folder
};

// The folder letters map as the cases show: D to XDG_DESKTOP_DIR, P and s under
// XDG_DATA_HOME/applications (P with the third field as subfolder), T to
// XDG_CONFIG_HOME/autostart. A ".LNK" ending is dropped from the name, an Exec path with a space
// is quoted, "%" and "\" are doubled in Exec, and an icon is resolved under the destination.
TEST(ScriptShortcut, DesktopFilesForEveryKindOfFolder) {
    TempDir home, dest;
    Env env;
    env.set("HOME", home.path());
    env.set("XDG_DESKTOP_DIR", home / "Desk");
    env.set("XDG_DATA_HOME", home / "data");
    env.set("XDG_CONFIG_HOME", home / "config");
    fs::create_directories(dest / "My App");
    writeFile(dest / "My App/app.exe", "x");
    writeFile(dest / "tool.sh", "x");
    writeFile(dest / "icon.png", "x");
    InFolder in(dest.path());
    std::string at = dest.path();

    DesktopCase cases[] = {
        {"Shortcut=D, My App/app.exe -x, , My App, App\n", "Desk/App.desktop",
         "[Desktop Entry]\nType=Application\nName=App\nExec=\"@/My App/app.exe\" -x\nPath=@/My App\nComment=My App\n"},
        {"Shortcut=P, tool.sh, Vendor/Tools\n", "data/applications/Vendor/Tools/tool.sh.desktop",
         "[Desktop Entry]\nType=Application\nName=tool.sh\nExec=@/tool.sh\nPath=@\n"},
        {"Shortcut=s, tool.sh, , , Start.LNK\n", "data/applications/Start.desktop",
         "[Desktop Entry]\nType=Application\nName=Start\nExec=@/tool.sh\nPath=@\n"},
        {"Shortcut=T, tool.sh, , , , icon.png\n", "config/autostart/tool.sh.desktop",
         "[Desktop Entry]\nType=Application\nName=tool.sh\nExec=@/tool.sh\nPath=@\nIcon=@/icon.png\n"},
        {"Shortcut=x, \"tool.sh\" 100% \\o/, , , Odd\n", "Desk/Odd.desktop",
         "[Desktop Entry]\nType=Application\nName=Odd\nExec=@/tool.sh 100%% \\\\o/\nPath=@\n"},
    };
    for (const DesktopCase& c : cases) {
        runPass(c.script, zel::PASS_AFTER_EXTRACT);
        std::string want = c.want;
        for (size_t p; (p = want.find('@')) != std::string::npos;) want.replace(p, 1, at);
        std::string file = home / c.file;
        ASSERT_TRUE(fs::exists(file)) << c.script;
        EXPECT_EQ(readFile(file), want) << c.script;
        // Every .desktop file is written with mode 0755.
        EXPECT_EQ(modeOf(file), 0755u) << c.script;
    }
    // An empty target makes nothing.
    runPass("Shortcut=D, , , , Empty\n", zel::PASS_AFTER_EXTRACT);
    EXPECT_FALSE(fs::exists(home / "Desk/Empty.desktop"));
}

// The file holds one "name=value" line per name, backslashes stored as slashes. Rewriting a name
// drops its old line and appends the new one, which is why "%other" comes first below.
TEST(ScriptSavePath, TheFileKeepsOneLinePerName) {
    TempDir config;
    Env env;
    env.set("XDG_CONFIG_HOME", config / "cfg");
    char got[1024];
    // Before anything is written, there is no file, and the read fails.
    EXPECT_FALSE(zel::readSavedPathValue("C%%PF%App", got, sizeof got));
    EXPECT_TRUE(zel::writeSavedPathValue("C%%PF%App", "\\opt\\first"));
    EXPECT_TRUE(zel::writeSavedPathValue("%other", "\\srv\\x"));
    EXPECT_TRUE(zel::writeSavedPathValue("C%%PF%App", "\\opt\\second place"));
    ASSERT_TRUE(zel::readSavedPathValue("C%%PF%App", got, sizeof got));
    EXPECT_STREQ(got, "\\opt\\second place");
    std::string file = config / "cfg/zelpak-sfx/saved-paths";
    EXPECT_EQ(readFile(file), "%other=/srv/x\nC%%PF%App=/opt/second place\n");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(config / "cfg/zelpak-sfx"), 0700u);
    // A name holding "=" or a value with a line end could not be read back.
    EXPECT_FALSE(zel::writeSavedPathValue("a=b", "\\x"));
    EXPECT_FALSE(zel::writeSavedPathValue("a", "\\x\ny=z"));
    // A value that does not fit the caller's buffer is not given cut.
    char small[8];
    // Eight bytes cannot hold "/opt/second place", so the read fails rather than cut the value.
    EXPECT_FALSE(zel::readSavedPathValue("C%%PF%App", small, sizeof small));

    // What Install writes: the full path of the destination it entered,
    // under the name of the script's Path.
    zel::ScriptSettings s{};
    std::strcpy(s.defaultPath, "\\opt\\app");
    s.savePathEnabled = true;
    fs::create_directories(config / "chosen");
    InFolder in(config / "chosen");
    zel::writeSavedPath(s, "chosen");
    ASSERT_TRUE(zel::readSavedPathValue("%opt%app", got, sizeof got));
    std::string remembered = got;
    for (char& c : remembered) if (c == '\\') c = '/';
    // The value stored is the full path of config/chosen, not the relative "chosen" passed in.
    EXPECT_EQ(remembered, config / "chosen");
    // With saving switched off, the call must not replace the stored value.
    s.savePathEnabled = false;
    zel::writeSavedPath(s, "\\elsewhere");
    ASSERT_TRUE(zel::readSavedPathValue("%opt%app", got, sizeof got));
    EXPECT_EQ(std::string(got).find("elsewhere"), std::string::npos);
}

// TavSFX0 is a folder and TavSFX1 a file, so both names are taken and the first proposal is
// TavSFX2.
TEST(ScriptTempMode, FolderIsCreatedPrivatelyPastTakenNamesAndLinksAndRemovedAlone) {
    TempDir tmp;
    Env env;
    env.set("TMPDIR", tmp.path());
    fs::create_directory(tmp / "TavSFX0");
    writeFile(tmp / "TavSFX1", "a file");
    char name[1024];
    ASSERT_TRUE(zel::temporaryFolderName(name, sizeof name));
    std::string shown = name;
    for (char& c : shown) if (c == '\\') c = '/';
    EXPECT_EQ(shown, tmp / "TavSFX2");

    // Someone plants a link of the proposed name before Install.
    fs::create_directories(tmp / "elsewhere");
    // A link planted at the proposed name is not reused: creation moves on to TavSFX3 and makes it
    // 0700.
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "TavSFX2");
    ASSERT_TRUE(zel::createTempFolder(name, sizeof name));
    std::string made = name;
    for (char& c : made) if (c == '\\') c = '/';
    EXPECT_EQ(made, tmp / "TavSFX3");
    EXPECT_EQ(modeOf(made), 0700u);

    // Removal deletes this run's folder only, and not after a decline.
    writeFile(made + "/x.txt", "x");
    zel::ScriptSettings s{};
    s.tempMode = true;
    // A declined temporary mode keeps the folder; only after the flag is cleared does removal
    // delete it, and createdTempFolder is then empty.
    s.tempModeDeclined = true;
    zel::removeTempFolder(s);
    EXPECT_TRUE(fs::exists(made));
    s.tempModeDeclined = false;
    zel::removeTempFolder(s);
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(tmp / "TavSFX0"));
    EXPECT_TRUE(fs::exists(tmp / "elsewhere"));
    EXPECT_STREQ(zel::createdTempFolder(), "");
    // Nothing created: nothing removed, whatever the current folder is.
    InFolder in(tmp / "TavSFX0");
    zel::removeTempFolder(s);
    EXPECT_TRUE(fs::exists(tmp / "TavSFX0"));
}

// %TEMP% and %tmp% match in any case and fall back to TMPDIR, then to "/tmp".
TEST(ScriptSystem, ExpansionFallsBackForTemp) {
    Env env;
    env.unset("TEMP");
    env.unset("TMP");
    env.set("TMPDIR", "/var/tmp/me");
    char out[64];
    EXPECT_TRUE(zel::expandEnvironment("%TEMP%\\x %tmp%", out, sizeof out));
    EXPECT_STREQ(out, "/var/tmp/me\\x /var/tmp/me");
    env.unset("TMPDIR");
    EXPECT_TRUE(zel::expandEnvironment("%TEMP%", out, sizeof out));
    EXPECT_STREQ(out, "/tmp");
    // Twelve bytes hold "0123456789" and "/" plus the terminator; "/tmp" does not fit, so the call
    // returns false with the output cut there.
    EXPECT_FALSE(zel::expandEnvironment("0123456789%TEMP%", out, 12));
    EXPECT_STREQ(out, "0123456789/");
}

// args.sh has no execute bit, so it runs through its "#!" line. Its parameters are split into
// words, with quotes keeping "b c" together, and it runs in the current folder.
TEST(ScriptSystem, ProgramsRunWithWordsScriptsThroughTheirInterpreterDocumentsThroughXdgOpen) {
    TempDir dir;
    InFolder in(dir.path());
    // No execute bit: the "#!" line names the interpreter.
    writeFile(dir / "args.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\npwd > cwd.txt\n");
    zel::ProcessHandle process = 0;
    zel::LaunchRequest script{"args.sh", "a \"b c\" /d", nullptr, false};
    ASSERT_TRUE(zel::launchProgram(script, &process));
    ASSERT_NE(process, 0);
    // Polls in 100 ms steps until the script has ended, so args.txt and cwd.txt are complete
    // before they are read.
    while (!zel::waitForProcessEnd(process, 100)) {
    }
    zel::closeProcessHandle(process);
    EXPECT_EQ(readFile(dir / "args.txt"), "a|b c|/d|");
    EXPECT_EQ(readFile(dir / "cwd.txt"), fs::canonical(dir.path()).string() + "\n");

    // A document: xdg-open from PATH gets its full path, and there is no
    // process to wait on.
    fs::create_directories(dir / "bin");
    writeFile(dir / "bin/xdg-open", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/opened.txt\"\n");
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_exec, fs::perm_options::add);
    writeFile(dir / "readme.txt", "read me");
    Env env;
    // Puts the fake xdg-open ahead of any real one on PATH.
    env.set("PATH", (dir / "bin") + ":" + std::getenv("PATH"));
    zel::LaunchRequest document{"readme.txt", "ignored", nullptr, false};
    ASSERT_TRUE(zel::launchProgram(document, &process));
    // A document gives no process handle to wait on.
    EXPECT_EQ(process, 0);
    // Waits at most 100 × 20 ms for the file to appear, then 50 ms more, since the file can exist
    // before echo's line is in it.
    for (int i = 0; i < 100 && !fs::exists(dir / "bin/opened.txt"); ++i) zel::sleepMilliseconds(20);
    zel::sleepMilliseconds(50);
    EXPECT_EQ(readFile(dir / "bin/opened.txt"), (dir / "readme.txt") + "\n");

    // ".inf" files are for Windows: nothing starts, nothing fails.
    zel::LaunchRequest inf{"driver.inf", "", "Install", false};
    // A ".inf" starts nothing yet still returns true with no process; a program that cannot be
    // found returns false.
    EXPECT_TRUE(zel::launchProgram(inf, &process));
    EXPECT_EQ(process, 0);
    zel::LaunchRequest missing{"no-such-program-here", "", nullptr, false};
    EXPECT_FALSE(zel::launchProgram(missing, &process));
}

#endif

}  // namespace
