/*
 * Interprets the installer script one pass at a time: runScript rereads the whole text, maps each
 * keyword to a command and acts only on those actsIn assigns to the pass, either by changing
 * ScriptSettings or by calling the host. The helpers share one heap PassBuffers per pass. Since
 * passes run in order, flags set in the prescan pass, such as savePathEnabled, already hold when
 * the dialog pass handles Path, whatever the order of the lines.
 */
#include "script/script_runner.h"

#include <cstdlib>
#include <cstring>

#include "script/script_commands.h"
#include "sys/charset.h"
#include "sys/platform_services.h"

namespace zel {

namespace {

// The buffers of one pass, on the heap: a pass needs some 40 KB.
struct PassBuffers {
    char keyword[SCRIPT_LINE_CAPACITY];
    char value[SCRIPT_LINE_CAPACITY];
    ScriptFields fields;
    char path[SCRIPT_PATH_CAPACITY];
    // Scratch: the Program Files folder in applyPath, then the name a destination is remembered
    // under.
    char other[SCRIPT_PATH_CAPACITY];
    char question[SCRIPT_LINE_CAPACITY];
    char title[SCRIPT_LINE_CAPACITY];
};

// Silent and Overwrite act in every pass, so each pass reapplies them; TempMode acts in two passes
// with different effects.
bool actsIn(ScriptCommand command, ScriptPass pass) {
    switch (command) {
    case SCRIPT_DELETE: return pass == PASS_BEFORE_EXTRACT;
    case SCRIPT_TEXT:
    case SCRIPT_TITLE:
    case SCRIPT_PATH: return pass == PASS_DIALOG;
    case SCRIPT_SILENT:
    case SCRIPT_OVERWRITE: return true;
    case SCRIPT_SETUP: return pass == PASS_SETUP;
    case SCRIPT_TEMPMODE: return pass == PASS_PRESCAN || pass == PASS_AFTER_LICENSE;
    case SCRIPT_LICENSE: return pass == PASS_LICENSE;
    case SCRIPT_PRESETUP: return pass == PASS_PRESETUP;
    case SCRIPT_SHORTCUT: return pass == PASS_AFTER_EXTRACT;
    case SCRIPT_SAVEPATH: return pass == PASS_PRESCAN;
    default: return false;  // ExtSign and unknown keywords
    }
}

// Text: appends a piece to introText, after "<br>" when there is one.
void appendIntroText(ScriptSettings& settings, const char* piece) {
    size_t old = settings.introText ? std::strlen(settings.introText) : 0;
    size_t add = std::strlen(piece);
    // realloc of a null introText allocates; on failure introText stays as it was and the piece is
    // lost. Example: "ab" then "cd" gives "ab<br>cd".
    char* grown = static_cast<char*>(std::realloc(settings.introText, old + add + 5));
    if (!grown) return;
    if (settings.introText == nullptr) grown[0] = 0;
    else std::memcpy(grown + old, "<br>", 5), old += 4;
    // old + add + 5 holds the old text, "<br>", the piece and a terminator.
    std::memcpy(grown + old, piece, add + 1);
    settings.introText = grown;
}

void applySilent(ScriptSettings& settings, const char* value) {
    // A silentMode of 1 is never changed by Silent. Otherwise the first character decides:
    // "Silent=3" gives 3, and an empty or non-digit value gives 2.
    if (settings.silentMode == 1) return;
    settings.silentMode = value[0] >= '0' && value[0] <= '9' ? value[0] - '0' : 2;
}

void applyOverwrite(ScriptSettings& settings, const char* value) {
    // Only the first character counts: an empty value acts as "1", and any other character leaves
    // both flags as they were.
    switch (value[0]) {
    case 0:
    case '1':
        settings.overwriteAll = true;
        settings.skipAll = false;
        break;
    case '0':
        settings.overwriteAll = settings.skipAll = false;
        break;
    case '2':
        settings.skipAll = true;
        settings.overwriteAll = false;
        break;
    default: break;
    }
}

void applyPath(ScriptHost& host, ScriptSettings& settings, PassBuffers& b) {
    // Converted first so that the ".\" and "\" tests of resolvePathValue also see values written
    // with "/".
    scriptSlashesToBackslashes(b.value);
    // Without a Program Files folder, relative values are kept as written, relative to the current
    // directory.
    if (!host.programFilesFolder(b.other, sizeof b.other)) b.other[0] = 0;
    if (!resolvePathValue(b.value, b.other, b.path, sizeof b.path)) return;
    std::memcpy(settings.defaultPath, b.path, sizeof settings.defaultPath);
    if (settings.savePathEnabled) {
        savedPathValueName(b.path, b.other, sizeof b.other);
        char remembered[SCRIPT_PATH_CAPACITY];
        if (host.recallSavedPath(b.other, remembered)) std::memcpy(b.path, remembered, sizeof b.path);
    }
    host.setDestination(b.path, settings.defaultPath);
}

// false when the question was declined.
bool applyTempModeAfterLicense(ScriptHost& host, ScriptSettings& settings, PassBuffers& b) {
    if (!host.temporaryFolderName(b.path, sizeof b.path)) b.path[0] = 0;
    host.setTempDestination(b.path);
    // The destination is set before this check, so an empty value or a command-line silent run
    // gets the folder without being asked.
    if (b.value[0] == 0 || settings.silentFromCommandLine) return true;
    tempModeQuestion(b.value, b.question, b.title);
    if (host.askTempMode(b.question, b.title)) return true;
    // runScript sees false and ends the pass at once.
    settings.tempModeDeclined = true;
    return false;
}

}  // namespace

void scriptSlashesToBackslashes(char* value) {
    if (!SCRIPT_SLASH_SEPARATES_FOLDERS) return;
    for (char* p = value; *p; ++p)
        if (*p == '/') *p = '\\';
}

bool resolvePathValue(const char* value, const char* programFiles, char* out, size_t capacity) {
    if (capacity == 0) return false;
    out[0] = 0;
    const char* v = value;
    // Example: "D:\x" in quotes: the leading quote is skipped here and the closing one is removed
    // at the end, giving D:\x.
    if (*v == '"') ++v;
    const char* base = "";
    const char* separator = "";
    if (v[0] == '.' && v[1] == '\\') {
        v += 2;
    } else if (v[0] == '\\' || (v[0] && v[1] == ':')) {
    } else if (programFiles && programFiles[0]) {
        // Only values that are neither ".\", rooted nor drive-qualified get the base: "MyApp"
        // under C:\Program Files gives C:\Program Files\MyApp.
        base = programFiles;
        size_t n = std::strlen(base);
        if (base[n - 1] != '\\') separator = "\\";
    }
    size_t lb = std::strlen(base), ls = std::strlen(separator), lv = std::strlen(v);
    if (lb + ls + lv >= capacity) return false;
    std::memcpy(out, base, lb);
    std::memcpy(out + lb, separator, ls);
    std::memcpy(out + lb + ls, v, lv + 1);
    const size_t n = lb + ls + lv;
    if (n > 0 && out[n - 1] == '"') out[n - 1] = 0;
    return true;
}

void savedPathValueName(const char* path, char* out, size_t capacity) {
    if (capacity == 0) return;
    // Example: C:\Apps\Tool is remembered as C%%Apps%Tool.
    size_t n = characterCut(path, capacity - 1);
    for (size_t i = 0; i < n; ++i) out[i] = path[i] == ':' || path[i] == '\\' || path[i] == '/' ? '%' : path[i];
    out[n] = 0;
}

void tempModeQuestion(const char* value, char* question, char* title) {
    question[0] = title[0] = 0;
    // The "@" form is used only when the value has no comma and something follows the "@":
    // "Install?@Setup" gives question Install? and title Setup.
    const char* at = std::strchr(value, ',') ? nullptr : findCharMb(value, '@');
    if (at && at[1]) {
        size_t n = static_cast<size_t>(at - value);
        std::memcpy(question, value, n);
        question[n] = 0;
        std::strcpy(title, at + 1);
    } else {
        // The first call's return is the second call's text; with no comma the title stays empty.
        splitField(splitField(value, question), title);
    }
    // "\n" is a line break, "\\" one backslash.
    char* out = question;
    // Rewriting in place works because out never passes p: each escape pair shrinks to one
    // character. Other backslashes stay as they are.
    for (const char* p = question; *p; ++p) {
        if (p[0] == '\\' && p[1] == 'n') {
            *out++ = '\n';
            ++p;
        } else if (p[0] == '\\' && p[1] == '\\') {
            *out++ = '\\';
            ++p;
        } else {
            *out++ = *p;
        }
    }
    *out = 0;
}

void runScript(ScriptHost& host, ScriptSettings& settings, const char* scriptText, ScriptPass pass) {
    if (scriptText == nullptr || *scriptText == 0) return;
    PassBuffers* b = static_cast<PassBuffers*>(std::malloc(sizeof(PassBuffers)));
    if (!b) return;
    bool hasValue = false;
    for (const char* p = scriptText; (p = readScriptLine(p, b->keyword, b->value, &hasValue)) != nullptr;) {
        ScriptCommand command = findScriptCommand(b->keyword);
        // Keywords match whole, so "Path =x", with a space before the "=", runs nothing.
        if (command == SCRIPT_NONE || !actsIn(command, pass)) continue;
        switch (command) {
        case SCRIPT_DELETE:
            scriptSlashesToBackslashes(b->value);
            host.deleteMatching(b->value);
            break;
        case SCRIPT_TEXT:
            if (hasValue) {
                appendIntroText(settings, b->value);
            } else if (char* block = readTextBlock(p)) {
                appendIntroText(settings, block);
                std::free(block);
            }
            break;
        case SCRIPT_TITLE: host.setTitle(b->value); break;
        case SCRIPT_PATH: applyPath(host, settings, *b); break;
        case SCRIPT_SILENT: applySilent(settings, b->value); break;
        case SCRIPT_OVERWRITE: applyOverwrite(settings, b->value); break;
        case SCRIPT_SETUP: host.runCommand(b->value, false, settings); break;
        case SCRIPT_TEMPMODE:
            if (pass == PASS_PRESCAN) {
                settings.tempMode = true;
                // Only a silentMode of 0 becomes 2; a level already set is kept.
                if (settings.silentMode == 0) settings.silentMode = 2;
            } else if (!applyTempModeAfterLicense(host, settings, *b)) {
                std::free(b);
                return;
            }
            break;
        case SCRIPT_LICENSE:
            if (b->value[0]) host.setLicenseCaption(b->value);
            // A later License block replaces the earlier licence text; when the block cannot be
            // allocated, the old text stays.
            if (char* block = readTextBlock(p)) {
                std::free(settings.licenseText);
                settings.licenseText = block;
            }
            break;
        case SCRIPT_PRESETUP: host.runCommand(b->value, true, settings); break;
        case SCRIPT_SHORTCUT:
            splitFields(b->value, &b->fields);
            // Only fields 2, 4 and 5 are converted; the others keep any "/" as written.
            scriptSlashesToBackslashes(b->fields.field[2]);
            scriptSlashesToBackslashes(b->fields.field[4]);
            scriptSlashesToBackslashes(b->fields.field[5]);
            host.makeShortcut(b->fields);
            break;
        case SCRIPT_SAVEPATH: settings.savePathEnabled = true; break;
        default: break;
        }
    }
    std::free(b);
}

}  // namespace zel
