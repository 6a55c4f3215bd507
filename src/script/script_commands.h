// The commands of the installer script, in the order keywords are compared.
// The interpreter and the packer's script checker both take them from here.
#pragma once

namespace zel {

enum ScriptCommand {
    SCRIPT_DELETE,
    SCRIPT_TEXT,
    SCRIPT_TITLE,
    SCRIPT_PATH,
    SCRIPT_SILENT,
    SCRIPT_OVERWRITE,
    SCRIPT_SETUP,
    SCRIPT_TEMPMODE,
    SCRIPT_LICENSE,
    SCRIPT_PRESETUP,
    SCRIPT_EXTSIGN,
    SCRIPT_SHORTCUT,
    SCRIPT_SAVEPATH,
    SCRIPT_COMMAND_COUNT,
    SCRIPT_NONE = -1
};

// "Delete", "Text", ... indexed by ScriptCommand.
extern const char* const SCRIPT_COMMAND_NAMES[SCRIPT_COMMAND_COUNT];

// The command a keyword names (compareNoCase, nothing trimmed), or
// SCRIPT_NONE.
ScriptCommand findScriptCommand(const char* keyword);

}  // namespace zel
