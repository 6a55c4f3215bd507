// The script's actions on the system: starting Setup and Presetup programs,
// Delete, Shortcut, the temporary folder of TempMode and the remembered
// destination of SavePath. ScriptHost's action side calls these; the start
// flow calls the Install-time ones (temporary folder, saved path).
#pragma once
#include <cstddef>

#include "script/script_reader.h"
#include "script/script_settings.h"

namespace zel {

class ScriptHost;

// ---- Setup and Presetup ----

// A command line taken apart: the program (without the quotes that
// grouped it), the program as written (from the first character to the
// cut, a leading quote included: the second launch uses it) and the
// parameters.
struct CommandSplit {
    char program[SCRIPT_LINE_CAPACITY];
    char asWritten[SCRIPT_LINE_CAPACITY];
    char parameters[SCRIPT_LINE_CAPACITY];
};
void splitCommand(const char* command, CommandSplit* out);

// Appends the pass-through switches (a space first unless they begin with
// one) to command (capacity bytes). false, with command unchanged, when the
// result would not fit: such a command is not run at all rather than run
// with its switches cut.
bool appendPassThroughSwitches(char* command, size_t capacity, const char* switches);

// Starts one Setup or Presetup command and waits or pauses as its kind
// asks (host hides its window while waiting).
void runCommand(ScriptHost& host, const char* command, bool isPresetup, const ScriptSettings& settings);

// ---- Delete ----

// Whether a directory found by Delete in currentDirectory ends the whole
// command: the destination is a drive or share root (or shorter than four
// characters; on Linux "/") and the value has wildcards.
bool deleteStopsAtRoot(const char* currentDirectory, const char* value);
// Delete: every entry matching value in the current directory.
void deleteMatching(const char* value);
// Moves an entry that could not be deleted to the first free
// "<name>.<n>.tmp" and has that deleted at the next restart (Windows).
// false when no name fits or the move failed.
bool moveAsideForRestart(const char* name);

// ---- Shortcut ----

// The target of field 2 and its arguments: a quoted target ends at the
// next quote (arguments after it); otherwise, when the whole field names
// nothing, it is cut at the last space or "/" whose prefix exists.
// target and arguments: SCRIPT_LINE_CAPACITY bytes.
void splitShortcutTarget(const char* field, char* target, char* arguments);
void makeShortcut(const ScriptFields& fields);

// ---- TempMode ----

// The first "<temporary folder>\TavSFX<n>" of which nothing exists.
bool temporaryFolderName(char* out, size_t capacity);
// Install in TempMode: creates the first free "TavSFX<n>" atomically
// (never an existing folder or link) and remembers it as this run's.
bool createTempFolder(char* out, size_t capacity);
// The folder this run created, or empty.
const char* createdTempFolder();
// End of the run: leaves and deletes the folder this run created (and
// nothing else); nothing after a declined question.
void removeTempFolder(const ScriptSettings& settings);

// ---- SavePath ----

// Remembers the destination under defaultPath's name; called once Install
// has made it the current directory, whose full path is what is kept.
void writeSavedPath(const ScriptSettings& settings, const char* destination);

}  // namespace zel
