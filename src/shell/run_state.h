// The two process-wide records of a run: what the command line and the
// installer script decided, and what the shell and the engine share.
#pragma once
#include <cstdint>

namespace zel {

constexpr int PATH_CAPACITY = 1024;
constexpr int PASSWORD_CAPACITY = 128;
// Temporary folders are named this prefix and a number.
constexpr const char* TEMP_FOLDER_PREFIX = "TavSFX";

struct SfxSettings {
    char programPath[PATH_CAPACITY];
    char passThroughSwitches[PATH_CAPACITY];
    int silentMode;  // 0 interactive, 1 hidden, 2 visible and locked, 3-9 visible
    bool silentFromCommandLine;
    char* scriptText;  // the archive comment, zero-terminated, or null
    int scriptLength;
    char* introText;
    char* licenseText;
    char defaultPath[PATH_CAPACITY];
    bool tempMode;
    bool tempModeDeclined;
    bool savePathEnabled;
    bool overwriteAll;
    bool skipAll;
    char rememberedPassword[PASSWORD_CAPACITY];
};

struct RunState {
    void* mainWindow;
    void* errorBoxOwner;
    int runState;  // 0 running, 1 cancel asked, 2 closing or closed
    int errorCount;
    bool closeMode;
    bool extracting;
    bool stoppedByFatal;
    bool infoShown;
};

// Zeroed before the entry runs; live until the process ends.
extern SfxSettings sfxSettings;
extern RunState runState;

// Raises runState (it never goes back to a lower value).
void raiseRunState(int value);

}  // namespace zel
