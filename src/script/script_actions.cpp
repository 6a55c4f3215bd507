#include "script/script_actions.h"

#include <cctype>
#include <cstring>

#include "script/script_host.h"
#include "script/script_runner.h"
#include "sys/dir_scan.h"
#include "sys/file_time.h"
#include "sys/paths.h"
#include "sys/platform_services.h"
#include "sys/process.h"

namespace zel {

namespace {

// Joins up to three texts into out (a may be out itself); false (out
// empty) when they do not fit.
bool join(char* out, size_t capacity, const char* a, const char* b, const char* c = "") {
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    if (capacity == 0) return false;
    if (la + lb + lc >= capacity) {
        out[0] = 0;
        return false;
    }
    std::memmove(out, a, la);
    std::memcpy(out + la, b, lb);
    std::memcpy(out + la + lb, c, lc + 1);
    return true;
}

const char* separatorAfter(const char* folder) {
    size_t n = std::strlen(folder);
    return n > 0 && folder[n - 1] == '\\' ? "" : "\\";
}

// Writes n in decimal; returns the text.
const char* decimal(unsigned n, char* buf) {
    char* p = buf + 11;
    *p = 0;
    do {
        *--p = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    return p;
}

// How long to pause after starting a program that is not an ".exe".
uint32_t pauseAfter(bool isPresetup, bool tempMode) {
    if (isPresetup) return 200;
    return tempMode ? 7000 : 1000;
}

struct TempFolderRecord {
    char path[SCRIPT_PATH_CAPACITY];
};
TempFolderRecord tempRecord;

}  // namespace

// ---- Setup and Presetup ----

void splitCommand(const char* command, CommandSplit* out) {
    // work is a copy in which a closing quote becomes the space that ends
    // the program.
    char* work = out->parameters;
    size_t len = std::strlen(command);
    if (len >= SCRIPT_LINE_CAPACITY) len = SCRIPT_LINE_CAPACITY - 1;
    std::memcpy(work, command, len);
    work[len] = 0;

    size_t cut = len;         // end of the program
    size_t params = len;      // start of the parameters
    for (size_t i = 0; i < len; ++i) {
        if (work[i] == '"') {
            const char* close = std::strchr(work + i + 1, '"');
            if (!close) break;  // the rest is the program, no parameters
            i = static_cast<size_t>(close - work);
            work[i] = ' ';
        }
        if (work[i] == ' ') {
            cut = i;
            params = i + 1;
            break;
        }
        // A "/" right after a character of the name: on Windows it starts
        // the parameters and ends the name; on Linux it separates folders.
        if (work[i + 1] == '/' && !SCRIPT_SLASH_SEPARATES_FOLDERS) {
            cut = i + 1;
            params = i + 1;
            break;
        }
    }
    size_t start = command[0] == '"' ? 1 : 0;
    if (start > cut) start = cut;
    std::memcpy(out->program, work + start, cut - start);
    out->program[cut - start] = 0;
    std::memcpy(out->asWritten, command, cut);
    out->asWritten[cut] = 0;
    std::memmove(work, work + params, len - params + 1);
}

bool appendPassThroughSwitches(char* command, size_t capacity, const char* switches) {
    if (switches[0] == 0) return true;
    const char* space = switches[0] == ' ' ? "" : " ";
    size_t n = std::strlen(command);
    if (n + std::strlen(space) + std::strlen(switches) >= capacity) return false;
    std::memcpy(command + n, space, std::strlen(space));
    n += std::strlen(space);
    std::memcpy(command + n, switches, std::strlen(switches) + 1);
    return true;
}

void runCommand(ScriptHost& host, const char* command, bool isPresetup, const ScriptSettings& settings) {
    static char line[SCRIPT_LINE_CAPACITY];
    static CommandSplit split;
    static char full[SCRIPT_PATH_CAPACITY];
    if (std::strlen(command) >= sizeof line) return;
    std::strcpy(line, command);
    if (!appendPassThroughSwitches(line, sizeof line, settings.passThroughSwitches)) return;
    splitCommand(line, &split);

    const char* verb = hasExtension(split.program, "inf") ? "Install" : nullptr;
    const char* program = split.program;
    if (pathExists(program, nullptr)) {
        fullPathName(program, full);
        program = full;
    } else if (isPresetup) {
        // "tool" may stand for "tool.exe".
        char withExe[SCRIPT_PATH_CAPACITY];
        if (!join(withExe, sizeof withExe, split.program, ".exe") || !pathExists(withExe, nullptr)) return;
        fullPathName(withExe, full);
        program = full;
    }

    LaunchRequest request{program, split.parameters, verb, false};
    ProcessHandle process = 0;
    if (!launchProgram(request, &process)) {
        request.file = split.asWritten;
        request.systemErrorDialogs = true;
        if (!launchProgram(request, &process)) return;
    }
    if (settings.tempMode || isPresetup) {
        bool hidden = host.hideWhileWaiting();
        if (process) {
            waitForInputIdle(process, 2000);
            while (!waitForProcessEnd(process, 100)) discardPendingMessage();
        }
        if (hidden) host.showAfterWaiting();
    }
    closeProcessHandle(process);
    if (!hasExtension(program, "exe")) sleepMilliseconds(pauseAfter(isPresetup, settings.tempMode));
}

// ---- Delete ----

bool deleteStopsAtRoot(const char* currentDirectory, const char* value) {
    char root[SCRIPT_PATH_CAPACITY];
    getPathRoot(currentDirectory, root);
    size_t n = std::strlen(root);
    if (n == 0 || root[n - 1] != '\\') {
        root[n] = '\\';
        root[n + 1] = 0;
    }
    size_t current = std::strlen(currentDirectory);
    bool atRoot = current < 4 || std::strlen(root) >= current;
    return atRoot && hasWildcards(value, nullptr);
}

bool moveAsideForRestart(const char* name) {
    char moved[SCRIPT_PATH_CAPACITY];
    char digits[12];
    // The first free number; a limit keeps a folder full of such names
    // from holding the run.
    for (unsigned n = 0; n < 100000; ++n) {
        if (!join(moved, sizeof moved, name, ".", decimal(n, digits)) ||
            !join(moved, sizeof moved, moved, ".tmp"))
            return false;
        if (pathExists(moved, nullptr)) continue;
        if (!renameFile(name, nullptr, moved, nullptr)) return false;
        deleteAtRestart(moved);
        return true;
    }
    return false;
}

void deleteMatching(const char* value) {
    char current[SCRIPT_PATH_CAPACITY];
    char mask[SCRIPT_PATH_CAPACITY];
    if (!getCurrentDirectory(current, sizeof current)) return;
    if (!join(mask, sizeof mask, current, separatorAfter(current), value)) return;
    bool stopsAtRoot = deleteStopsAtRoot(current, value);

    static FindData found;
    DirScanner scanner;
    scanner.setMask(mask);
    while (scanner.next(&found)) {
        // Normal attributes first (never through a link).
        setAttributes(found.name, found.wideName, ATTR_NORMAL);
        if (found.isDirectory) {
            if (stopsAtRoot) return;
            // Never follows a link or junction out of the destination.
            deleteTree(found.name);
        }
        if (pathExists(found.name, found.wideName) && !deleteFile(found.name, found.wideName))
            moveAsideForRestart(found.name);
    }
}

// ---- Shortcut ----

void splitShortcutTarget(const char* field, char* target, char* arguments) {
    arguments[0] = 0;
    if (field[0] == '"') {
        const char* close = std::strchr(field + 1, '"');
        size_t n = close ? static_cast<size_t>(close - field - 1) : std::strlen(field + 1);
        std::memcpy(target, field + 1, n);
        target[n] = 0;
        if (close) std::strcpy(arguments, close + 1);
        return;
    }
    std::strcpy(target, field);
    if (pathExists(target, nullptr)) return;
    size_t best = 0;
    for (size_t i = 1; target[i]; ++i) {
        char c = target[i];
        if (c != ' ' && c != '/') continue;
        // On Linux a "/" inside a name separates folders; only " /" starts
        // arguments, and the space before it is the place to cut.
        if (c == '/' && SCRIPT_SLASH_SEPARATES_FOLDERS) continue;
        target[i] = 0;
        if (pathExists(target, nullptr)) best = i;
        target[i] = c;
    }
    if (best == 0) return;
    const char* rest = target + best;
    if (*rest == ' ')
        while (*rest == ' ') ++rest;
    std::strcpy(arguments, rest);
    // Windows finds "app.exe " as "app.exe", so a later cut may leave
    // blanks: no file name ends with one.
    while (best > 0 && target[best - 1] == ' ') --best;
    target[best] = 0;
}

void makeShortcut(const ScriptFields& fields) {
    static char target[SCRIPT_LINE_CAPACITY], arguments[SCRIPT_LINE_CAPACITY];
    char full[SCRIPT_PATH_CAPACITY], folder[SCRIPT_PATH_CAPACITY], fileName[SCRIPT_PATH_CAPACITY];
    char link[SCRIPT_PATH_CAPACITY], icon[SCRIPT_PATH_CAPACITY];
    if (fields.field[1][0] == 0) return;
    splitShortcutTarget(fields.field[1], target, arguments);
    if (target[0] == 0 || std::strlen(target) >= SCRIPT_PATH_CAPACITY) return;
    fullPathName(target, full);

    SpecialFolder kind;
    const char letter = fields.field[0][0];
    switch (letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter) {
    case 'P': kind = SpecialFolder::Programs; break;
    case 'S': kind = SpecialFolder::StartMenu; break;
    case 'T': kind = SpecialFolder::Startup; break;
    default: kind = SpecialFolder::Desktop; break;
    }
    // Without the special folder there is nowhere to put the shortcut.
    if (!getSpecialFolder(kind, folder, sizeof folder)) return;
    const char* sub = fields.field[2];
    if (sub[0] && !join(folder, sizeof folder, folder, separatorAfter(folder), sub)) return;
    if (!join(folder, sizeof folder, folder, separatorAfter(folder))) return;

    // The name: field 5, else the name of the target (not of its
    // arguments, which may hold a "/").
    const char* name = fields.field[4][0] ? fields.field[4] : nameStart(target);
    if (!shortcutFileName(name, fileName, sizeof fileName)) return;
    if (!join(link, sizeof link, folder, fileName)) return;
    createPathFolders(link, nullptr, true);

    // An icon file that exists here is given by its full path.
    const char* iconFile = fields.field[5];
    if (iconFile[0] && std::strlen(iconFile) < sizeof icon && pathExists(iconFile, nullptr)) {
        fullPathName(iconFile, icon);
        iconFile = icon;
    }
    ShortcutRequest request{full, link, fields.field[3], arguments, iconFile};
    createShortcut(request);
    // The folder without its trailing separator.
    size_t n = std::strlen(folder);
    if (n > 1) folder[n - 1] = 0;
    notifyFolderChanged(folder);
}

// ---- TempMode ----

namespace {
bool tempFolderCandidate(char* out, size_t capacity, const char* base, unsigned n) {
    char digits[12];
    char prefix[SCRIPT_PATH_CAPACITY];
    return join(prefix, sizeof prefix, base, separatorAfter(base), TEMP_FOLDER_PREFIX) &&
           join(out, capacity, prefix, decimal(n, digits));
}
constexpr unsigned TEMP_FOLDER_TRIES = 100000;
}  // namespace

bool temporaryFolderName(char* out, size_t capacity) {
    char base[SCRIPT_PATH_CAPACITY];
    if (!getSpecialFolder(SpecialFolder::Temporary, base, sizeof base)) return false;
    for (unsigned n = 0; n < TEMP_FOLDER_TRIES; ++n) {
        if (!tempFolderCandidate(out, capacity, base, n)) return false;
        if (getAttributes(out, nullptr) == ATTR_INVALID) return true;
    }
    out[0] = 0;
    return false;
}

bool createTempFolder(char* out, size_t capacity) {
    char base[SCRIPT_PATH_CAPACITY];
    if (!getSpecialFolder(SpecialFolder::Temporary, base, sizeof base)) return false;
    for (unsigned n = 0; n < TEMP_FOLDER_TRIES; ++n) {
        if (!tempFolderCandidate(out, capacity, base, n)) return false;
        switch (createFolderExclusive(out)) {
        case CreateResult::Created:
            if (std::strlen(out) >= sizeof tempRecord.path) return false;
            std::strcpy(tempRecord.path, out);
            return true;
        case CreateResult::Exists: continue;
        case CreateResult::Failed: out[0] = 0; return false;
        }
    }
    out[0] = 0;
    return false;
}

const char* createdTempFolder() { return tempRecord.path; }

void removeTempFolder(const ScriptSettings& settings) {
    if (settings.tempModeDeclined || tempRecord.path[0] == 0) return;
    // Leave the folder first: a current directory cannot be deleted on
    // Windows.
    char parent[SCRIPT_PATH_CAPACITY];
    std::strcpy(parent, tempRecord.path);
    removeNamePart(parent);
    if (parent[0]) setCurrentDirectory(parent);
    deleteTree(tempRecord.path);
    tempRecord.path[0] = 0;
}

// ---- SavePath ----

void writeSavedPath(const ScriptSettings& settings, const char* destination) {
    if (!settings.savePathEnabled || settings.defaultPath[0] == 0) return;
    char name[SCRIPT_PATH_CAPACITY], full[SCRIPT_PATH_CAPACITY];
    savedPathValueName(settings.defaultPath, name, sizeof name);
    // Install has entered the destination: its full path is the current
    // directory (a relative destination would mean another folder next
    // time).
    if (!getCurrentDirectory(full, sizeof full)) {
        if (std::strlen(destination) >= sizeof full) return;
        std::strcpy(full, destination);
    }
    writeSavedPathValue(name, full);
}

// ---- The host's action side: on the system ----

void ScriptHost::runCommand(const char* command, bool isPresetup, const ScriptSettings& settings) {
    zel::runCommand(*this, command, isPresetup, settings);
}

void ScriptHost::deleteMatching(const char* value) { zel::deleteMatching(value); }

void ScriptHost::makeShortcut(const ScriptFields& fields) { zel::makeShortcut(fields); }

bool ScriptHost::recallSavedPath(const char* valueName, char* path) {
    return readSavedPathValue(valueName, path, SCRIPT_PATH_CAPACITY);
}

bool ScriptHost::temporaryFolderName(char* out, int capacity) {
    return zel::temporaryFolderName(out, static_cast<size_t>(capacity));
}

bool ScriptHost::programFilesFolder(char* out, int capacity) {
    return getSpecialFolder(SpecialFolder::ProgramFiles, out, capacity);
}

}  // namespace zel
