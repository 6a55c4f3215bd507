#include "shell/command_line.h"

#include <cstring>

namespace zel {

void parseCommandLine(const char* raw, CommandLine* out) {
    out->passThroughSwitches[0] = 0;
    out->silent = false;

    // Step over a quoted program path; without its closing quote there is
    // nothing more to read.
    const char* p = raw;
    if (*p == '"') {
        p = std::strchr(p + 1, '"');
        if (p == nullptr) return;
    }

    const char* switches = std::strstr(p, " /");
    if (switches == nullptr) return;

    size_t n = std::strlen(switches);
    if (n > sizeof(out->passThroughSwitches) - 1) n = sizeof(out->passThroughSwitches) - 1;
    std::memcpy(out->passThroughSwitches, switches, n);
    out->passThroughSwitches[n] = 0;

    // The silent switch: "-s" at the start or after a space, or "/s"
    // anywhere, outside double quotes, followed by the end or a space.
    const char* s = out->passThroughSwitches;
    int quotes = 0;
    for (size_t i = 0; s[i]; ++i) {
        if (s[i] == '"') {
            ++quotes;
            continue;
        }
        if (quotes & 1) continue;
        bool opener = s[i] == '/' || (s[i] == '-' && (i == 0 || s[i - 1] == ' '));
        if (opener && (s[i + 1] == 's' || s[i + 1] == 'S') && (s[i + 2] == 0 || s[i + 2] == ' ')) {
            out->silent = true;
            break;
        }
    }

    // Nothing but spaces counts as no switches.
    const char* rest = s;
    while (*rest == ' ') ++rest;
    if (*rest == 0) out->passThroughSwitches[0] = 0;
}

}  // namespace zel
