/*
 * Runs a module process from command line to exit. runModule sets up the shell, the settings, the
 * program path and the translations, then hands control to the face's start dialog. After the
 * dialog it runs the Setup pass, releases the interface, removes a TempMode folder, wipes the
 * password and frees the script. Only then does it exit with finalExitCode. The fatal path through
 * ModuleFace::finishFatal also removes the TempMode folder.
 */
#include "shell/startup.h"

#include <cstdlib>
#include <cstring>

#include "sys/error_state.h"
#include "script/script_actions.h"
#include "script/script_runner.h"
#include "resources/messages.h"
#include "shell/message_table.h"
#include "shell/run_state.h"
#include "sys/charset.h"
#include "sys/process.h"
#include "sys/secure_wipe.h"

namespace zel {

void applyCommandLine(const CommandLine& cl) {
    std::memcpy(sfxSettings.passThroughSwitches, cl.passThroughSwitches,
                sizeof(sfxSettings.passThroughSwitches));
    // A silent switch forces silentMode 1 and marks it as coming from the command line.
    if (cl.silent) {
        sfxSettings.silentMode = 1;
        sfxSettings.silentFromCommandLine = true;
    }
}

int finalExitCode() {
    // A cancel with no other recorded code exits as CODE_USER_BREAK.
    if (errorState.code == 0 && runState.runState != 0) recordErrorCode(CODE_USER_BREAK);
    return errorState.code;
}

void ModuleFace::finishFatal() {
    BasicShell::finishFatal();
    if (sfxSettings.tempMode) removeTempFolder(sfxSettings);
}

void runSetupPass(ModuleFace& face) {
    // Only scriptLength is tested here; StartFlow::open sets it together with scriptText.
    if (runState.runState == 0 && runState.errorCount == 0 && sfxSettings.scriptLength > 0)
        runScript(face, sfxSettings, sfxSettings.scriptText, PASS_SETUP);
}

void runModule(ModuleFace& face) {
    buildLeadByteTable();
    setShell(&face);

    CommandLine cl;
    parseCommandLine(rawCommandLine(), &cl);
    applyCommandLine(cl);

    // An empty path is used when the program path cannot be read.
    if (!getProgramPath(sfxSettings.programPath, sizeof(sfxSettings.programPath)))
        sfxSettings.programPath[0] = 0;
    setEnvironmentVariable("sfxname", sfxSettings.programPath);

    face.initUiModules();
    // Translations come from the program's own file, before any text shows.
    loadMessages(&messageTable, sfxSettings.programPath, sfxSettings.programPath);
    setTextTranslator(translateStringText);
    face.runStartDialog();

    // After the start dialog has closed.
    runState.mainWindow = nullptr;
    runSetupPass(face);
    face.releaseUiModules();
    if (sfxSettings.tempMode) removeTempFolder(sfxSettings);
    // The password is wiped before the process ends, whatever path it takes.
    secureWipe(sfxSettings.rememberedPassword, sizeof(sfxSettings.rememberedPassword));
    std::free(sfxSettings.scriptText);
    sfxSettings.scriptText = nullptr;
    sfxSettings.scriptLength = 0;

    // The exit code is taken before runState is set to 2, because any non-zero runState would
    // otherwise turn a clean run into a user break.
    int code = finalExitCode();
    runState.runState = 2;
    exitProcess(code);
}

}  // namespace zel
