// Start-up and run flow of the module: every run begins and ends here.
#pragma once
#include "script/script_host.h"
#include "shell/command_line.h"
#include "shell/shell_ops.h"

namespace zel {

// A user interface the module can run in: the Win32 dialogs or the console.
// It is also the window the script's commands are given (ScriptHost): a
// face overrides what it shows (title, destination, TempMode question,
// licence caption, hiding while a program runs); the actions themselves
// are carried out on the system.
class ModuleFace : public BasicShell, public ScriptHost {
public:
    // Loads what the interface needs before the start dialog (may do nothing).
    virtual void initUiModules() {}
    // Shows the start dialog and returns once it has closed; everything up to
    // the end of extraction happens inside it.
    virtual void runStartDialog() = 0;
    // Releases what initUiModules loaded.
    virtual void releaseUiModules() {}
    // The destination could not be created or entered: text is the quoted
    // path and "folder is not accessible".
    virtual void showDestinationFailure(const char* text) { appendInfoLine(true, text); }
    // The fatal path: marks the run closed (Shell::finishFatal) and removes
    // the temporary folder of TempMode. A face that shows more calls this
    // last.
    void finishFatal() override;
};

// Applies a parsed command line to the settings.
void applyCommandLine(const CommandLine& cl);

// After the start dialog has closed: the Setup pass, only when nothing was
// cancelled and no error line was shown (runModule calls it).
void runSetupPass(ModuleFace& face);

// Runs the module from start-up to the process end.
[[noreturn]] void runModule(ModuleFace& face);

// The exit code of a run that ended normally: the recorded code, or 255
// when the user cancelled and nothing else was recorded.
int finalExitCode();

// Entry of the module program; provided by the front end that is built.
int moduleMain(int argc, char** argv);

}  // namespace zel
