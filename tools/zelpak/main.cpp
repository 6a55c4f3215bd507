// zelpak: builds and lists archives, and joins installers.
#include <cstdio>
#include <cstring>
#include <string>

#include "sys/error_state.h"
#include "shell/shell_ops.h"
#include "sys/charset.h"
#include "messages_cmd.h"
#include "volume_cmd.h"
#include "zelpak.h"
#if __has_include("extract_cmd.h")
#include "extract_cmd.h"
// Both the x and t lines of USAGE and their dispatch depend on this header being present.
#define ZELPAK_HAS_EXTRACT 1
#endif

namespace {

// With no command, this goes to standard error with code 7. With -h or --help it goes to standard
// output with code 0. It is also printed after an unknown command.
const char USAGE[] =
    "zelpak - archives and self-extracting installers\n"
    "\n"
    "Usage:\n"
    "  zelpak a [switches] ARCHIVE PATH...   make a new archive of the files and folders\n"
    "  zelpak l [-pPASSWORD] ARCHIVE         list the entries and the comment of an archive\n"
    "                                        (and the module of an installer)\n"
    "  zelpak sfx [--admin] [--messages FILE] MODULE ARCHIVE OUTPUT\n"
    "                                        join a module (win, linux or a module file)\n"
    "                                        and an archive into an installer\n"
    "  zelpak messages [MODULE]              print every text of a module (win, linux or a\n"
    "                                        module file; default: this system's) with its\n"
    "                                        key, as a message block to translate\n"
    "  zelpak cw [-pPASSWORD] ARCHIVE        write the archive comment, raw, to stdout\n"
    "  zelpak check-script [--strict] [-r] SCRIPT [PATH...]\n"
    "                                        warn about mistakes in an installer script;\n"
    "                                        with PATHs, Setup and Presetup programs are\n"
    "                                        looked for among those files\n"
#if __has_include("extract_cmd.h")
    "  zelpak x [-y] [-pPASSWORD] ARCHIVE [DEST]   extract with stored paths\n"
    "  zelpak t [-pPASSWORD] ARCHIVE         test every entry\n"
#endif
    "\n"
    "Switches of a:\n"
    "  -m0          store the files\n"
    "  -m1 .. -m5   compress: 1 fastest, 5 smallest; -m3 is the default\n"
    "               -m5 also packs each file (or the first file of a solid group)\n"
    "               with text compression and keeps it only where it is at least\n"
    "               3 % smaller than -m5's LZ over the whole file: text compression\n"
    "               unpacks many times slower on every install\n"
    "  -mp[O[:MB]]  text compression of order O (2..64, default 6) in MB of memory\n"
    "               (1..256, default 16)\n"
    "  -mf, -mf-    content filters (x86 code, audio, images) on, off; on from -m2\n"
    "  -s           solid archive (-m1 to -m5, -mp): each file continues the previous\n"
    "  -pPASSWORD   encrypt the file data (the comment stays readable)\n"
    "  -hpPASSWORD  encrypt the file data and every header but the archive block\n"
    "               (-p or -hp alone asks for the password on the terminal, twice;\n"
    "               -p alone with l, x and t asks once)\n"
    "  --crypt-version=29|36  key derivation of encrypted entries (default 36)\n"
    "  -r           wildcards ('*.txt', quoted) match in every sub-folder too; a folder\n"
    "               named on the command line is always taken with its sub-folders\n"
    "  -y, -f       replace an existing archive (without it, a refuses)\n"
    "  -z FILE      store FILE as the archive comment (the installer script); its\n"
    "               mistakes are shown as warnings (see check-script)\n"
    "  --strict     exit code 1 when the script has warnings (the archive is still written)\n"
    "  -vSIZE[k|m|g]  split into volumes of at most SIZE bytes: NAME, then NAME's\n"
    "               extension as .t00, .t01 ... (name.tav, name.t00, ...)\n"
    "  -vn          with -vSIZE: numbered volumes name.part1.tav, name.part2.tav, ...\n"
    "  --utf8       store non-ASCII names in UTF-8 (default: OEM name plus packed wide form)\n"
    "  --sfx[=MOD]  write an installer: the module followed by the archive. MOD is\n"
    "               win (the 32-bit Windows module), linux (the static Linux module)\n"
    "               or a module file; plain --sfx takes this system's module\n"
    "  --admin      with --sfx=win: the module that asks Windows for administrator\n"
    "               rights (for installers that write Program Files)\n"
    "  --acl        (Windows) store each file's security descriptor; x restores it\n"
    "  --streams    (Windows) store each file's alternate data streams; x restores them\n"
    "  --messages FILE  with --sfx: translated texts (a block made from 'zelpak messages')\n"
    "               placed between the module and the archive\n"
    "\n"
    "A path is stored relative to the folder it is in: 'zelpak a x.tav /a/b' stores b\n"
    "and b\\...; a folder given as '.' or ending in '/.' stores its contents at the top.\n"
    "Installers are signed after joining (osslsigncode sign, signtool): the archive\n"
    "is found in front of the signature. zelpak --version prints the version.\n"
    "Exit codes: 0 success, 1 warning (something skipped), 2 fatal error, 3 damaged\n"
    "archive, 6 archive cannot be opened, 7 command-line error, 9 cannot create.\n";

// Errors of the engine (damaged headers and the like) go to the error
// stream.
class ToolShell : public zel::BasicShell {
public:
    // The default shell for every command. Unlike ExtractConsole, it keeps the engine's separators
    // and does not flush.
    void appendInfoLine(bool isError, const char* text) override {
        std::fprintf(isError ? stderr : stdout, "%s\n", text);
    }
    // Headers that are encrypted can only be opened with a password from -p. This never reads one,
    // and returns false after saying so.
    bool askPassword(int, const char*, char*, size_t) override {
        std::fprintf(stderr, "zelpak: the archive's headers are encrypted: give the password with -p\n");
        return false;
    }
};

}  // namespace

