#include "platform/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

PlatformRead platform_input_read(int fd, char* buffer, int size, bool wait) {
    for (;;) {
        // A closed descriptor reports POLLNVAL here; the read below then gives
        // its error, so a waiting caller never spins on it.
        pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, wait ? -1 : 0);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return {PLATFORM_READ_ERROR, 0, errno};
        }
        if (ready == 0) return {PLATFORM_READ_NONE, 0, 0};
        ssize_t n = read(fd, buffer, (size_t)size);
        if (n > 0) return {PLATFORM_READ_DATA, (int)n, 0};
        if (n == 0) return {PLATFORM_READ_END, 0, 0};
        if (errno == EINTR) continue;
        // A descriptor in non-blocking mode: nothing after all.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (wait) continue;
            return {PLATFORM_READ_NONE, 0, 0};
        }
        return {PLATFORM_READ_ERROR, 0, errno};
    }
}

bool platform_input_is_terminal(int fd) { return isatty(fd) == 1; }
