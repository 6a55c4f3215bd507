// The console, with echo turned off while a secret is typed.
#include "sys/terminal.h"

#include <cstring>
#include <windows.h>

namespace zel {

bool readSecretLine(const char* prompt, char* out, size_t outSize) {
    // With outSize zero there is no room even for the terminating zero, so it fails before out[0]
    // is touched.
    if (outSize == 0) return false;
    out[0] = 0;
    DWORD stdinMode = 0;
    // GetConsoleMode fails when standard input is not a console, so redirected input is refused
    // before any prompt is shown.
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &stdinMode)) return false;
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE outHandle = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD written = 0;
    if (outHandle != INVALID_HANDLE_VALUE)
        WriteFile(outHandle, prompt, static_cast<DWORD>(std::strlen(prompt)), &written, nullptr);
    DWORD mode = 0;
    bool restore = GetConsoleMode(in, &mode) != 0;
    // Only echo is cleared, and line input is forced on, so ReadFile hands back the typed line
    // only after Enter.
    if (restore) SetConsoleMode(in, (mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    size_t n = 0;
    bool ended = false, fits = true;
    char c;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1) {
        // Console lines end in CR LF: the CR is dropped so that the LF alone ends the line.
        if (c == '\r') continue;
        if (c == '\n') {
            ended = true;
            break;
        }
        // One byte is always kept for the terminator; extra characters are still read up to the
        // newline but mark the line as too long, e.g. outSize 4 keeps 3 characters.
        if (n + 1 < outSize) out[n++] = c;
        else fits = false;
    }
    out[n] = 0;
    c = 0;
    if (restore) SetConsoleMode(in, mode);
    if (outHandle != INVALID_HANDLE_VALUE) {
        // Echo was off, so the cursor did not move when Enter was pressed; this ends the prompt's
        // line.
        WriteFile(outHandle, "\r\n", 2, &written, nullptr);
        CloseHandle(outHandle);
    }
    CloseHandle(in);
    // A line cut short by end of input or a read error, or one that did not fit, wipes the whole
    // buffer so no partial secret stays behind.
    if (!ended || !fits) {
        std::memset(out, 0, outSize);
        return false;
    }
    return true;
}

}  // namespace zel
