// Fuzz target: the extraction driver over arbitrary archives, in test mode
// (every entry is read, decoded and checked, nothing is written), with a
// shell that gives a password when one is asked for.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "sys/error_state.h"
#include "fuzz_util.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "shell/run_state.h"
#include "shell/shell_ops.h"

namespace {

class FuzzShell : public zel::BasicShell {
public:
    bool askPassword(int, const char*, char* passwordOut, size_t) override {
        std::strcpy(passwordOut, "x");
        return true;
    }
};

// A fatal stop (a seek outside the file, a volume that is not an archive)
// ends a real run with its code; here it comes back to the entry so that one
// input does not end the search. What the abandoned run had allocated is not
// freed, so leak checks are off for this target and long runs use fork mode
// (scripts/fuzz.sh).
std::jmp_buf fatalReturn;

[[noreturn]] void backToEntry(int) { std::longjmp(fatalReturn, 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratchPath("extract_fuzz", ".tav");
    static FuzzShell fuzzShell;
    zel::setShell(&fuzzShell);
    if (!fuzz::writeScratchFile(path, data, size)) return 0;

    zel::ExtractOptions options;
    options.includeMasks.add("*");
    options.archiveNames.add(path.c_str());
    options.testMode = true;
    options.neverAsk = true;
    std::memset(&zel::runState, 0, sizeof zel::runState);
    zel::setFatalStopHandler(backToEntry);
    if (setjmp(fatalReturn) == 0) zel::runExtraction(options);
    zel::errorState.code = 0;
    return 0;
}