// programFolder falls back on this path when the system cannot give the program's file.
std::string zelpak::selfPath;

int main(int argc, char** argv) {
    // argc may be 0, and then there is no argv[0] to copy, so "zelpak" is used instead.
    zelpak::selfPath = argc > 0 ? argv[0] : "zelpak";
    // Built once, before any shell is installed or any command runs.
    zel::buildLeadByteTable();
    ToolShell toolShell;
    // Installed before dispatch. The x and t commands put their own console in place and restore
    // this one afterwards.
    zel::setShell(&toolShell);
    if (argc < 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, argc < 2 ? stderr : stdout);
        return argc < 2 ? zelpak::EXIT_USAGE : zelpak::EXIT_OK;
    }
    // Both --version and -V print the compiled-in version and exit with 0.
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
        std::printf("zelpak %s\n", ZEL_VERSION);
        return zelpak::EXIT_OK;
    }
    const std::string command = argv[1];
    int code;
    // Each command gets only the arguments after its name, as argc - 2 and argv + 2.
    if (command == "a")
        code = zelpak::commandAdd(argc - 2, argv + 2);
    else if (command == "l")
        code = zelpak::commandList(argc - 2, argv + 2);
    else if (command == "sfx")
        code = zelpak::commandSfx(argc - 2, argv + 2);
    else if (command == "check-script")
        code = zelpak::commandCheckScript(argc - 2, argv + 2);
    else if (command == "messages")
        code = zelpak::commandMessages(argc - 2, argv + 2);
    else if (command == "cw")
        code = zelpak::commandCommentWrite(argc - 2, argv + 2);
#ifdef ZELPAK_HAS_EXTRACT
    else if (command == "x" || command == "t")
        code = zelpak::commandExtract(argc - 2, argv + 2, command == "t");
#endif
    else {
        // An unknown command is reported with the full usage text and exit code 7.
        std::fprintf(stderr, "zelpak: unknown command '%s'\n\n%s", argv[1], USAGE);
        code = zelpak::EXIT_USAGE;
    }
    // Cleared before main returns, so the engine's shell pointer never outlives toolShell.
    zel::setShell(nullptr);
    return code;
}
