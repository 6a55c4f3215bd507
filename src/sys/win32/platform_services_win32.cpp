// The script's system services on Windows. Placeholders that fail safely
// until the Windows implementations are filled in: nothing is started,
// created or deleted.
#include "sys/platform_services.h"

#include <windows.h>

namespace zel {

bool launchProgram(const LaunchRequest&, ProcessHandle* process) {
    *process = 0;
    return false;
}

bool waitForInputIdle(ProcessHandle, uint32_t) { return false; }
bool waitForProcessEnd(ProcessHandle, uint32_t) { return true; }
void closeProcessHandle(ProcessHandle) {}
void discardPendingMessage() {}
void sleepMilliseconds(uint32_t ms) { Sleep(ms); }

bool getSpecialFolder(SpecialFolder, char* out, int capacity) {
    if (capacity > 0) out[0] = 0;
    return false;
}

CreateResult createFolderExclusive(const char*) { return CreateResult::Failed; }
bool deleteTree(const char*) { return false; }
bool deleteAtRestart(const char*) { return false; }
void notifyFolderChanged(const char*) {}

bool readSavedPathValue(const char*, char* out, int capacity) {
    if (capacity > 0) out[0] = 0;
    return false;
}
bool writeSavedPathValue(const char*, const char*) { return false; }

bool shortcutFileName(const char*, char* out, int capacity) {
    if (capacity > 0) out[0] = 0;
    return false;
}
bool createShortcut(const ShortcutRequest&) { return false; }

bool expandEnvironment(const char* text, char* out, int capacity) {
    if (capacity <= 0) return false;
    int n = 0;
    while (text[n] && n < capacity - 1) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
    return text[n] == 0;
}

}  // namespace zel
