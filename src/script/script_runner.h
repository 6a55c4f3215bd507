// The installer script interpreter: each call reads the script from its
// first line and carries out the commands that belong to one pass.
#pragma once
#include <cstddef>

#include "script/script_host.h"
#include "script/script_settings.h"

namespace zel {

// In the order the passes run.
enum ScriptPass {
    PASS_PRESCAN,         // start dialog opening, right after the comment was read
    PASS_DIALOG,          // start dialog opening
    PASS_LICENSE,         // licence dialog opening
    PASS_AFTER_LICENSE,   // start dialog opening, after the licence was accepted
    PASS_PRESETUP,        // Install, destination made current
    PASS_BEFORE_EXTRACT,  // just before extraction
    PASS_AFTER_EXTRACT,   // right after extraction
    PASS_SETUP,           // after the start dialog closed, nothing cancelled, no error line
};

// Runs one pass over scriptText (zero-terminated; null or empty: nothing).
// A declined TempMode question sets settings.tempModeDeclined and ends the
// pass there.
void runScript(ScriptHost& host, ScriptSettings& settings, const char* scriptText, ScriptPass pass);

// ---- The pieces of the commands, usable on their own ----

// Path: the destination a Path value gives (one leading quote skipped;
// ".\x" -> "x" relative to the current directory; "\x" and "d:..." as they
// stand; anything else under programFiles when that is not empty; a last
// quote at the very end removed). false when the result would not fit
// capacity - 1 characters: the command is then ignored rather than cut
// into another folder.
bool resolvePathValue(const char* value, const char* programFiles, char* out, size_t capacity);

// The name a destination is remembered under: ":", "\" and "/" become "%".
void savedPathValueName(const char* path, char* out, size_t capacity);

// TempMode's question and title from its value: "question@title" (when the
// value has no ","), else fields 1 and 2; "\n" in the question becomes a
// line break and "\\" one backslash. Both buffers SCRIPT_LINE_CAPACITY.
void tempModeQuestion(const char* value, char* question, char* title);

// On Linux "/" in a file or folder value reads as "\" (in place).
void scriptSlashesToBackslashes(char* value);

}  // namespace zel
