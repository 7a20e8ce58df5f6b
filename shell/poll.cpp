#include "shell/poll.h"

#include <atomic>

#include "platform/input.h"
#include "search/info.h"
#include "shell/loop.h"
#include "shell/output.h"

static bool initialized = false;

bool input_available() {
    if (!initialized) {
        initialized = true;
        log_write("info string init=%d is_pipe=%d\n\r", initialized, !platform_input_is_terminal(PLATFORM_STDIN));
    }
    // Bytes that wait are taken into the reader's buffer; a command still
    // arriving does not count until its line feed is there.
    return line_reader_poll(&stdin_reader);
}

void poll_input() {
    SearchInfo* info = &search_info[0];
    // After the end of the input the reader would report the end at every check.
    if (info->stop_request.load(std::memory_order_relaxed) || loop_state.input_ended) return;
    while (input_available()) {
        loop_step();
        if (info->stop_request.load(std::memory_order_relaxed) || loop_state.input_ended) return;
    }
}
