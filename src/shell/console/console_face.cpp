// The Linux face of the module: the start dialog's role played on the
// terminal. Lines go to stdout (errors to stderr, red on a colour
// terminal), progress is one redrawn line, questions read the terminal.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "extract/error_state.h"

#include "shell/console/terminal.h"
#include "shell/messages.h"
#include "shell/prompts.h"
#include "shell/run_state.h"
#include "shell/start_flow.h"
#include "sys/process.h"

namespace zel {

namespace {

const char SILENT_HINT[] =
    "zelsfx: no terminal to ask questions on; start the installer with /s to install silently";

void toSystemSeparators(char* out, size_t capacity, const char* text) {
    size_t n = 0;
    for (; text[n] && n + 1 < capacity; ++n) out[n] = text[n] == '\\' ? '/' : text[n];
    out[n] = 0;
}

class ConsoleFace : public PromptingFace {
public:
    void runStartDialog() override;

    void appendInfoLine(bool isError, const char* text) override;
    void showProgress(uint64_t archiveSize, uint64_t position, uint64_t, uint64_t) override;
    bool askNextVolume(char* nameInOut) override;
    void finishFatal() override;

protected:
    ReplaceChoice replaceDialog(const char* fileName, uint32_t newSize, uint32_t newDosTime) override;
    bool renameDialog(char* newName) override;
    bool passwordDialog(const char* name, char* out) override;

private:
    // Reads an answer; without a terminal every question counts as
    // cancelled, which is said once.
    bool ask(const char* prompt, char* out, int capacity, bool echo = true);
    void clearProgress();

    bool progressShown_ = false;
    bool hintShown_ = false;
    int lastPercent_ = -1;
};

bool ConsoleFace::ask(const char* prompt, char* out, int capacity, bool echo) {
    clearProgress();
    fflush(stdout);
    if (terminalReadLine(prompt, out, capacity, echo)) return true;
    if (!terminalAvailable() && !hintShown_) {
        hintShown_ = true;
        fprintf(stderr, "%s\n", SILENT_HINT);
    }
    return false;
}

void ConsoleFace::clearProgress() {
    if (!progressShown_) return;
    fputs("\r\033[K", stdout);
    progressShown_ = false;
    lastPercent_ = -1;
}

void ConsoleFace::appendInfoLine(bool isError, const char* text) {
    clearProgress();
    // The engine separates folders with "\"; the terminal shows the
    // system's own separator.
    char line[1024];
    toSystemSeparators(line, sizeof line, text);
    if (isError) {
        fflush(stdout);
        bool colour = streamIsColourTerminal(2);
        fprintf(stderr, colour ? "\033[1;31m%s\033[0m\n" : "%s\n", line);
    } else {
        printf("%s\n", line);
    }
    runState.infoShown = true;
}

void ConsoleFace::showProgress(uint64_t archiveSize, uint64_t position, uint64_t, uint64_t) {
    if (!isatty(1) || sfxSettings.silentMode == 1) return;
    int percent = static_cast<int>(percentOf(static_cast<uint32_t>(position), static_cast<uint32_t>(archiveSize)));
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    char bar[41];
    int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
    bar[40] = 0;
    printf("\r[%s] %3d%%", bar, percent);
    fflush(stdout);
    progressShown_ = true;
}

bool ConsoleFace::askNextVolume(char* nameInOut) {
    char prompt[1200];
    snprintf(prompt, sizeof prompt,
             "The next volume is required: %s\n"
             "Press Enter to try again, type another path, or 'c' to cancel: ",
             nameInOut);
    char line[1024];
    if (!ask(prompt, line, sizeof line)) return false;
    if (strcmp(line, "c") == 0 || strcmp(line, "C") == 0) return false;
    if (line[0]) strcpy(nameInOut, line);
    return true;
}

void ConsoleFace::finishFatal() {
    clearProgress();
    Shell::finishFatal();
    fflush(stdout);
}

ReplaceChoice ConsoleFace::replaceDialog(const char* fileName, uint32_t newSize, uint32_t) {
    char prompt[1400];
    snprintf(prompt, sizeof prompt,
             "\"%s\" already exists (new file: %u %s).\n"
             "Replace it? [y]es, [n]o, [a]ll, n[o]ne, [r]ename, [c]ancel: ",
             fileName, newSize, loadText(128));
    for (;;) {
        char line[64];
        if (!ask(prompt, line, sizeof line)) return ReplaceChoice::Cancel;
        if (!strcmp(line, "y") || !strcmp(line, "yes")) return ReplaceChoice::Yes;
        if (!strcmp(line, "n") || !strcmp(line, "no")) return ReplaceChoice::No;
        if (!strcmp(line, "a") || !strcmp(line, "all")) return ReplaceChoice::YesToAll;
        if (!strcmp(line, "o") || !strcmp(line, "none")) return ReplaceChoice::NoToAll;
        if (!strcmp(line, "r") || !strcmp(line, "rename")) return ReplaceChoice::Rename;
        if (!strcmp(line, "c") || !strcmp(line, "cancel")) return ReplaceChoice::Cancel;
    }
}

bool ConsoleFace::renameDialog(char* newName) {
    char prompt[1200];
    snprintf(prompt, sizeof prompt, "New name for \"%s\" (empty to go back): ", newName);
    char line[1024];
    if (!ask(prompt, line, sizeof line) || line[0] == 0) return false;
    strcpy(newName, line);
    return true;
}

bool ConsoleFace::passwordDialog(const char* name, char* out) {
    char prompt[1200];
    snprintf(prompt, sizeof prompt, "Password for %s: ", name);
    return ask(prompt, out, PASSWORD_CAPACITY, false);
}

void ConsoleFace::runStartDialog() {
    installInterruptHandler();
    StartFlow flow(*this);
    flow.open();
    if (runState.runState != 0) return;

    char destination[PATH_CAPACITY];
    flow.defaultDestination(destination, sizeof destination);

    if (sfxSettings.silentMode == 0) {
        // The default introduction speaks of the dialog's buttons; the
        // console asks its own question instead.
        char shown[PATH_CAPACITY];
        toSystemSeparators(shown, sizeof shown, destination);
        char prompt[PATH_CAPACITY + 64];
        snprintf(prompt, sizeof prompt, "Destination folder [%s]: ", shown);
        char line[PATH_CAPACITY];
        if (!ask(prompt, line, sizeof line)) {
            raiseRunState(2);  // like Cancel before Install
            return;
        }
        if (line[0]) strcpy(destination, line);
    }

    flow.install(destination);
    if (runState.errorCount > 0) {
        clearProgress();
        appendInfoLine(true, loadText(summaryMessageId(errorState.code)));
    }
    clearProgress();
}

}  // namespace

int moduleMain(int argc, char** argv) {
    setCommandLineArgs(argc, argv);
    static ConsoleFace face;
    runModule(face);
}

}  // namespace zel
