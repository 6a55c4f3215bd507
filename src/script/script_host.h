// What the script's commands reach outside the interpreter: the window
// they are given (the start dialog, the licence dialog, or none) and the
// actions on the system.
//
// The window side does nothing by default; each face overrides what it
// shows. The action side carries the actions out on the system by default
// (script_actions.h); a host that overrides it records them instead (the
// fuzz target, tests).
#pragma once

#include "script/script_reader.h"
#include "script/script_settings.h"

namespace zel {

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // ---- The window (dialog side) ----
    // Title: the caption of the start dialog (may be empty).
    virtual void setTitle(const char*) {}
    // Path: path goes into the destination box; listEntry (the script's
    // resolved folder, defaultPath) is added to its list, and path too when
    // it differs (a remembered destination).
    virtual void setDestination(const char* /*path*/, const char* /*listEntry*/) {}
    // TempMode: the temporary folder goes into the destination box, and
    // the box and Browse are locked. An empty path means none could be
    // named (Install then reports the folder as not accessible).
    virtual void setTempDestination(const char*) {}
    // TempMode's question (Yes/No, question icon); true only for Yes.
    virtual bool askTempMode(const char* /*question*/, const char* /*title*/) { return false; }
    // License with a value: the caption of the licence dialog.
    virtual void setLicenseCaption(const char*) {}
    // Around the wait for a program: hides the start dialog when it is
    // shown (true when it was hidden, so it is shown again afterwards).
    virtual bool hideWhileWaiting() { return false; }
    virtual void showAfterWaiting() {}

    // ---- Actions (carried out on the system unless overridden) ----
    // Setup (isPresetup false) and Presetup: one command line as written.
    virtual void runCommand(const char* command, bool isPresetup, const ScriptSettings& settings);
    // Delete: a name or mask relative to the current directory.
    virtual void deleteMatching(const char* value);
    // Shortcut: the six fields.
    virtual void makeShortcut(const ScriptFields& fields);
    // The remembered destination of valueName into path (1024 bytes);
    // false when there is none.
    virtual bool recallSavedPath(const char* valueName, char* path);
    // The name TempMode proposes: the first free "TavSFX<n>" in the
    // temporary folder. false when none can be formed.
    virtual bool temporaryFolderName(char* out, int capacity);
    // The Program Files folder relative Path values start from; false when
    // the system has none (Linux).
    virtual bool programFilesFolder(char* out, int capacity);
};

}  // namespace zel
