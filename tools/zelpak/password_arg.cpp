// Passwords on zelpak's command line: -pPASSWORD, or a bare -p that asks on
// the terminal without echo. The copy on the command line is wiped once
// taken, so it does not stay in memory or in the process's visible arguments.
#include <cstdio>
#include <cstring>

#include "sys/secure_wipe.h"
#include "sys/terminal.h"
#include "zelpak.h"

namespace zelpak {

bool takePassword(char* text, char* out, size_t outSize, bool confirm) {
    std::memset(out, 0, outSize);
    const size_t length = std::strlen(text);
    if (length != 0) {
        const bool fits = length < outSize;
        if (fits) std::memcpy(out, text, length + 1);
        zel::secureWipe(text, length);
        if (!fits) std::fprintf(stderr, "zelpak: the password is longer than %zu bytes\n", outSize - 1);
        return fits;
    }
    if (!zel::readSecretLine("Enter password: ", out, outSize) || out[0] == 0) {
        std::fprintf(stderr, "zelpak: no password read from the terminal\n");
        zel::secureWipe(out, outSize);
        return false;
    }
    if (!confirm) return true;
    char again[128];
    bool same = zel::readSecretLine("Reenter password: ", again, sizeof again) && std::strcmp(again, out) == 0;
    zel::secureWipe(again, sizeof again);
    if (!same) {
        std::fprintf(stderr, "zelpak: the passwords do not match\n");
        zel::secureWipe(out, outSize);
    }
    return same;
}

int takePasswordsAndArchive(const char* command, int argc, char** argv, char* password, size_t passwordSize) {
    int i = 0;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == 'p'; i++) {
        if (!takePassword(argv[i] + 2, password, passwordSize, false)) return -1;
    }
    if (argc - i != 1) {
        std::fprintf(stderr, "zelpak: %s needs exactly one archive name\nRun 'zelpak --help' for the usage.\n",
                     command);
        return -1;
    }
    return i;
}

}  // namespace zelpak
