// The system services behind the installer script's actions: starting
// programs and documents, special folders, the remembered destinations,
// shortcuts, recursive and delayed deletion, private temporary folders,
// folder-change notices and environment expansion.
//
// Each call is one plain operation with a bool (or small enum) result; the
// decisions of the script (which program, which folder, which name) are
// made by the caller. Paths use "\" inside the engine: the Linux backend
// turns "\" into "/" at the system call and gives back "\" forms. Every
// output buffer is filled within its capacity (terminator included) and is
// left empty on failure.
#pragma once
#include <cstdint>

namespace zel {

// How "/" reads in the script's file and folder values and program names.
// Linux: "/" is read as "\" in file and folder values, and a "/" that
// follows a non-space character inside a program name or shortcut target
// separates folders (only " /" starts parameters). Windows, where a name
// cannot hold "/": values stay as written and such a "/" starts the
// parameters.
#ifdef _WIN32
constexpr bool SCRIPT_SLASH_SEPARATES_FOLDERS = false;
#else
constexpr bool SCRIPT_SLASH_SEPARATES_FOLDERS = true;
#endif

// ---- Starting programs and documents -------------------------------------

// A started process to wait on; 0 means none (a document handler that
// gives no process, or nothing was started).
using ProcessHandle = intptr_t;

struct LaunchRequest {
    // The program or document, as the script's command split gave it: a
    // full path when it exists, else the name as written (a bare name is
    // looked up the way the system finds programs: App Paths / PATH).
    const char* file;
    // The parameters text after the program (null or empty: none). On
    // Linux it is split like a shell's words without expansion: spaces
    // separate, double quotes group.
    const char* parameters;
    // null: the default action; "Install" for ".inf" files (Linux: such a
    // request starts nothing and succeeds with no process).
    const char* verb;
    // true: the system may show its own error dialog when the launch fails
    // (Windows, the second attempt); otherwise no error dialogs.
    bool systemErrorDialogs;
};

// Starts request.file in the current directory (which becomes the working
// directory of the new process) with this process's environment (so
// "sfxname" reaches it), window shown normally, and returns once the
// launch completed. true when it started; *process then holds a handle to
// wait on, or 0 when the system gave none.
//
// Windows: ShellExecuteEx with SEE_MASK_NOCLOSEPROCESS |
// SEE_MASK_FLAG_DDEWAIT | SEE_MASK_CONNECTNETDRV (and SEE_MASK_FLAG_NO_UI
// unless systemErrorDialogs), nShow SW_SHOWNORMAL.
// Linux: a file with an execute bit runs through posix_spawn; a file whose
// first line is "#!" runs through the interpreter named there (its one
// optional argument, then the file); argv[0] is the full program path. A
// bare name that does not exist here is looked up on PATH. Any other
// document is opened by xdg-open (when on PATH) with its full path as the
// only argument, and gives no process.
bool launchProgram(const LaunchRequest& request, ProcessHandle* process);

// Waits until the process is ready for input, at most ms (Windows:
// WaitForInputIdle; Linux: returns at once). false on failure or timeout.
bool waitForInputIdle(ProcessHandle process, uint32_t ms);
// Waits at most ms for the process to end; true when it has ended (and at
// once for process 0). Linux: waitpid in steps, the child is reaped once
// it ended.
bool waitForProcessEnd(ProcessHandle process, uint32_t ms);
// Releases the handle (Windows: CloseHandle; Linux: forgets the pid, a
// child that has not ended is left running). 0 is allowed.
void closeProcessHandle(ProcessHandle process);
// Removes one pending window message of this thread without dispatching
// it (Windows: PeekMessage with PM_REMOVE; Linux: nothing).
void discardPendingMessage();
void sleepMilliseconds(uint32_t ms);

// ---- Folders -------------------------------------------------------------

enum class SpecialFolder {
    Desktop,       // Windows CSIDL_DESKTOPDIRECTORY; Linux $XDG_DESKTOP_DIR, else ~/Desktop
    Programs,      // CSIDL_PROGRAMS; Linux $XDG_DATA_HOME/applications (~/.local/share/applications)
    StartMenu,     // CSIDL_STARTMENU; Linux the same as Programs
    Startup,       // CSIDL_STARTUP; Linux $XDG_CONFIG_HOME/autostart (~/.config/autostart)
    ProgramFiles,  // the "ProgramFilesDir" value of HKLM\Software\Microsoft\Windows\CurrentVersion; Linux: none
    Temporary,     // GetTempPath; Linux $TMPDIR, else /tmp, or ~/.cache when that is mounted noexec
};

// The folder's path without a trailing separator (a root such as "C:\" or
// "\" keeps its own). false when the system gives none or it does not fit.
// The folder is not created.
bool getSpecialFolder(SpecialFolder folder, char* out, int capacity);

enum class CreateResult { Created, Exists, Failed };

// Creates one folder only if nothing of that name exists, readable and
// writable by the user alone (Linux mode 0700), in one step: an existing
// file, folder or link of that name gives Exists and is never followed or
// reused. Failed for anything else (missing parent, no access).
CreateResult createFolderExclusive(const char* path);

// Deletes a file, a link or a folder with everything in it, as the shell's
// file operation would (no progress, no confirmation, no recycle bin), but
// never follows a symbolic link or junction: a link met anywhere is
// removed itself, never what it points to. Linux also never leaves the
// file system of path. What cannot be deleted stays; true when nothing of
// path remains.
bool deleteTree(const char* path);

// Has the system delete path at the next restart (Windows NT family:
// MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT). Linux: nothing, false.
bool deleteAtRestart(const char* path);

// Tells the shell that the folder's contents changed (Windows:
// SHChangeNotify SHCNE_UPDATEDIR with the path; Linux: nothing).
void notifyFolderChanged(const char* folder);

// ---- Remembered destinations ---------------------------------------------

// The value named valueName (already made by savedPathValueName) in the
// program's own store: Windows HKCU "Software\Zelpak SFX" (string value);
// Linux the file "$XDG_CONFIG_HOME/zelpak-sfx/saved-paths" (XDG_CONFIG_HOME
// defaults to ~/.config), one "VALUENAME=DESTINATION" a line, the last line
// of a name winning. false when the store or the value is missing or the
// value does not fit.
bool readSavedPathValue(const char* valueName, char* out, int capacity);
// Creates the store when missing (Linux: folder 0700, file 0600) and sets
// the value; Linux rewrites the file through a temporary sibling and a
// rename, keeping one line per name. false on failure.
bool writeSavedPathValue(const char* valueName, const char* destination);

// ---- Shortcuts -----------------------------------------------------------

struct ShortcutRequest {
    const char* target;       // full path of the file the shortcut starts
    const char* linkPath;     // full path of the shortcut file (shortcutFileName's form)
    const char* description;  // null or empty: none
    const char* arguments;    // null or empty: none
    const char* iconFile;     // null or empty: the target's own icon (index 0 otherwise)
};

// The shortcut's file name for a name taken from the script: Windows
// appends ".lnk" unless the name already ends with ".lnk" (any case);
// Linux removes one trailing ".lnk" (any case) and appends ".desktop".
// false when it does not fit.
bool shortcutFileName(const char* name, char* out, int capacity);

// Writes the shortcut; its working directory is the target's folder.
// Windows: the shell-link object (IShellLinkA, saved through IPersistFile).
// Linux: a freedesktop .desktop file, UTF-8, mode 0755: "[Desktop Entry]",
// "Type=Application", "Name=" the file name without ".desktop", "Exec=" the
// target (double-quoted with \" \\ escapes when it holds a space or a
// quote) and " arguments" when there are any, "Path=" the target's folder,
// "Comment=" and "Icon=" when given; every path in the "/" form. An
// existing file of that name is replaced (never written through a link).
bool createShortcut(const ShortcutRequest& request);

// ---- Environment ---------------------------------------------------------

// Expands %NAME% references the way the system does (Windows:
// ExpandEnvironmentStrings; Linux: getenv, %TEMP% falling back to $TMPDIR
// and then /tmp; an unset name or a lone "%" stays as written). A result
// longer than capacity - 1 is cut there at a character boundary and the
// call returns false; never writes past capacity.
bool expandEnvironment(const char* text, char* out, int capacity);

}  // namespace zel
