// What the extraction targets (extract_fuzz, extract_write_fuzz) share: a
// shell that gives the password the seeds use, and one extraction run that
// comes back from a fatal stop.
#pragma once
#include <csetjmp>
#include <cstring>

#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "shell/run_state.h"
#include "shell/shell_ops.h"
#include "sys/error_state.h"

namespace fuzz {

// Answers every password question with "x" (the seeds' password); the rest
// is BasicShell's ("no" to every question).
class PasswordShell : public zel::BasicShell {
public:
    bool askPassword(int, const char*, char* passwordOut, size_t) override {
        std::strcpy(passwordOut, "x");
        return true;
    }
};

// A fatal stop (a seek outside the file, a volume that is not an archive,
// Cancel) ends a real run with its code; here it comes back to the caller so
// that one input does not end the search. What the abandoned run had
// allocated is not freed (its open files are closed by the stop itself), so
// leak checks are off for these targets and long runs use fork mode
// (scripts/fuzz.sh).
inline std::jmp_buf fatalReturn;

[[noreturn]] inline void backToRun(int) { std::longjmp(fatalReturn, 1); }

// One extraction run with the given shell and options, from a clean run
// state; the error state is cleared afterwards.
inline void guardedExtraction(zel::Shell& shell, zel::ExtractOptions& options) {
    zel::setShell(&shell);
    std::memset(&zel::runState, 0, sizeof zel::runState);
    zel::setFatalStopHandler(backToRun);
    if (setjmp(fatalReturn) == 0) zel::runExtraction(options);
    zel::errorState.code = 0;
}

}  // namespace fuzz
