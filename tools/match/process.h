// A child process with pipes on its standard input and output, read line by
// line against deadlines, for talking to UCI engines.
#pragma once

#include <string>
#include <vector>

struct EngineProcess {
    int pid = -1;
    int in_fd = -1;   // our end of the child's standard input
    int out_fd = -1;  // our end of the child's standard output
    std::string buffer;
    bool eof = false;     // the child closed its output (exited or crashed)
    bool reaped = false;  // waitpid has collected the child; exit_status is valid
    int exit_status = -1;
};

enum { READ_LINE, READ_TIMEOUT, READ_EOF };

// Monotonic milliseconds; all deadlines are in this clock.
double process_clock_ms();
// Starts argv[0] (searched in PATH, no shell) with the given arguments; its
// standard error goes to ours. A program that cannot be run fails here, with
// the reason in *error. Pipes are close-on-exec so later children inherit none.
// With `dir` the child runs in that folder (a relative argv[0] with a slash is
// then found from there).
bool process_start(EngineProcess* p, const std::vector<std::string>& argv, std::string* error,
                   const std::string& dir = "");
// Writes the text; false when the child no longer reads.
bool process_write(EngineProcess* p, const std::string& text);
// Reads one line (without "\n" or a trailing "\r") by the deadline. Lines are
// cut at 64 KiB so a runaway child cannot exhaust memory.
int process_read_line(EngineProcess* p, std::string* line, double deadline_ms);
// Is the child still alive? Collects its exit status when it is not.
bool process_running(EngineProcess* p);
// Closes the child's input, waits up to grace_ms for it to end, then kills it.
// Returns the waitpid status (or -1).
int process_stop(EngineProcess* p, int grace_ms);
// "exit code 3", "killed by signal 11 (Segmentation fault)" for a waitpid status.
std::string process_status_text(int status);
// Splits a command line at blanks, honouring double and single quotes.
std::vector<std::string> process_split_command(const std::string& command);
