/*
 * Carries out the start dialog's steps without drawing them. It reads the archive comment as the
 * installer script, runs each script pass at its step, shows introduction text as status lines,
 * and creates, enters and fills the destination. Every step reads and writes the process-wide
 * sfxSettings and runState. Most passes run only while hasScript holds; runLicensePass relies on
 * its callers checking licenseStepRuns first. The script text stays owned by sfxSettings, while
 * takeIntroText and runLicensePass hand their texts to the caller and clear the fields.
 */
#include "shell/start_flow.h"

#include <cstdlib>
#include <cstring>

#include "sys/error_state.h"
#include "extract/extractor.h"
#include "htmlview/text_convert.h"
#include "script/script_actions.h"
#include "script/script_runner.h"
#include "resources/messages.h"
#include "shell/run_state.h"
#include "shell/shell_ops.h"
#include "shell/startup.h"
#include "sys/paths.h"
#include "sys/process.h"

namespace zel {

uint32_t percentOf(uint32_t done, uint32_t total) {
    // Large values are shifted down 8 bits together, which roughly keeps the ratio. For example,
    // 2,000,000 of 4,000,000 becomes 7812 of 15625, which gives 49.
    if (done > 1000000) {
        done >>= 8;
        total >>= 8;
    }
    if (total == 0) return 0;
    // Anything over 100% is clamped to 100.
    if (done > total) return 100;
    // done is at most 2^24 here: the product fits 32 bits (and the module
    // needs no 64-bit division routine).
    return done * 100 / total;
}

int summaryMessageId(int exitCode) {
    if (exitCode == CODE_CREATE_ERROR) return 131;
    if (exitCode == CODE_DATA_DAMAGED) return 132;
    return 127;
}


void StartFlow::open() {
    runState.infoShown = false;
    // The comment of the archive in our own file is the installer script.
    char* text = nullptr;
    int length = 0;
    // The fields are set only when the comment was read and is non-null; otherwise they keep their
    // zeroed values.
    if (getArchiveComment(sfxSettings.programPath, &text, &length) && text) {
        sfxSettings.scriptText = text;
        sfxSettings.scriptLength = length;
    }
    if (hasScript()) runScript(face_, sfxSettings, sfxSettings.scriptText, PASS_PRESCAN);
}

bool StartFlow::hasScript() const { return sfxSettings.scriptText && sfxSettings.scriptLength > 0; }

void StartFlow::defaultDestination(char* out, int capacity) const {
    if (!getCurrentDirectory(out, capacity)) out[0] = 0;
}

void defaultIntroduction(char* html, size_t capacity) {
    size_t n = 0;
    // Stops copying at capacity - 1, leaving room for the terminator written after the loop.
    auto append = [&](const char* text) {
        while (*text && n + 1 < capacity) html[n++] = *text++;
    };
    for (int id = 150; id <= 155; ++id) {
        append(" ");
        append(loadText(id));
    }
    html[n] = 0;
}

void StartFlow::showIntroduction() {
    char html[2048];
    defaultIntroduction(html, sizeof html);
    showTextLines(html);
}

void StartFlow::showTextLines(const char* html) {
    char* plain = htmlToPlain(html);
    if (!plain) return;
    // One information line per paragraph.
    char* line = plain;
    // Each "\r\n" is replaced by a terminator in place, so plain is walked as a chain of strings.
    // Leading spaces are skipped and blank paragraphs show nothing; "A\r\n  B" shows "A", then
    // "B".
    while (*line) {
        char* end = std::strstr(line, "\r\n");
        if (end) *end = 0;
        while (*line == ' ') ++line;
        if (*line) face_.showStatus(line);
        if (!end) break;
        line = end + 2;
    }
    std::free(plain);
    // The introduction is not yet the information window.
    runState.infoShown = false;
}

void StartFlow::runDialogPass() {
    if (hasScript()) runScript(face_, sfxSettings, sfxSettings.scriptText, PASS_DIALOG);
}

char* StartFlow::takeIntroText() {
    char* text = sfxSettings.introText;
    // Clearing the field hands ownership to the caller, so a second call returns null.
    sfxSettings.introText = nullptr;
    return text;
}

// Only silentMode 1 skips the licence; other non-zero modes still show it.
bool StartFlow::licenseStepRuns() const { return hasScript() && sfxSettings.silentMode != 1; }

char* StartFlow::runLicensePass() {
    runScript(face_, sfxSettings, sfxSettings.scriptText, PASS_LICENSE);
    char* text = sfxSettings.licenseText;
    sfxSettings.licenseText = nullptr;
    return text;
}

void StartFlow::declineLicense() { raiseRunState(1); }

bool StartFlow::runAfterLicensePass() {
    if (hasScript()) runScript(face_, sfxSettings, sfxSettings.scriptText, PASS_AFTER_LICENSE);
    // A declined TempMode question cancels the run, so install is not reached and nothing is
    // extracted.
    if (!sfxSettings.tempModeDeclined) return true;
    raiseRunState(1);
    return false;
}

void StartFlow::destinationFailed(const char* destination) {
    char text[PATH_CAPACITY + 300];
    // "destination"<newline>message, cut to the buffer.
    size_t n = 0;
    // Message 130 follows the quoted path, and the whole text is cut to PATH_CAPACITY + 300 bytes.
    const char* parts[] = {"\"", destination, "\"\n", loadText(130)};
    for (const char* part : parts)
        for (const char* c = part; *c && n + 1 < sizeof text; c++) text[n++] = *c;
    text[n] = 0;
    face_.showDestinationFailure(text);
    // Recorded as a warning and counted as an error, so runSetupPass later skips the Setup pass.
    recordErrorCode(CODE_WARNING);
    runState.errorCount++;
}

bool StartFlow::install(const char* destination) {
    char temp[PATH_CAPACITY];
    if (sfxSettings.tempMode) {
        // A folder of our own, made in one step: never one that appeared
        // under the proposed name meanwhile, nor a link of that name.
        if (!createTempFolder(temp, sizeof temp)) {
            destinationFailed(destination);
            return false;
        }
        // From here on, destination is the temporary folder, so the failure text, the saved path
        // and the extraction all use it.
        destination = temp;
    } else {
        // Its result is not checked; setCurrentDirectory below decides whether the destination is
        // usable.
        createPathFolders(destination, nullptr, false);
    }
    if (!setCurrentDirectory(destination)) {
        destinationFailed(destination);
        return false;
    }
    // The destination is saved before any script pass or extraction runs.
    writeSavedPath(sfxSettings, destination);
    // extracting stays true across the extraction passes; a fatal stop clears it through
    // finishFatal.
    runState.extracting = true;
    if (hasScript()) {
        runScript(face_, sfxSettings, sfxSettings.scriptText, PASS_PRESETUP);
        runScript(face_, sfxSettings, sfxSettings.scriptText, PASS_BEFORE_EXTRACT);
    }
    extractAll(sfxSettings.programPath);
    if (hasScript()) runScript(face_, sfxSettings, sfxSettings.scriptText, PASS_AFTER_EXTRACT);
    runState.extracting = false;
    return true;
}

}  // namespace zel
