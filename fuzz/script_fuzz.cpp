// Fuzz target: the installer script interpreter. Every pass runs over the
// input as script text, in the order of a run, with a host that records
// what the commands ask for instead of carrying it out; the pure parts of
// the actions (command split with the switches, the shortcut target split,
// Delete's root guard, the TempMode question) run on the values.
//
// The first byte picks the starting state: bit 0 silent switch on the
// command line, bit 1 the answer to the TempMode question, bit 2 a
// remembered destination, bit 3 a Program Files folder, bit 4 long
// pass-through switches.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/script_actions.h"
#include "script/script_host.h"
#include "script/script_runner.h"

namespace {

class RecordingHost : public zel::ScriptHost {
public:
    uint8_t flags = 0;
    size_t events = 0;

    void setTitle(const char* t) override { note(t); }
    void setDestination(const char* path, const char* entry) override {
        note(path);
        note(entry);
    }
    void setTempDestination(const char* path) override { note(path); }
    bool askTempMode(const char* q, const char* t) override {
        note(q);
        note(t);
        return flags & 2;
    }
    void setLicenseCaption(const char* c) override { note(c); }
    void runCommand(const char* command, bool, const zel::ScriptSettings& settings) override {
        static char line[zel::SCRIPT_LINE_CAPACITY];
        static zel::CommandSplit split;
        size_t n = std::strlen(command);
        if (n >= sizeof line) __builtin_trap();
        std::memcpy(line, command, n + 1);
        if (zel::appendPassThroughSwitches(line, sizeof line, settings.passThroughSwitches)) {
            zel::splitCommand(line, &split);
            note(split.program);
            note(split.parameters);
            note(split.asWritten);
        }
    }
    void deleteMatching(const char* value) override {
        note(value);
        events += zel::deleteStopsAtRoot("C:\\", value);
    }
    void makeShortcut(const zel::ScriptFields& fields) override {
        static char target[zel::SCRIPT_LINE_CAPACITY], arguments[zel::SCRIPT_LINE_CAPACITY];
        // Names that exist nowhere: the walk over every cut runs.
        zel::splitShortcutTarget(fields.field[1], target, arguments);
        note(target);
        note(arguments);
    }
    bool recallSavedPath(const char* name, char* path) override {
        note(name);
        if (!(flags & 4)) return false;
        std::strcpy(path, "D:\\Remembered");
        return true;
    }
    bool temporaryFolderName(char* out, int capacity) override {
        std::strncpy(out, "C:\\Temp\\TavSFX0", static_cast<size_t>(capacity));
        return true;
    }
    bool programFilesFolder(char* out, int capacity) override {
        if (!(flags & 8)) return false;
        std::string pf(1000, 'p');
        std::strncpy(out, pf.c_str(), static_cast<size_t>(capacity) - 1);
        out[capacity - 1] = 0;
        return true;
    }

private:
    // Reads every byte, so a missing terminator shows under ASan.
    void note(const char* text) { events += std::strlen(text); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    RecordingHost host;
    host.flags = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    static zel::ScriptSettings settings;
    std::memset(&settings, 0, sizeof settings);
    if (host.flags & 1) {
        settings.silentMode = 1;
        settings.silentFromCommandLine = true;
    }
    if (host.flags & 16) {
        std::memset(settings.passThroughSwitches, 's', sizeof settings.passThroughSwitches - 1);
        settings.passThroughSwitches[0] = ' ';
    } else {
        std::strcpy(settings.passThroughSwitches, " /s");
    }

    for (zel::ScriptPass pass : {zel::PASS_PRESCAN, zel::PASS_DIALOG, zel::PASS_LICENSE, zel::PASS_AFTER_LICENSE,
                                 zel::PASS_PRESETUP, zel::PASS_BEFORE_EXTRACT, zel::PASS_AFTER_EXTRACT,
                                 zel::PASS_SETUP}) {
        zel::runScript(host, settings, text.c_str(), pass);
        if (settings.tempModeDeclined) break;
    }
    if (settings.silentMode < 0 || settings.silentMode > 9) __builtin_trap();
    std::free(settings.introText);
    std::free(settings.licenseText);
    return 0;
}
