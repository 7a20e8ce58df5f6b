#include "platform/input.h"

#include <poll.h>

bool platform_input_waiting() {
    pollfd p = {0, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    return (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
