// What the installer script decides, and what the command line decided
// that the script's passes read. The module keeps one record for the whole
// run (inside its settings); the passes take it by reference, so the
// packer's checker, the fuzz target and the tests use their own.
#pragma once

namespace zel {

constexpr int SCRIPT_PATH_CAPACITY = 1024;
// Temporary folders are named this prefix and a number.
constexpr const char* TEMP_FOLDER_PREFIX = "TavSFX";

struct ScriptSettings {
    // From the command line: from its first " /" on, appended to every
    // Setup and Presetup command.
    char passThroughSwitches[SCRIPT_PATH_CAPACITY];
    int silentMode;  // 0 interactive, 1 hidden, 2 visible and locked, 3-9 visible
    bool silentFromCommandLine;
    // Heap texts (malloc) collected by Text and License; the one who shows
    // them frees them.
    char* introText;
    char* licenseText;
    char defaultPath[SCRIPT_PATH_CAPACITY];  // the resolved Path value
    bool tempMode;
    bool tempModeDeclined;
    bool savePathEnabled;
    bool overwriteAll;
    bool skipAll;
};

}  // namespace zel
