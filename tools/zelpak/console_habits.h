// What zelpak shows on the console around its commands: the progress line
// of a long zelpak a, the check that a named file is an archive at all, and
// names in the system's form.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace zelpak {

// Standard error / standard input is an interactive terminal.
bool stderrIsTerminal();
bool stdinIsTerminal();

// The progress of zelpak a on standard error: one line redrawn in place,
// with the percentage, the speed and the file being packed. Shown only on a
// terminal and only when the inputs add up to a size worth watching.
class AddProgress {
public:
    void begin(uint64_t totalBytes);
    void file(const std::string& name);
    void advance(uint64_t bytes);
    void end();

private:
    void draw(bool force);

    bool shown_ = false;
    uint64_t total_ = 0;
    uint64_t done_ = 0;
    std::string name_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// When the file exists but holds no archive marker where an archive or an
// installer has one, says so in one line naming the file and returns true.
bool reportNotAnArchive(const char* name);

// An archive name (with "\") as the system shows paths: "/" on Linux.
std::string systemSeparators(std::string name);

}  // namespace zelpak
