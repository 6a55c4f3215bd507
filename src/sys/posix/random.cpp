#include "sys/random.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace zel {

namespace {

bool fromDevice(unsigned char* out, size_t size) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (size) {
        ssize_t got = read(fd, out, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            close(fd);
            return false;
        }
        out += got;
        size -= size_t(got);
    }
    close(fd);
    return true;
}

}  // namespace

bool systemRandomBytes(void* out, size_t size) {
    unsigned char* p = static_cast<unsigned char*>(out);
    // getentropy (the getrandom system call) gives at most 256 bytes a call;
    // kernels without it leave /dev/urandom.
    while (size) {
        size_t part = size < 256 ? size : 256;
        if (getentropy(p, part) != 0) return fromDevice(p, size);
        p += part;
        size -= part;
    }
    return true;
}

}  // namespace zel
