#include "shell/poll.h"

#include <atomic>

#include "platform/input.h"
#include "search/info.h"
#include "shell/loop.h"

bool input_available() {
    // Standard input is unbuffered (set at start-up), so the stream never holds
    // read-ahead of its own: whatever waits, waits in the system.
    return platform_input_waiting();
}

void poll_input() {
    SearchInfo* info = &search_info[0];
    if (info->stop_request.load(std::memory_order_relaxed)) return;
    while (input_available()) {
        loop_step();
        if (info->stop_request.load(std::memory_order_relaxed)) return;
    }
}
