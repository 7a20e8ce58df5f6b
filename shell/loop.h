// The UCI command loop: reading a line, dispatching it, and the flags that
// decide which commands are obeyed while a search runs.
#pragma once

#include <cstdio>

#include "shell/read_line.h"

struct LoopState {
    bool prepared;       // engine_prepare has run (never reset)
    bool searching;      // a go command is being executed
    bool wait_for_stop;  // the running search is a ponder or infinite search
    bool delay;          // the search ended while wait_for_stop was set: bestmove held back
    bool ponder_hit;     // ponderhit came during the running search: its move will be played
    bool input_ended;    // the input ended during a search: nothing more to poll
    bool debug;          // debug log on
    FILE* log_file;      // "velk.log", opened once and kept open until quit
};

// Written by the command loop and the go command, read by the search's input polling.
extern LoopState loop_state;

// The idle loop: resets the flags, the limits and the root position, then
// handles one line after another; never returns.
[[noreturn]] void loop();
// Reads one line from standard input and handles it; ends the process with
// exit code 0 at end of input or at quit, and with exit code 1 after a lasting
// read error. At end of input a held-back result is sent first; during a
// search the step returns instead, after stopping an infinite or ponder
// search, and the end comes once the search has answered.
void loop_step();
