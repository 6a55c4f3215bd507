// Running the real programs from tests, and temporary folders.
#pragma once
#include <string>
#include <vector>

namespace zel::test {

// Full path of a program built next to zelpak ("zelpak", "zelsfx"); ".exe"
// is added on Windows.
std::string toolPath(const std::string& name);

// Full path of a test helper program ("zel_log_args"); ".exe" is added on
// Windows.
std::string helperPath(const std::string& name);

struct RunResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program with arguments (each quoted as needed) and waits for it.
// stdinText, when given, is fed to the program's standard input.
// workDir, when given, is the program's current directory.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdinText = std::string(), const std::string& workDir = std::string());

// A fresh folder under the system's temporary folder, removed at the end
// of the test unless ZEL_KEEP_TEMP is set.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const;

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& data);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

}  // namespace zel::test
