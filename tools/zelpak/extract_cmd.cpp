// The console face of zelpak's extraction: one line per entry, errors on
// the error stream, and the replace, rename, password and next-volume
// questions read from standard input (end of input counts as Cancel).
#include "extract_cmd.h"

#include <cstdio>
#include <cstring>

#include "sys/error_state.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "resources/messages.h"
#include "shell/prompts.h"
#include "shell/run_state.h"
#include "shell/shell_ops.h"
#include "sys/paths.h"
#include "sys/secure_wipe.h"
#include "sys/terminal.h"
#include "console_habits.h"
#include "zelpak.h"

namespace zelpak {

namespace {

// Printed to standard error on any argument error, with exit code 7. Under t, a -y does not match
// the -y branch, which needs !testOnly, so it falls to the unknown-switch case and is a usage
// error.
const char EXTRACT_USAGE[] =
    "Usage: zelpak x [-y] [-pPASSWORD] ARCHIVE [DEST]   extract with stored paths into DEST\n"
    "       zelpak t [-pPASSWORD] ARCHIVE                test every entry without writing\n"
    "  -y   replace existing files without asking\n";

// Reads one line of standard input without its line end; false at the end
// of the input.
bool readLine(char* out, size_t size) {
    // fgets keeps at most size - 1 characters. A longer line is split, and its rest is left in
    // standard input for the next read. False at end of input or on a read error.
    if (!std::fgets(out, static_cast<int>(size), stdin)) return false;
    size_t n = std::strlen(out);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
    return true;
}

// Installed as the engine's shell only while runExtraction runs. It writes engine lines and asks
// every question on the console, and leaves everything else to PromptingFace.
class ExtractConsole : public zel::PromptingFace {
public:
    explicit ExtractConsole(bool testing) : testing_(testing) {}

    // The console has no start dialog, so extraction begins at once.
    void runStartDialog() override {}

    void appendInfoLine(bool isError, const char* text) override {
        // Each line is flushed at once so standard output and standard error appear in the order
        // the engine wrote them, even when redirected.
        std::fprintf(isError ? stderr : stdout, "%s\n", systemSeparators(text).c_str());
        std::fflush(isError ? stderr : stdout);
    }

    bool announceFile(const char* name, bool skipping) override {
        // Only when testing and not skipping does it print "Testing NAME" and go on while runState
        // is still 0. Skipped entries and every x run take PromptingFace's path.
        if (testing_ && !skipping) {
            std::printf("Testing %s\n", systemSeparators(name).c_str());
            std::fflush(stdout);
            return zel::runState.runState == 0;
        }
        return PromptingFace::announceFile(name, skipping);
    }

    bool askNextVolume(char* nameInOut, size_t capacity) override {
        std::printf("Next volume is required: %s\nEnter its name (empty to use it, end of input cancels): ",
                    nameInOut);
        std::fflush(stdout);
        char line[1024];
        // End of input means Cancel (false). An empty line keeps the proposed name already in
        // nameInOut, and any other line replaces it.
        if (!readLine(line, sizeof line)) return false;
        if (line[0]) zel::copyTextBounded(nameInOut, capacity, line);
        return true;
    }

protected:
    zel::ReplaceChoice replaceDialog(const char* fileName, uint32_t newSize, uint32_t) override {
        // Without a terminal, lines are consumed until one begins with a known letter, and unknown
        // lines are passed over. For example, piped "x\nn\n" skips "x" and answers No. If no line
        // answers, it reports on the error stream and cancels.
        if (!stdinIsTerminal()) {
            // Answers may come piped, one a line; a question is shown only
            // to someone who can answer it.
            char line[64];
            while (readLine(line, sizeof line)) {
                zel::ReplaceChoice choice;
                if (replaceAnswer(line[0], &choice)) return choice;
            }
            std::fprintf(stderr, "zelpak: %s exists and there is no terminal to ask whether to replace it: "
                         "give -y to replace existing files\n", systemSeparators(fileName).c_str());
            return zel::ReplaceChoice::Cancel;
        }
        // Asks again until the answer is known. End of input prints a newline so later output
        // starts on a fresh line, then cancels.
        for (;;) {
            std::printf("%s already exists (new size %u bytes). Replace it?\n"
                        "[Y]es, [N]o, [A]ll, n[O]ne, [R]ename, [C]ancel: ",
                        systemSeparators(fileName).c_str(), static_cast<unsigned>(newSize));
            std::fflush(stdout);
            char line[64];
            if (!readLine(line, sizeof line)) {
                std::printf("\n");
                return zel::ReplaceChoice::Cancel;
            }
            zel::ReplaceChoice choice;
            if (replaceAnswer(line[0], &choice)) return choice;
        }
    }

    // The choice of an answer's first letter; false for any other letter.
    static bool replaceAnswer(char letter, zel::ReplaceChoice* choice) {
        static const struct {
            char letter;
            zel::ReplaceChoice choice;
        } answers[] = {{'y', zel::ReplaceChoice::Yes},     {'n', zel::ReplaceChoice::No},
                       {'a', zel::ReplaceChoice::YesToAll}, {'o', zel::ReplaceChoice::NoToAll},
                       {'r', zel::ReplaceChoice::Rename},   {'c', zel::ReplaceChoice::Cancel}};
        // letter | 0x20 maps ASCII capitals to lower case, so "Y" and "y" both give Yes and "O"
        // gives NoToAll. An empty line has letter 0, which becomes 0x20 and matches no entry.
        for (const auto& a : answers)
            if ((letter | 0x20) == a.letter) {
                *choice = a.choice;
                return true;
            }
        return false;
    }

