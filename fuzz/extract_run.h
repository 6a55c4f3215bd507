// What the extraction targets (extract_fuzz, extract_write_fuzz) share: a
// shell that gives the password the seeds use, and one extraction run that
// comes back from a fatal stop.
#pragma once
#include <csetjmp>
#include <cstring>

#include "crypt/key_cache.h"
#include "extract/extract_options.h"
#include "extract/extractor.h"
#include "shell/run_state.h"
#include "shell/shell_ops.h"
#include "sys/error_state.h"
#include "unpack/crc32.h"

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
// that one input does not end the search. What the abandoned run holds lives
// in the Extractor deleted below (its open files are closed by the stop
// itself), so leak checks stay on.
inline std::jmp_buf fatalReturn;

[[noreturn]] inline void backToRun(int) { std::longjmp(fatalReturn, 1); }

// One extraction run with the given shell and options, from a clean run
// state; the error state is cleared afterwards. These are runExtraction's
// steps with the Extractor held here, so that after a fatal stop it is still
// deleted: that frees its 4 MB window (else every stop leaks it and a long
// run ends out of memory) and takes its secrets off the list a fatal stop
// wipes. The options' password comes off that list too: the options die
// with the caller's frame, and a later stop would write zeros over whatever
// stack lies there then. The Extractor also holds the archive reader of
// the abandoned run, which goes with it.
inline void guardedExtraction(zel::Shell& shell, zel::ExtractOptions& options) {
    zel::setShell(&shell);
    std::memset(&zel::runState, 0, sizeof zel::runState);
    zel::setFatalStopHandler(backToRun);
    zel::buildCrcTable();
    zel::errorState.code = 0;
    zel::Extractor* const ex = new zel::Extractor;
    zel::addFatalWipe(options.password, sizeof options.password);
    if (setjmp(fatalReturn) == 0) zel::extractArchiveSet(*ex, options);
    delete ex;
    zel::removeFatalWipe(options.password);
    zel::wipeKeyCache();
    zel::errorState.code = 0;
}

}  // namespace fuzz
