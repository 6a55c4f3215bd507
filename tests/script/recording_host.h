// A script host that records what the commands ask for instead of doing it.
#pragma once
#include <string>
#include <vector>

#include "script/script_host.h"
#include "script/script_runner.h"

namespace zel::test {

// Each override appends a "kind:arguments" string to events in call order, so a test compares one
// whole sequence. The answers that queries return come from the public fields, which a test sets
// before running.
class RecordingHost : public ScriptHost {
public:
    std::vector<std::string> events;
    // Returned by askTempMode; false makes the runner treat the question as declined.
    bool answerTempMode = true;
    std::string remembered;      // what recallSavedPath gives ("" none)
    std::string programFiles;    // "" none
    // Written out by temporaryFolderName; the runner tests expect "temp:" followed by this name.
    std::string tempName = "T\\TavSFX0";

    void setTitle(const char* t) override { events.push_back(std::string("title:") + t); }
    // Path and entry are joined with "|", so a test can see when the two differ.
    void setDestination(const char* path, const char* entry) override {
        events.push_back(std::string("destination:") + path + "|" + entry);
    }
    void setTempDestination(const char* path) override { events.push_back(std::string("temp:") + path); }
    bool askTempMode(const char* q, const char* t) override {
        events.push_back(std::string("ask:") + q + "|" + t);
        return answerTempMode;
    }
    void setLicenseCaption(const char* c) override { events.push_back(std::string("caption:") + c); }
    // The settings argument is ignored; only the pass kind and the command are recorded.
    void runCommand(const char* command, bool isPresetup, const ScriptSettings&) override {
        events.push_back(std::string(isPresetup ? "presetup:" : "setup:") + command);
    }
    void deleteMatching(const char* value) override { events.push_back(std::string("delete:") + value); }
    // All six fields are joined with "|", so missing ones leave empty slots, for example
    // "D|a.exe||||".
    void makeShortcut(const ScriptFields& f) override {
        std::string s = "shortcut:";
        for (int i = 0; i < 6; ++i) s += (i ? "|" : "") + std::string(f.field[i]);
        events.push_back(s);
    }
    // The name is recorded even when nothing is remembered. In that case the function returns
    // false without writing to path.
    bool recallSavedPath(const char* name, char* path) override {
        events.push_back(std::string("recall:") + name);
        if (remembered.empty()) return false;
        remembered.copy(path, remembered.size());
        path[remembered.size()] = 0;
        return true;
    }
    // Succeeds on every call, handing back tempName.
    bool temporaryFolderName(char* out, int) override {
        tempName.copy(out, tempName.size());
        out[tempName.size()] = 0;
        return true;
    }
    // Writes an empty string and returns false when programFiles is empty, which the runner treats
    // as no Program Files folder.
    bool programFilesFolder(char* out, int) override {
        programFiles.copy(out, programFiles.size());
        out[programFiles.size()] = 0;
        return !programFiles.empty();
    }
};

}  // namespace zel::test
