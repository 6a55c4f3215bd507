// The progress line, the not-an-archive check and system separators.
#include "console_habits.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "archive/archive_format.h"
#include "archive/archive_reader.h"

namespace zelpak {

namespace {

// Below this the whole run takes about a second: no progress line.
constexpr uint64_t PROGRESS_FROM_BYTES = 8u << 20;
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(200);
// Room for the file name on the line.
constexpr size_t NAME_ROOM = 50;

}  // namespace

namespace {

// A console or terminal; a redirected handle (file, pipe, NUL) is none.
// On Windows by the console mode: msvcrt's _isatty holds for NUL too.
bool isTerminal(int fd) {
#ifdef _WIN32
    DWORD mode;
    return GetConsoleMode(GetStdHandle(fd == 0 ? STD_INPUT_HANDLE : STD_ERROR_HANDLE), &mode) != 0;
#else
    return isatty(fd) == 1;
#endif
}

}  // namespace

bool stderrIsTerminal() { return isTerminal(2); }

bool stdinIsTerminal() { return isTerminal(0); }

void AddProgress::begin(uint64_t totalBytes) {
    total_ = totalBytes;
    done_ = 0;
    shown_ = total_ >= PROGRESS_FROM_BYTES && stderrIsTerminal();
    start_ = lastDraw_ = std::chrono::steady_clock::now();
}

void AddProgress::file(const std::string& name) {
    name_ = name;
    draw(false);
}

void AddProgress::advance(uint64_t bytes) {
    done_ += bytes;
    draw(false);
}

void AddProgress::end() {
    if (!shown_) return;
    draw(true);
    std::fputs("\n", stderr);
    shown_ = false;
}

void AddProgress::draw(bool force) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < REDRAW_EVERY) return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double mbPerSecond = seconds > 0 ? static_cast<double>(done_) / (1 << 20) / seconds : 0.0;
    const unsigned percent = total_ ? static_cast<unsigned>(done_ * 100 / total_ > 100 ? 100 : done_ * 100 / total_)
                                    : 100;
    std::string name = systemSeparators(name_);
    if (name.size() > NAME_ROOM) name = "..." + name.substr(name.size() - (NAME_ROOM - 3));
    // Carriage return, the line, then erase what an older, longer line left
    // (spaces where the console may not know the erase sequence).
#ifdef _WIN32
    std::fprintf(stderr, "\r%3u%%  %7.1f MB/s  %-*s", percent, mbPerSecond, static_cast<int>(NAME_ROOM), name.c_str());
#else
    std::fprintf(stderr, "\r%3u%%  %7.1f MB/s  %s\033[K", percent, mbPerSecond, name.c_str());
#endif
    std::fflush(stderr);
}

bool reportNotAnArchive(const char* name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;  // missing or unreadable: the reader says so
    std::vector<char> head(zel::MARKER_SCAN_FILL + zel::MARKER_SIZE);
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    const size_t got = static_cast<size_t>(in.gcount());
    for (size_t i = 0; i + zel::MARKER_SIZE <= got; i++)
        if (std::memcmp(head.data() + i, zel::MARKER, zel::MARKER_SIZE) == 0) return false;
    std::fprintf(stderr, "zelpak: %s is not an archive\n", name);
    return true;
}

std::string systemSeparators(std::string name) {
#ifndef _WIN32
    for (char& c : name)
        if (c == '\\') c = '/';
#endif
    return name;
}

}  // namespace zelpak