    bool renameDialog(char* newName, size_t capacity) override {
        // newName holds the current name on entry and is shown as it is, without separator
        // conversion. An empty line or end of input returns false, and the name is then left
        // unchanged.
        std::printf("Rename %s to: ", newName);
        std::fflush(stdout);
        char line[1024];
        if (!readLine(line, sizeof line) || line[0] == 0) return false;
        zel::copyTextBounded(newName, capacity, line);
        return true;
    }

    bool passwordDialog(const char* name, char* out, size_t capacity) override {
        // On a terminal without echo; else a line of standard input.
        char prompt[1200];
        // snprintf cuts a very long entry name short instead of overrunning the 1200-byte prompt.
        std::snprintf(prompt, sizeof prompt, "Enter password for %s: ", name);
        // When readSecretLine returns false, the prompt goes to standard output and the password
        // is read as a plain line of standard input.
        if (zel::readSecretLine(prompt, out, capacity)) return true;
        std::printf("%s", prompt);
        std::fflush(stdout);
        char line[zel::PASSWORD_CAPACITY];
        if (!readLine(line, sizeof line)) return false;
        zel::copyTextBounded(out, capacity, line);
        // The local copy is wiped after it has been copied into out, so the password does not stay
        // in this stack buffer.
        zel::secureWipe(line, sizeof line);
        return true;
    }

private:
    bool testing_;
};

// "/" -> "\" (the engine's separator) into out; false when it does not fit.
bool enginePath(const char* arg, char* out, size_t size) {
    // The terminating zero needs room too, so a name of exactly size characters fails. The loop
    // runs to i == n to copy that zero: "a/b" into 4 bytes gives "a\b" plus its zero.
    size_t n = std::strlen(arg);
    if (n >= size) return false;
    for (size_t i = 0; i <= n; i++) out[i] = arg[i] == '/' ? '\\' : arg[i];
    return true;
}

}  // namespace

int commandExtract(int argc, char** argv, bool testOnly) {
    zel::ExtractOptions* options = new zel::ExtractOptions;
    const char* archive = nullptr;
    const char* dest = nullptr;
    bool usageError = false;
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        // Only the exact switch "-y" matches, and -y1 is a usage error.
        if (a[0] == '-' && a[1] == 'y' && a[2] == 0 && !testOnly) {
            options->neverAsk = true;
        } else if (a[0] == '-' && a[1] == 'p') {
            // A bare -p asks on the terminal without echo.
            if (!takePassword(argv[i] + 2, options->password, sizeof options->password, false)) usageError = true;
        } else if (a[0] == '-' && a[1] != 0) {
            // Any other switch is an error. A lone "-" has a[1] == 0, so it is taken as a name.
            usageError = true;
        } else if (!archive) {
            archive = a;
        } else if (!dest && !testOnly) {
            dest = a;
        } else {
            usageError = true;
        }
    }
    if (usageError || !archive) {
        std::fputs(EXTRACT_USAGE, stderr);
        delete options;
        return 7;
    }

    char archivePath[zel::OPTIONS_PATH_CAPACITY];
    char destPath[zel::OPTIONS_PATH_CAPACITY];
    // The engine gets the archive path with "\" separators, while reportNotAnArchive below reads
    // the name as typed.
    if (!enginePath(archive, archivePath, sizeof archivePath)) {
        std::fprintf(stderr, "zelpak: archive name too long\n");
        delete options;
        return zel::CODE_OPEN_ERROR;
    }
    // An empty DEST counts as none. The destination's folders are created before extraction
    // starts.
    if (dest && dest[0]) {
        if (!enginePath(dest, destPath, sizeof destPath) || !options->setDestination(destPath)) {
            std::fprintf(stderr, "zelpak: destination name too long\n");
            delete options;
            return zel::CODE_CREATE_ERROR;
        }
        zel::createPathFolders(options->destination, nullptr, false);
    }

    // A file that cannot be opened passes this check, and the engine then reports it itself.
    if (reportNotAnArchive(archive)) {
        delete options;
        return zel::CODE_OPEN_ERROR;
    }
    // "*" selects every entry of the archive.
    options->includeMasks.add("*");
    options->archiveNames.add(archivePath);
    options->testMode = testOnly;

    ExtractConsole console(testOnly);
    // setShell returns the shell it replaces, which is put back before console goes out of scope.
    zel::Shell* previous = zel::setShell(&console);
    zel::runExtraction(*options);
    zel::setShell(previous);
    delete options;

    // A run stopped with no error recorded gets CODE_USER_BREAK, so a cancelled extraction does
    // not exit with 0.
    if (zel::errorState.code == 0 && zel::runState.runState != 0) zel::recordErrorCode(zel::CODE_USER_BREAK);
    return zel::errorState.code;
}

}  // namespace zelpak
