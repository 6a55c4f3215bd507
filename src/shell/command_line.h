// The command line of the module: switches are what follows the first " /".
#pragma once

namespace zel {

struct CommandLine {
    char passThroughSwitches[1024];  // from the first " /" on, or empty
    bool silent;                     // a "/s" or "-s" switch was found
};

// Reads the raw command line (program path included, as the system gives
// it). Text that does not fit the switch buffer is cut at 1023 bytes.
void parseCommandLine(const char* raw, CommandLine* out);

}  // namespace zel
