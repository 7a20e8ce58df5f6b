// A child process with pipes on its standard streams, for black-box tests of
// the programs and for talking to the referee engine.
#pragma once

#include <string>
#include <vector>

struct ChildProcess {
    int pid = -1;
    int in_fd = -1;   // our end of the child's standard input
    int out_fd = -1;  // our end of the child's standard output
    int err_fd = -1;  // our end of the child's standard error (-1 when merged away)
    std::string out_buffer;
};

// Starts argv[0] with the given arguments; the working directory is `cwd` when not empty.
bool child_start(ChildProcess* child, const std::vector<std::string>& argv, const std::string& cwd = "");
// The same with standard input read from the file at `input_path` (a directory
// too), or closed when the path is empty; there is then no in_fd.
bool child_start_reading(ChildProcess* child, const std::vector<std::string>& argv, const std::string& input_path,
                         const std::string& cwd = "");
// Writes the text as it is (add "\n" yourself).
bool child_write(ChildProcess* child, const std::string& text);
// Reads one line of standard output (without "\n"); false on end of file or timeout.
bool child_read_line(ChildProcess* child, std::string* line, int timeout_ms);
// Reads standard output until a line starting with `prefix` arrives; collects every line read.
bool child_read_until(ChildProcess* child, const std::string& prefix, std::vector<std::string>* lines,
                      int timeout_ms);
// Closes the child's standard input.
void child_close_input(ChildProcess* child);
// Reads what is left on standard output and standard error until both close.
void child_drain(ChildProcess* child, std::string* out, std::string* err, int timeout_ms);
// Waits for the child to end; returns its exit code, or -1 when it was killed by a signal
// or did not end within the timeout (it is then killed).
int child_wait(ChildProcess* child, int timeout_ms);
// Runs a program with the given input, returning its exit code and both outputs.
int run_with_input(const std::vector<std::string>& argv, const std::string& input, std::string* out,
                   std::string* err, int timeout_ms, const std::string& cwd = "");
// The text's lines, without their "\n".
std::vector<std::string> lines_of(const std::string& text);
