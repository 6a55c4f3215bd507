#include "support/recording_shell.h"

#include <cstring>

#include "extract/error_state.h"
#include "shell/run_state.h"

namespace zel::test {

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

void RecordingShell::askReplaceFile(char* answerOut, char* fileName, uint32_t, uint32_t) {
    answerOut[1] = 0;
    if (sfxSettings.overwriteAll || sfxSettings.skipAll) {
        answerOut[0] = sfxSettings.overwriteAll ? 'Y' : 'N';
        return;
    }
    replaceAsked.push_back(fileName);
    std::string a = replaceAnswers.empty() ? "N" : replaceAnswers.front();
    if (!replaceAnswers.empty()) replaceAnswers.erase(replaceAnswers.begin());
    if (a == "A") sfxSettings.overwriteAll = true;
    if (a == "L") sfxSettings.skipAll = true;
    answerOut[0] = a == "A" ? 'Y' : a == "L" ? 'N' : a[0];
    if (a[0] == 'R' && a.size() > 2) {
        std::strncpy(fileName, a.c_str() + 2, 1023);
        fileName[1023] = 0;
    }
    if (a[0] == 'C') raiseRunState(1);
}

bool RecordingShell::askPassword(int, const char*, char* passwordOut, int) {
    if (passwords.empty()) {
        passwordOut[0] = 0;
        return false;
    }
    std::strncpy(passwordOut, passwords.front().c_str(), 127);
    passwordOut[127] = 0;
    passwords.erase(passwords.begin());
    return passwordOut[0] != 0;
}

bool RecordingShell::askNextVolume(char* nameInOut) {
    if (nextVolumes.empty()) return false;
    std::string v = nextVolumes.front();
    nextVolumes.erase(nextVolumes.begin());
    if (v.empty()) return false;
    std::strncpy(nameInOut, v.c_str(), 1023);
    nameInOut[1023] = 0;
    return true;
}

void RecordingShell::finishFatal() {
    ++finishFatalCalls;
    Shell::finishFatal();
}

void resetRunRecords() {
    std::memset(&sfxSettings, 0, sizeof(sfxSettings));
    std::memset(&runState, 0, sizeof(runState));
    errorState.code = 0;
}

}  // namespace zel::test
