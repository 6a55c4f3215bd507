// Every example of docs/script.md, run: the script is packed with zelpak
// into a Linux installer together with the files its checks name, the
// installer runs without a terminal in a private HOME and temporary folder,
// and the checks written next to the example must hold. So the reference
// cannot drift from what the installer does.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/programs.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

struct Example {
    int line = 0;                    // of the script block in the document
    std::string script;              // joined with CR LF
    std::vector<std::string> files;  // NAME or NAME=CONTENT, packed
    std::vector<std::string> before;  // the same, made in the run folder first
    std::vector<std::string> args;
    int exitCode = 0;
    std::vector<std::string> exists, absent, logLines;
    std::vector<std::pair<std::string, std::string>> contains;
};

// Blank-separated words; double quotes group a word that holds blanks.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    bool quoted = false, any = false;
    for (char c : text + " ") {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    return out;
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// "<!-- example" comments with one check a line, each followed by a
// ```zelscript block.
std::vector<Example> readExamples(const std::string& doc) {
    std::vector<Example> out;
    std::istringstream in(doc);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        if (line != "<!-- example") continue;
        Example e;
        while (std::getline(in, line) && line != "-->") {
            number++;
            const size_t colon = line.find(':');
            EXPECT_NE(colon, std::string::npos) << "docs/script.md:" << number << ": " << line;
            if (colon == std::string::npos) continue;
            const std::string key = line.substr(0, colon), value = trimmed(line.substr(colon + 1));
            if (key == "files") e.files = words(value);
            else if (key == "before") e.before = words(value);
            else if (key == "run") e.args = words(value);
            else if (key == "exit") e.exitCode = std::stoi(value);
            else if (key == "exists") e.exists.push_back(value);
            else if (key == "absent") e.absent.push_back(value);
            else if (key == "log") e.logLines.push_back(value);
            else if (key == "contains") {
                const size_t arrow = value.find(" => ");
                EXPECT_NE(arrow, std::string::npos) << "docs/script.md:" << number;
                if (arrow != std::string::npos) e.contains.push_back({value.substr(0, arrow), value.substr(arrow + 4)});
            } else {
                ADD_FAILURE() << "docs/script.md:" << number << ": unknown check " << key;
            }
        }
        number++;
        EXPECT_TRUE(std::getline(in, line) && line == "```zelscript") << "docs/script.md:" << number + 1;
        number++;
        e.line = number;
        while (std::getline(in, line) && line != "```") {
            number++;
            e.script += line + "\r\n";
        }
        number++;
        out.push_back(e);
    }
    return out;
}

// A pattern with "*" for any text matches some line of the log.
bool logHas(const std::string& log, const std::string& pattern) {
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = 0;
        bool ok = true;
        std::istringstream parts(pattern);
        std::string part;
        while (ok && std::getline(parts, part, '*')) {
            at = line.find(part, at);
            if (at == std::string::npos) ok = false;
            else at += part.size();
        }
        if (ok) return true;
    }
    return false;
}

class ScriptDocs : public ::testing::Test {
protected:
    // A file of an example's list: programs are the logging stand-in.
    void makeFile(const fs::path& folder, const std::string& entry) {
        const size_t eq = entry.find('=');
        const fs::path path = folder / entry.substr(0, eq);
        fs::create_directories(path.parent_path());
        if (path.extension() == ".exe") {
            fs::copy_file(test::helperPath("zel_log_args"), path, fs::copy_options::overwrite_existing);
        } else {
            test::writeFile(path.string(), eq == std::string::npos ? "data of " + entry : entry.substr(eq + 1));
        }
    }
};

TEST_F(ScriptDocs, EveryExampleRunsAsDocumented) {
    const std::string doc = test::readFile(std::string(ZEL_SOURCE_DIR) + "/docs/script.md");
    ASSERT_FALSE(doc.empty());
    const std::vector<Example> examples = readExamples(doc);
    ASSERT_GE(examples.size(), 5u);
    for (const Example& e : examples) {
        SCOPED_TRACE("the example at docs/script.md:" + std::to_string(e.line));
        test::TempDir root;
        const fs::path home = root / "home", tmp = root / "tmp", run = root / "run", pack = root / "pack";
        for (const fs::path& p : {home, tmp, run, pack}) fs::create_directories(p);

        for (const std::string& f : e.files) makeFile(pack, f);
        for (const std::string& f : e.before) makeFile(run, f);
        test::writeFile(root / "script.txt", e.script);
        const std::string installer = root / "installer";
        const test::RunResult packed = test::runProgram(
            test::toolPath("zelpak"), {"a", "-r", "-z", root / "script.txt", "--sfx", installer, (pack / ".").string()});
        ASSERT_EQ(packed.exitCode, 0) << packed.output;

        // In its own HOME and temporary folder, without a controlling
        // terminal: no question can be answered.
        std::vector<std::string> args = {"-u", "XDG_CONFIG_HOME", "-u", "XDG_DATA_HOME", "-u", "XDG_DESKTOP_DIR",
                                         "HOME=" + home.string(), "TMPDIR=" + tmp.string(),
                                         "ZEL_LOG_FILE=" + (root / "log.txt"), "setsid", "-w", installer};
        args.insert(args.end(), e.args.begin(), e.args.end());
        const test::RunResult r = test::runProgram("env", args, "", run.string());
        EXPECT_EQ(r.exitCode, e.exitCode) << r.output;

        auto place = [&](const std::string& p) {
            if (p.compare(0, 2, "~/") == 0) return home / p.substr(2);
            if (p.compare(0, 8, "$TMPDIR/") == 0) return tmp / p.substr(8);
            return run / p;
        };
        for (const std::string& p : e.exists) EXPECT_TRUE(fs::exists(place(p))) << p << "\n" << r.output;
        for (const std::string& p : e.absent) EXPECT_FALSE(fs::exists(place(p))) << p;
        for (const auto& [p, text] : e.contains) {
            const std::string data = test::readFile(place(p).string());
            EXPECT_NE(data.find(text), std::string::npos) << p << " holds:\n" << data;
        }
        const std::string log = test::readFile(root / "log.txt");
        for (const std::string& pattern : e.logLines) EXPECT_TRUE(logHas(log, pattern)) << pattern << "\nlog:\n" << log;
    }
}

}  // namespace
}  // namespace zel
#endif
