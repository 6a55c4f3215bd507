// Fuzz target: the extraction driver over arbitrary archives, in test mode
// (every entry is read, decoded and checked, nothing is written), with a
// shell that gives a password when one is asked for. extract_write_fuzz
// is the same run writing into a scratch folder.
#include <cstdint>
#include <string>

#include "extract_run.h"
#include "fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz::scratchPath("extract_fuzz", ".tav");
    static fuzz::PasswordShell fuzzShell;
    if (!fuzz::writeScratchFile(path, data, size)) return 0;

    zel::ExtractOptions options;
    options.includeMasks.add("*");
    options.archiveNames.add(path.c_str());
    options.testMode = true;
    options.neverAsk = true;
    fuzz::guardedExtraction(fuzzShell, options);
    return 0;
}
