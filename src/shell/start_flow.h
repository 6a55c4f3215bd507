// What the start dialog does, apart from drawing it: shared by the faces.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel {

// Percentage of done over total for a progress bar, on 32-bit values.
uint32_t percentOf(uint32_t done, uint32_t total);

// The message that sums up a run that showed errors, chosen by its code.
int summaryMessageId(int exitCode);

}  // namespace zel

namespace zel {

class ModuleFace;

// The default introduction: the HTML of messages 150 to 155, each after a
// space, cut to fit capacity bytes.
void defaultIntroduction(char* html, size_t capacity);

// The start dialog's work in the order the dialog does it, without the
// drawing: each face calls these from its own dialog or prompts, in this
// order (steps a face does not have are skipped):
//   open                  reads the script, runs the pre-scan pass
//   showIntroduction      default introduction, when infoShown is off and
//                         silentMode is 0 (a dialog shows it in its view)
//   runDialogPass         Title, Path, Text (the face's ScriptHost side
//                         receives title and destination)
//   takeIntroText         the Text introduction to show when silentMode is 0
//   licenseStepRuns / runLicensePass / declineLicense
//   runAfterLicensePass   TempMode's folder and question
//   install               Install pressed
// Setup runs after the dialog (runSetupPass, startup.h).
class StartFlow {
public:
    explicit StartFlow(ModuleFace& face) : face_(face) {}

    // Opening: reads the archive comment as the installer script and, when
    // there is one, runs the pre-scan pass (SavePath, TempMode, Silent,
    // Overwrite).
    void open();
    bool hasScript() const;
    // The destination the dialog proposes before the script: the current
    // directory.
    void defaultDestination(char* out, int capacity) const;
    // Shows the default introduction as plain text lines.
    void showIntroduction();
    // Shows an HTML text (introduction, licence) as plain text lines.
    void showTextLines(const char* html);
    // The dialog pass: Title, Path and Text reach the face.
    void runDialogPass();
    // The introduction the Text commands collected (a heap text the caller
    // frees), or null.
    char* takeIntroText();
    // The licence step runs when there is a script and silentMode is not 1.
    bool licenseStepRuns() const;
    // The licence dialog's opening: runs the licence pass; returns the
    // licence text to show (a heap text the caller frees; it may be empty),
    // or null when the script has none (accepted at once).
    char* runLicensePass();
    // The licence was declined: the run is cancelled (runState 1).
    void declineLicense();
    // After the licence: TempMode names its folder and asks its question.
    // false when the question was declined (runState is then 1: nothing is
    // extracted).
    bool runAfterLicensePass();
    // Install: creates and enters the destination (in TempMode a fresh
    // private folder, whatever destination says), remembers it for
    // SavePath, runs Presetup and Delete, extracts, creates shortcuts.
    // Returns false when the destination was not usable.
    bool install(const char* destination);

private:
    void destinationFailed(const char* destination);
    ModuleFace& face_;
};

}  // namespace zel
