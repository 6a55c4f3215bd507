// zelpak's commands and the pieces they share.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/archive_writer.h"

namespace zelpak {

namespace fs = std::filesystem;

// Exit codes: the engine's severity codes, plus one for command-line errors.
constexpr int EXIT_OK = 0;
constexpr int EXIT_WARNING = 1;
constexpr int EXIT_FATAL = 2;
constexpr int EXIT_OPEN = 6;
constexpr int EXIT_USAGE = 7;
constexpr int EXIT_CREATE = 9;

// A file or folder found on disk, with the name it is stored under.
struct FoundEntry {
    fs::path path;
    zel::EntryInfo info;
};

// Collects PATH arguments: a file as its own name; a folder as its name
// followed by its whole tree; a name with wildcards ("*", "?") as the
// matching files and folders of its folder, and with recursive the matching
// files of every sub-folder too. Names are stored relative to the
// argument's parent folder. Problems are printed and counted in *warnings.
bool collectEntries(const std::vector<std::string>& args, bool recursive, std::vector<FoundEntry>* out,
                    int* warnings);

// Reads a whole file; false when it cannot be read.
bool readWholeFile(const fs::path& path, std::vector<uint8_t>* out);

// The path of an argument given on the command line (UTF-8 on Linux, the
// ANSI code page on Windows).
fs::path argPath(const std::string& arg);
// A path for messages.
std::string displayPath(const fs::path& path);

// The password of a -p switch: text is what follows -p (then wiped in
// place); empty text asks on the terminal without echo, twice with confirm.
// Copies it NUL-terminated into out; false (reason printed) when there is
// none or it does not fit.
bool takePassword(char* text, char* out, size_t outSize, bool confirm);

// The arguments of a command that reads one archive: any -p switches (a
// bare -p asks on the terminal without echo), then exactly one archive name.
// Returns the name's index in argv, or -1 (reason printed, naming command)
// for a usage error.
int takePasswordsAndArchive(const char* command, int argc, char** argv, char* password, size_t passwordSize);

// Warns on stderr ("NAME:LINE: warning: ...") about the mistakes of an
// installer script that the module would ignore without a word; entries,
// when given, are what the archive holds (for Setup and Presetup
// programs). Returns the number of warnings.
int checkScript(const std::string& name, const std::vector<uint8_t>& file, const std::vector<FoundEntry>* entries);
int commandCheckScript(int argc, char** argv);

int commandAdd(int argc, char** argv);
int commandList(int argc, char** argv);
int commandSfx(int argc, char** argv);

// Writes module (+ the message block of messagesFile, when not empty) +
// archive bytes to output and makes it executable; prints the reason and
// returns false on failure.
bool joinInstaller(const fs::path& module, const std::vector<uint8_t>& archive, const fs::path& output,
                   const std::string& messagesFile = std::string());
// argv[0], for finding the programs next to zelpak.
extern std::string selfPath;
// zelsfx next to this program.
fs::path defaultModule();

}  // namespace zelpak
