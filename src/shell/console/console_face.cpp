// The Linux face of the module: the start dialog's role played on the
// terminal. Lines go to stdout (errors to stderr, red on a colour
// terminal), progress is one redrawn line, questions read the terminal.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "sys/error_state.h"
#include "shell/console/terminal.h"
#include "resources/messages.h"
#include "shell/prompts.h"
#include "shell/run_state.h"
#include "shell/start_flow.h"
#include "sys/process.h"

namespace zel {

namespace {

// Each hint is passed to ask with its question; ask prints only the first hint needed, so later
// questions without a terminal cancel quietly.
const char SILENT_HINT[] =
    "zelsfx: no terminal to ask questions on; start the installer with /s to install silently";
const char REPLACE_HINT[] =
    "zelsfx: no terminal to ask whether to replace existing files; cancelled (the installer "
    "script's Overwrite=1 replaces them, Overwrite=2 keeps them)";
const char PASSWORD_HINT[] =
    "zelsfx: no terminal to ask for the password; cancelled (start the installer on a terminal to type it)";
const char VOLUME_HINT[] =
    "zelsfx: no terminal to ask for the next volume; cancelled (keep every volume next to the installer)";
const char LICENSE_HINT[] =
    "zelsfx: no terminal to ask whether the licence is accepted; declined (the /s switch installs "
    "without showing the licence)";
const char TEMPMODE_HINT[] =
    "zelsfx: no terminal to answer the installer's question; counted as No (the /s switch installs "
    "without asking it)";
// The start dialog's caption, shown as the heading when the script gives
// no Title.
const char DEFAULT_HEADING[] = "Zelpak self-extracting archive";

// y / yes in any case.
bool isYes(const char* answer) { return !strcasecmp(answer, "y") || !strcasecmp(answer, "yes"); }
// Used where the default is yes: only an explicit n or no, in any case, declines.
bool isNo(const char* answer) { return !strcasecmp(answer, "n") || !strcasecmp(answer, "no"); }

// Cuts text to capacity - 1 bytes and always terminates; capacity must be at least 1.
void copyBounded(char* out, size_t capacity, const char* text) {
    size_t n = strnlen(text, capacity - 1);
    memcpy(out, text, n);
    out[n] = 0;
}

void toSystemSeparators(char* out, size_t capacity, const char* text) {
    size_t n = 0;
    for (; text[n] && n + 1 < capacity; ++n) out[n] = text[n] == '\\' ? '/' : text[n];
    out[n] = 0;
}

class ConsoleFace : public PromptingFace {
public:
    void runStartDialog() override;

    // The script's window side.
    void setTitle(const char* title) override;
    void setDestination(const char* path, const char* listEntry) override;
    void setTempDestination(const char* path) override;
    bool askTempMode(const char* question, const char* title) override;
    void setLicenseCaption(const char* caption) override;

    void appendInfoLine(bool isError, const char* text) override;
    void showProgress(uint64_t archiveSize, uint64_t position, uint64_t, uint64_t) override;
    bool askNextVolume(char* nameInOut, size_t capacity) override;
    void finishFatal() override;

protected:
    ReplaceChoice replaceDialog(const char* fileName, uint32_t newSize, uint32_t newDosTime) override;
    bool renameDialog(char* newName, size_t capacity) override;
    bool passwordDialog(const char* name, char* out, size_t capacity) override;

private:
    // Reads an answer; without a terminal every question counts as
    // cancelled, which is said once.
    bool ask(const char* prompt, char* out, int capacity, bool echo = true, const char* hint = SILENT_HINT);
    void clearProgress();
    // The licence on the terminal, then "Accept? [y/N]"; false when declined.
    bool showLicense(StartFlow& flow);
    // The destination line, or "Install? [Y/n]" where there is none; false
    // when the run is cancelled there.
    bool confirmDestination();
    void showSummary();

