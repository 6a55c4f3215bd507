// Reading back on Windows what the installer made through the system: shell
// links through the shell-link object, registry values, and making
// junctions. The only test code that talks to the Windows API directly.
#pragma once
#ifdef _WIN32
#include <cstdint>
#include <string>

namespace zel::test {

struct ShortcutInfo {
    std::string target, arguments, workingDirectory, description, iconFile;
    int iconIndex = -1;
};

// Loads a .lnk file through IShellLink/IPersistFile; false when it cannot.
bool readShortcut(const std::string& linkPath, ShortcutInfo* out);

// A text value under HKEY_CURRENT_USER\key; false when missing or not text.
bool readUserRegistryText(const std::string& key, const std::string& value, std::string* out);
// The raw data of a value under HKEY_LOCAL_MACHINE\key (any type); false
// when missing.
bool readMachineRegistryData(const std::string& key, const std::string& value, std::string* out);
// The files listed for renaming or deletion at the next start
// (PendingFileRenameOperations), as one text of their characters: the list
// may hold UTF-16 or 8-bit texts, so the zero bytes are dropped. False when
// the list is missing.
bool readRestartList(std::string* out);
// Removes HKEY_CURRENT_USER\key with its values.
void deleteUserRegistryKey(const std::string& key);

// The access list of a file or folder: whether this process's user has
// full access, whether Everyone, Users or Authenticated Users are allowed
// anything, and whether it is protected from inheriting the parent's
// entries. false when it cannot be read.
struct AccessList {
    bool userHasFullAccess = false;
    bool othersAllowed = false;
    bool isProtected = false;
};
bool readAccessList(const std::string& path, AccessList* out);

// Runs an installer in dir and waits for its exit code; a run that showed
// errors waits for the user: its "Error" message box is acknowledged and
// the "Close" button of its window pressed. -1 when it does not end within
// timeoutMs (it is then ended).
int runInstallerPressingClose(const std::string& exe, const std::string& args, const std::string& dir,
                              int timeoutMs = 60000);

// Ends a process started with launchProgram and releases its handle.
void endProcess(intptr_t process);

// A directory symbolic link (or junction) at link pointing at target.
bool makeDirectoryLink(const std::string& link, const std::string& target);

}  // namespace zel::test
#endif
