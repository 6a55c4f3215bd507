// The Linux face of the module: prompts and progress on the terminal.
#include <cstdio>

#include "shell/run_state.h"
#include "shell/startup.h"
#include "sys/process.h"

namespace zel {

namespace {

class ConsoleFace : public ModuleFace {
public:
    void runStartDialog() override {}

    void appendInfoLine(bool isError, const char* text) override {
        std::FILE* f = isError ? stderr : stdout;
        std::fputs(text, f);
        std::fputc('\n', f);
    }
};

}  // namespace

int moduleMain(int argc, char** argv) {
    setCommandLineArgs(argc, argv);
    static ConsoleFace face;
    runModule(face);
}

}  // namespace zel
