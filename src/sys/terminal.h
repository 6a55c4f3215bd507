// Reading a secret line (a password) from the user's terminal without echo.
#pragma once
#include <cstddef>

namespace zel {

// Shows prompt on the terminal, reads one line with echo off and stores it,
// without its line end, NUL-terminated in out (at most outSize - 1 bytes).
// Only when standard input is that terminal, so that piped input is never
// passed over for a question on the terminal. False when it is not, on end
// of input, or when the line does not fit; out is cleared then.
bool readSecretLine(const char* prompt, char* out, size_t outSize);

}  // namespace zel
