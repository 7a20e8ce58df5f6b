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

// After "stop" the search winds down, and what an interface sends meanwhile (a
// position and a go, at once) is for the command loop after it: those lines
// stay in the reader, in order. Only quit ends the process at once; the lines
// before it go the usual way first.
static void poll_for_quit() {
    line_reader_take_waiting(&stdin_reader);
    int quit_place = line_reader_find_line(&stdin_reader, "quit");
    for (int i = 0; i < quit_place; i++) loop_step();
}

void poll_input() {
    SearchInfo* info = &search_info[0];
    // After the end of the input the reader would report the end at every check.
    if (loop_state.input_ended) return;
    if (info->stop_request.load(std::memory_order_relaxed)) {
        poll_for_quit();
        return;
    }
    while (input_available()) {
        loop_step();
        if (info->stop_request.load(std::memory_order_relaxed) || loop_state.input_ended) return;
    }
}