    char title_[1024] = "";
    bool titleSet_ = false;
    char licenseCaption_[1024] = "";
    char destination_[PATH_CAPACITY] = "";
    bool progressShown_ = false;
    bool hintShown_ = false;
    int lastPercent_ = -1;
};

// The bar is erased and stdout flushed first, because the prompt goes to the terminal device, not
// stdout, and would otherwise land on the bar's line or before pending output. False when there is
// no terminal or input ended; the hint is printed only in the first case.
bool ConsoleFace::ask(const char* prompt, char* out, int capacity, bool echo, const char* hint) {
    clearProgress();
    fflush(stdout);
    if (terminalReadLine(prompt, out, capacity, echo)) return true;
    if (!terminalAvailable() && !hintShown_) {
        hintShown_ = true;
        fprintf(stderr, "%s\n", hint);
    }
    return false;
}

void ConsoleFace::clearProgress() {
    if (!progressShown_) return;
    // Flushed at once: a Setup program started next writes to the same
    // terminal, and must not begin behind the bar.
    fputs("\r\033[K", stdout);
    fflush(stdout);
    progressShown_ = false;
    // Forgetting the percentage makes the next showProgress redraw even if the value is unchanged.
    lastPercent_ = -1;
}

void ConsoleFace::appendInfoLine(bool isError, const char* text) {
    // /s: nothing but errors.
    if (!isError && sfxSettings.silentMode == 1) return;
    clearProgress();
    // The engine separates folders with "\"; the terminal shows the
    // system's own separator.
    char line[1024];
    toSystemSeparators(line, sizeof line, text);
    if (isError) {
        // stdout is flushed before writing to stderr so lines keep their order when both reach one
        // terminal.
        fflush(stdout);
        bool colour = streamIsColourTerminal(2);
        fprintf(stderr, colour ? "\033[1;31m%s\033[0m\n" : "%s\n", line);
    } else {
        printf("%s\n", line);
    }
    // runStartDialog reads this flag to decide whether the default introduction is shown.
    runState.infoShown = true;
}

void ConsoleFace::showProgress(uint64_t archiveSize, uint64_t position, uint64_t, uint64_t) {
    // Drawn only when stdout is a terminal, so redirected output holds no carriage returns.
    if (!isatty(1) || sfxSettings.silentMode == 1) return;
    int percent = static_cast<int>(percentOf(static_cast<uint32_t>(position), static_cast<uint32_t>(archiveSize)));
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    char bar[41];
    // 40 cells; for example 37 percent gives 37 * 40 / 100 = 14 filled cells and 26 dots.
    int filled = percent * 40 / 100;
    for (int i = 0; i < 40; ++i) bar[i] = i < filled ? '#' : '.';
    bar[40] = 0;
    printf("\r[%s] %3d%%", bar, percent);
    fflush(stdout);
    progressShown_ = true;
}

bool ConsoleFace::askNextVolume(char* nameInOut, size_t capacity) {
    char prompt[1200];
    snprintf(prompt, sizeof prompt,
             "The next volume is required: %s\n"
             "Press Enter to try again, type another path, or 'c' to cancel: ",
             nameInOut);
    char line[1024];
    // An empty answer keeps the name and tries it again; only a lone c or C cancels, other text
    // becomes the new name.
    if (!ask(prompt, line, sizeof line, true, VOLUME_HINT)) return false;
    if (strcmp(line, "c") == 0 || strcmp(line, "C") == 0) return false;
    if (line[0]) copyTextBounded(nameInOut, capacity, line);
    return true;
}

void ConsoleFace::finishFatal() {
    // Erasing the bar first keeps it off the line of anything printed next.
    clearProgress();
    PromptingFace::finishFatal();
    fflush(stdout);
}

ReplaceChoice ConsoleFace::replaceDialog(const char* fileName, uint32_t newSize, uint32_t) {
    char shown[1024];
    toSystemSeparators(shown, sizeof shown, fileName);
    char prompt[1400];
    snprintf(prompt, sizeof prompt,
             "\"%s\" already exists (new file: %u %s).\n"
             "Replace it? [y]es, [n]o, [a]ll, n[o]ne, [r]ename, [c]ancel: ",
             shown, newSize, loadText(128));
    // Repeats until an answer is recognised; answers are compared case-sensitively, unlike isYes,
    // and "o" stands for none. Without a terminal or input the choice is Cancel.
    for (;;) {
        char line[64];
        if (!ask(prompt, line, sizeof line, true, REPLACE_HINT)) return ReplaceChoice::Cancel;
        if (!strcmp(line, "y") || !strcmp(line, "yes")) return ReplaceChoice::Yes;
        if (!strcmp(line, "n") || !strcmp(line, "no")) return ReplaceChoice::No;
        if (!strcmp(line, "a") || !strcmp(line, "all")) return ReplaceChoice::YesToAll;
        if (!strcmp(line, "o") || !strcmp(line, "none")) return ReplaceChoice::NoToAll;
        if (!strcmp(line, "r") || !strcmp(line, "rename")) return ReplaceChoice::Rename;
        if (!strcmp(line, "c") || !strcmp(line, "cancel")) return ReplaceChoice::Cancel;
    }
}

bool ConsoleFace::renameDialog(char* newName, size_t capacity) {
    char shown[1024];
    toSystemSeparators(shown, sizeof shown, newName);
    char prompt[1200];
    snprintf(prompt, sizeof prompt, "New name for \"%s\" (empty to go back): ", shown);
    char line[1024];
    // Empty input, or none, returns false and no name is changed.
    if (!ask(prompt, line, sizeof line) || line[0] == 0) return false;
    copyTextBounded(newName, capacity, line);
    return true;
}

bool ConsoleFace::passwordDialog(const char* name, char* out, size_t capacity) {
    char prompt[1200];
    snprintf(prompt, sizeof prompt, "Password for %s: ", name);
    // Echo is off so the password is not shown as it is typed.
    return ask(prompt, out, static_cast<int>(capacity), false, PASSWORD_HINT);
}

void ConsoleFace::setTitle(const char* title) {
    copyBounded(title_, sizeof title_, title);
    // Once set, the title replaces the default heading even when it is empty.
    titleSet_ = true;
}

void ConsoleFace::setDestination(const char* path, const char*) {
    copyBounded(destination_, sizeof destination_, path);
}

// Shares destination_ with setDestination, so whichever is called last decides the folder offered.
void ConsoleFace::setTempDestination(const char* path) { copyBounded(destination_, sizeof destination_, path); }

void ConsoleFace::setLicenseCaption(const char* caption) {
    copyBounded(licenseCaption_, sizeof licenseCaption_, caption);
}

bool ConsoleFace::askTempMode(const char* question, const char* title) {
    if (title[0]) showStatus(title);
    char prompt[SCRIPT_LINE_CAPACITY + 16];
    // Cut to size - 8 bytes: at most size - 9 characters, plus the 7 of " [y/N] ", plus the
    // terminator, fill size - 1 bytes.
    copyBounded(prompt, sizeof prompt - 8, question);
    strcat(prompt, " [y/N] ");
    char line[64];
    // Default No: only y or yes agrees; no terminal or no input also counts as No.
    return ask(prompt, line, sizeof line, true, TEMPMODE_HINT) && isYes(line);
}

bool ConsoleFace::showLicense(StartFlow& flow) {
    char* text = flow.runLicensePass();
    if (!text) return true;  // no licence in the script
    if (licenseCaption_[0]) showStatus(licenseCaption_);
    flow.showTextLines(text);
    // The pass hands over a malloc'd text; it is freed here once shown.
    free(text);
    char line[64];
    // Default No: an empty answer or a missing terminal declines the licence.
    return ask("Accept? [y/N] ", line, sizeof line, true, LICENSE_HINT) && isYes(line);
}

bool ConsoleFace::confirmDestination() {
    char line[PATH_CAPACITY];
    if (sfxSettings.tempMode) {
        // No destination to choose, but a run that does not start by
        // itself still waits for the user's go.
        if (!ask("Install? [Y/n] ", line, sizeof line)) return false;
        // Here the default is yes: an empty line installs, only n or no stops.
        return !isNo(line);
    }
    char shown[PATH_CAPACITY];
    toSystemSeparators(shown, sizeof shown, destination_);
    char prompt[PATH_CAPACITY + 64];
    snprintf(prompt, sizeof prompt, "Destination folder [%s]: ", shown);
    if (!ask(prompt, line, sizeof line)) return false;
    // An empty answer keeps the offered folder.
    if (line[0]) {
        // The typed path goes back to the engine's "\" separators: "/opt/app" is stored as
        // "\opt\app" and shown again as "/opt/app".
        for (char* p = line; *p; ++p)
            if (*p == '/') *p = '\\';
        copyBounded(destination_, sizeof destination_, line);
    }
    return true;
}

void ConsoleFace::showSummary() {
    // The dialog's summary speaks of its information window; here the
    // errors are the lines above.
    const char* text = loadText(summaryMessageId(errorState.code));
    char line[512];
    // Only the first line of the summary is used, cut to 300 characters so the 25-character suffix
    // and terminator fit in 512 bytes.
    size_t n = strcspn(text, "\n");
    if (n > 300) n = 300;
    memcpy(line, text, n);
    line[n] = 0;
    strcat(line, " (see the messages above)");
    // Sent as an error so it also appears under /s, in red on a colour terminal.
    appendInfoLine(true, line);
}

void ConsoleFace::runStartDialog() {
    // Installed before any step so that Ctrl+C anywhere in the run can stop it.
    installInterruptHandler();
    StartFlow flow(*this);
    // Filled in before the script passes run, so a later setDestination or setTempDestination call
    // overrides it.
    flow.defaultDestination(destination_, sizeof destination_);
    flow.open();
    // Any nonzero run state after open ends the run here, before any question.
    if (runState.runState != 0) return;
    // Read before the heading is printed, since appendInfoLine sets infoShown; the flag is reset
    // after the heading so the heading alone does not count as information shown.
    bool defaultIntroduction = !runState.infoShown;

    flow.runDialogPass();
    if (sfxSettings.silentMode != 1) {
        appendInfoLine(false, titleSet_ ? title_ : DEFAULT_HEADING);
        runState.infoShown = false;
    }
    char* intro = flow.takeIntroText();
    // Introduction only in interactive mode; the script's text wins, and the default one appears
    // only when nothing was printed while opening.
    if (sfxSettings.silentMode == 0) {
        if (intro) flow.showTextLines(intro);
        else if (defaultIntroduction) flow.showIntroduction();
    }
    // free does nothing on null, so the text is released in every mode.
    free(intro);

    if (flow.licenseStepRuns() && !showLicense(flow)) {
        flow.declineLicense();
        return;
    }
    if (!flow.runAfterLicensePass()) return;

    // A run that starts by itself (silentMode 1 to 9) asks nothing here.
    if (sfxSettings.silentMode == 0 && !confirmDestination()) {
        raiseRunState(2);  // like Cancel before Install
        return;
    }

    flow.install(destination_);
    if (runState.errorCount > 0) {
        // The bar is erased before the summary; the clearProgress below does the same for a run
        // without errors.
        clearProgress();
        showSummary();
    }
    clearProgress();
}

}  // namespace

int moduleMain(int argc, char** argv) {
    setCommandLineArgs(argc, argv);
    // A function-local static: built on the first call and kept until the program ends.
    static ConsoleFace face;
    runModule(face);
}

}  // namespace zel
