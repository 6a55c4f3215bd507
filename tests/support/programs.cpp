/*
 * Runs built tools and helper programs through the system shell for the tests. It builds one
 * command line with the program and quoted arguments, input read from a file, output and errors
 * merged into another file, and optionally a change of folder first. It then reads back the exit
 * code and output. TempDir gives each caller a fresh folder under the system temporary folder and
 * removes it on destruction; the file helpers read and write whole files as raw bytes.
 */
#include "support/programs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace zel::test {

namespace {

std::string quote(const std::string& s) {
#ifdef _WIN32
    // cmd.exe and the C runtime's argument rules: double quotes around
    // (only when needed: the module reads its switches from the raw command
    // line, where ' "/s"' is no switch), inner quotes escaped with a
    // backslash.
    if (!s.empty() && s.find_first_of(" \t\"&|<>^()") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
#else
    // POSIX shells take everything between single quotes literally. An inner quote closes the
    // quoting, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
#endif
}

std::string uniqueName() {
    std::random_device rd;
    char buf[32];
    // Eight hex digits from one random 32-bit value, for example zeltest-0000beef.
    std::snprintf(buf, sizeof buf, "zeltest-%08x", static_cast<unsigned>(rd()));
    return buf;
}

}  // namespace

std::string toolPath(const std::string& name) {
#ifdef _WIN32
    return std::string(ZEL_TOOLS_DIR) + "/" + name + ".exe";
#else
    return std::string(ZEL_TOOLS_DIR) + "/" + name;
#endif
}

std::string helperPath(const std::string& name) {
#ifdef _WIN32
    return std::string(ZEL_HELPERS_DIR) + "/" + name + ".exe";
#else
    return std::string(ZEL_HELPERS_DIR) + "/" + name;
#endif
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdinText, const std::string& workDir) {
    // Standard input always comes from a file, even when it is empty, so the program under test
    // never waits on the test's terminal.
    TempDir io;
    std::string outFile = io / "out.txt";
    std::string inFile = io / "in.txt";
    writeFile(inFile, stdinText);
    std::string cmd = quote(program);
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += " <" + quote(inFile) + " >" + quote(outFile) + " 2>&1";
    if (!workDir.empty()) {
#ifdef _WIN32
        cmd = "cd /d " + quote(workDir) + " && " + cmd;
#else
        cmd = "cd " + quote(workDir) + " && " + cmd;
#endif
    }
#ifdef _WIN32
    // cmd.exe strips the outer quotes of a command that starts with one.
    cmd = "\"" + cmd + "\"";
#endif
    int status = std::system(cmd.c_str());
    RunResult r;
#ifdef _WIN32
    r.exitCode = status;
#else
    // On POSIX, system returns a wait status whose bits 8 to 15 hold the exit code: exit 1 gives
    // 256, which turns back into 1.
    r.exitCode = (status >> 8) & 0xff;
#endif
    r.output = readFile(outFile);
    return r;
}

TempDir::TempDir() {
    fs::path p = fs::temp_directory_path() / uniqueName();
    fs::create_directories(p);
    path_ = p.string();
}

TempDir::~TempDir() {
    // Setting ZEL_KEEP_TEMP to any value leaves the folder in place for inspection.
    if (std::getenv("ZEL_KEEP_TEMP")) return;
    std::error_code ec;
    // Write permission is added first so that read-only files and folders made by a test can be
    // deleted. Errors go into ec, so the destructor never throws.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(path_, ec))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const { return (fs::path(path_) / name).string(); }

void writeFile(const std::string& path, const std::string& data) {
    // Binary mode keeps CR LF and other bytes unchanged; trunc replaces any earlier content.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool fileExists(const std::string& path) { return fs::exists(path); }

}  // namespace zel::test
