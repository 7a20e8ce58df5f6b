#include "shell/poll.h"

#include <atomic>

#include "search/info.h"
#include "shell/loop.h"

bool input_available() {
    // Bytes that wait are taken into the reader's buffer; a command still
    // arriving does not count until its line feed is there.
    return line_reader_poll(&stdin_reader);
}

void poll_input() {
    SearchInfo* info = &search_info[0];
    if (info->stop_request.load(std::memory_order_relaxed)) return;
    while (input_available()) {
        loop_step();
        if (info->stop_request.load(std::memory_order_relaxed)) return;
    }
}
