// The controlling terminal, with echo turned off while a secret is typed.
#include "sys/terminal.h"

#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace zel {

bool readSecretLine(const char* prompt, char* out, size_t outSize) {
    if (outSize == 0) return false;
    out[0] = 0;
    if (!isatty(STDIN_FILENO)) return false;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    termios saved;
    bool restore = tcgetattr(fd, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    if (write(fd, prompt, std::strlen(prompt)) < 0) {
        // The prompt is a courtesy; the line is read all the same.
    }
    size_t n = 0;
    bool ended = false, fits = true;
    char c;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        if (n + 1 < outSize) out[n++] = c;
        else fits = false;
    }
    out[n] = 0;
    c = 0;
    if (restore) tcsetattr(fd, TCSAFLUSH, &saved);
    close(fd);
    if (!ended || !fits) {
        std::memset(out, 0, outSize);
        return false;
    }
    return true;
}

}  // namespace zel
