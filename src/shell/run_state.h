// The two process-wide records of a run: what the command line and the
// installer script decided, and what the shell and the engine share.
#pragma once
#include <cstdint>

#include "script/script_settings.h"

namespace zel {

constexpr int PATH_CAPACITY = 1024;
constexpr int PASSWORD_CAPACITY = 128;
// The script's part (silent mode, overwrite policy, introduction and
// licence texts, destination, temporary mode, switches) is ScriptSettings.
struct SfxSettings : ScriptSettings {
    char programPath[PATH_CAPACITY];
    char* scriptText;  // the archive comment, zero-terminated, or null
    int scriptLength;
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
