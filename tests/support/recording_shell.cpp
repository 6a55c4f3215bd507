/*
 * Implements the scripted test shell. Constructing one installs it as the current shell through
 * setShell and keeps the shell it replaced; destroying it puts that one back, so instances nest
 * and must end in reverse order. Info lines are stored in arrival order and split into error and
 * normal texts on request. Each ask method takes answers from the front of its vector.
 * resetRunRecords zeroes the process-wide sfxSettings and runState and the error code, so flags
 * from one test do not carry into the next.
 */
#include "support/recording_shell.h"

#include <cstring>

#include "sys/error_state.h"
#include "shell/run_state.h"

namespace zel::test {

namespace {
// Copies text into out (capacity bytes), cut to fit and terminated.
void copyBounded(char* out, size_t capacity, const char* text) {
    // Copying stops one byte short of capacity so the terminator always fits: capacity 4 with
    // "hello" gives "hel". The caller must pass a capacity of at least 1.
    size_t n = 0;
    for (; text[n] && n + 1 < capacity; ++n) out[n] = text[n];
    out[n] = 0;
}
}  // namespace

RecordingShell::RecordingShell() : previous_(setShell(this)) {}
RecordingShell::~RecordingShell() { setShell(previous_); }

std::vector<std::string> RecordingShell::errors() const {
    std::vector<std::string> out;
    for (const Line& l : lines)
        if (l.isError) out.push_back(l.text);
    return out;
}

std::vector<std::string> RecordingShell::normals() const {
    std::vector<std::string> out;
    for (const Line& l : lines)
        if (!l.isError) out.push_back(l.text);
    return out;
}

void RecordingShell::appendInfoLine(bool isError, const char* text) { lines.push_back({isError, text}); }

ReplaceChoice RecordingShell::askReplaceFile(char* fileName, size_t capacity, uint32_t, uint32_t) {
    // Once a to-all answer has set a flag, the name is not recorded and no scripted answer is used
    // up.
    if (sfxSettings.overwriteAll || sfxSettings.skipAll)
        return sfxSettings.overwriteAll ? ReplaceChoice::Yes : ReplaceChoice::No;
    replaceAsked.push_back(fileName);
    std::string a = replaceAnswers.empty() ? "N" : replaceAnswers.front();
    if (!replaceAnswers.empty()) replaceAnswers.erase(replaceAnswers.begin());
    // An empty answer string gives the terminator at a[0], so it falls to default and counts as
    // No.
    switch (a[0]) {
    case 'A':
        sfxSettings.overwriteAll = true;
        return ReplaceChoice::Yes;
    case 'L':
        sfxSettings.skipAll = true;
        return ReplaceChoice::No;
    case 'Y':
        return ReplaceChoice::Yes;
    case 'R':
        // The new name starts after the two-character prefix "R:". A bare "R" or "R:" leaves
        // fileName as it was but still answers Rename.
        if (a.size() > 2) copyBounded(fileName, capacity, a.c_str() + 2);
        return ReplaceChoice::Rename;
    case 'C':
        raiseRunState(1);
        return ReplaceChoice::Cancel;
    case 'U':
        return ReplaceChoice::Unavailable;
    default:
        return ReplaceChoice::No;
    }
}

bool RecordingShell::askPassword(int, const char*, char* passwordOut, size_t capacity) {
    if (passwords.empty()) {
        passwordOut[0] = 0;
        return false;
    }
    copyBounded(passwordOut, capacity, passwords.front().c_str());
    passwords.erase(passwords.begin());
    // An empty scripted password is used up but still returns false, with an empty buffer.
    return passwordOut[0] != 0;
}

bool RecordingShell::askNextVolume(char* nameInOut, size_t capacity) {
    if (nextVolumes.empty()) return false;
    std::string v = nextVolumes.front();
    nextVolumes.erase(nextVolumes.begin());
    if (v.empty()) return false;
    copyBounded(nameInOut, capacity, v.c_str());
    return true;
}

void RecordingShell::finishFatal() {
    ++finishFatalCalls;
    BasicShell::finishFatal();
}

void resetRunRecords() {
    std::memset(&sfxSettings, 0, sizeof(sfxSettings));
    std::memset(&runState, 0, sizeof(runState));
    errorState.code = 0;
}

}  // namespace zel::test
