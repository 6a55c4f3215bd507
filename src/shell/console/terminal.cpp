/*
 * Reads answers from the controlling terminal, opened once and kept, so questions reach the user
 * even when stdout and stderr are redirected. It also tells the console face whether a stream
 * takes colours, and turns Ctrl+C into a stop request.
 */
#include "shell/console/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "shell/run_state.h"

namespace zel {

namespace {

int ttyFd = -2;  // -2 not tried yet, -1 none

int tty() {
    // O_CLOEXEC keeps programs started later from inheriting the descriptor; a failed open is kept
    // as -1 and never retried.
    if (ttyFd == -2) ttyFd = open("/dev/tty", O_RDWR | O_CLOEXEC);
    return ttyFd;
}

void writeAll(int fd, const char* s) {
    size_t n = strlen(s);
    while (n) {
        ssize_t w = write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void onInterrupt(int) {
    // Only raise the flag; the engine stops at its next check.
    if (runState.runState < 1) runState.runState = 1;
}

}  // namespace

bool terminalAvailable() { return tty() >= 0; }

bool terminalReadLine(const char* prompt, char* out, int capacity, bool echo) {
    int fd = tty();
    if (fd < 0 || capacity < 1) return false;
    writeAll(fd, prompt);

    struct termios saved;
    bool restore = false;
    if (!echo && tcgetattr(fd, &saved) == 0) {
        struct termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // TCSAFLUSH also discards whatever was typed before the prompt.
        restore = tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }

    int n = 0;
    bool gotAny = false;
    for (;;) {
        char c;
        ssize_t r = read(fd, &c, 1);
        if (r <= 0) break;
        gotAny = true;
        if (c == '\n') break;
        if (c == '\r') continue;
        if (n < capacity - 1) out[n++] = c;
    }
    out[n] = 0;

    if (restore) {
        tcsetattr(fd, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the line is ended here.
        writeAll(fd, "\n");
    }
    // An empty line still counts as an answer; only end of input with nothing read gives false.
    return gotAny;
}

bool streamIsColourTerminal(int fd) {
    if (!isatty(fd)) return false;
    const char* term = getenv("TERM");
    if (term && strcmp(term, "dumb") == 0) return false;
    return getenv("NO_COLOR") == nullptr;
}

void installInterruptHandler() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    // sa_flags is zero, so without SA_RESTART a Ctrl+C during a question ends read with an error
    // and the question counts as cancelled.
    sigaction(SIGINT, &sa, nullptr);
}

}  // namespace zel
