// The UCI command loop: reading a line, dispatching it, and the flags that
// decide which commands are obeyed while a search runs.
#pragma once

#include <cstdio>

// One input line, terminator included; a longer line is read in pieces, each
// piece handled as a line of its own.
constexpr int INPUT_LINE_SIZE = 65536;

struct LoopState {
    bool prepared;       // engine_prepare has run (never reset)
    bool searching;      // a go command is being executed
    bool wait_for_stop;  // the running search is a ponder or infinite search
    bool delay;          // the search ended while wait_for_stop was set: bestmove held back
    bool debug;          // debug log on
    FILE* log_file;      // "velk.log", opened once and kept open until quit
};

// Written by the command loop and the go command, read by the search's input polling.
extern LoopState loop_state;

// The idle loop: resets the flags, the limits and the root position, then
// handles one line after another; never returns.
[[noreturn]] void loop();
// Reads one line from standard input and handles it; ends the process with
// exit code 0 at end of input or at quit.
void loop_step();
// Reads one line of at most INPUT_LINE_SIZE - 1 characters and replaces the
// first line feed by the end of the string; false at end of file. A read error
// is reported and gives an empty line.
bool my_file_read_line(FILE* stream, char (&line)[INPUT_LINE_SIZE]);
