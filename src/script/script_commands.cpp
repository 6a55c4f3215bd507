/*
 * Maps a script keyword to its ScriptCommand by a case-insensitive linear search of a name table
 * laid out in enum order; no match gives SCRIPT_NONE.
 */
#include "script/script_commands.h"

#include "sys/paths.h"

namespace zel {

const char* const SCRIPT_COMMAND_NAMES[SCRIPT_COMMAND_COUNT] = {
    "Delete",   "Text",     "Title",   "Path",     "Silent",   "Overwrite", "Setup",
    "TempMode", "License",  "Presetup", "ExtSign", "Shortcut", "SavePath",
};

ScriptCommand findScriptCommand(const char* keyword) {
    for (int i = 0; i < SCRIPT_COMMAND_COUNT; ++i)
        if (compareNoCase(keyword, SCRIPT_COMMAND_NAMES[i]) == 0) return static_cast<ScriptCommand>(i);
    return SCRIPT_NONE;
}

}  // namespace zel
