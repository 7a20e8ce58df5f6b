/*
 * Runs an engine as a child process and talks to it over two pipes. process_start forks, execs and
 * leaves our pipe ends in an EngineProcess; after that, writes go straight to the child, while its
 * output gathers in a buffer from which lines are taken against a deadline. The end of the output
 * (eof) and the end of the child (reaped) are tracked apart, since either may be noticed first.
 * Each started process needs process_stop, which closes the pipes and collects the child.
 */
#include "tools/match/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

double process_clock_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// A line longer than this is cut: no engine reply needs more, and a runaway
// child must not grow our memory without bound.
static const size_t LINE_MAX_CHARS = 1 << 16;

bool process_start(EngineProcess* p, const std::vector<std::string>& argv, std::string* error,
                   const std::string& dir) {
    *p = EngineProcess();
    if (argv.empty()) {
        *error = "empty command";
        return false;
    }
    // In each pair [0] is the read end and [1] the write end.
    int to_child[2], from_child[2], exec_status[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) {
        *error = strerror(errno);
        return false;
    }
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        *error = strerror(errno);
        close(to_child[0]);
        close(to_child[1]);
        return false;
    }
    // Carries errno of a failed exec; closed without data when exec succeeds.
    if (pipe2(exec_status, O_CLOEXEC) != 0) {
        *error = strerror(errno);
        close(to_child[0]);
        close(to_child[1]);
        close(from_child[0]);
        close(from_child[1]);
        return false;
    }
    // Built before the fork, because allocating memory in the forked child of a threaded program
    // can deadlock.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child reports which call failed (0 exec, 1 chdir) and its errno.
    int pid = fork();
    if (pid == 0) {
        // dup2 leaves close-on-exec off on the copies, so 0 and 1 survive the exec while the pipe
        // ends themselves close.
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        // An ignored signal stays ignored across exec, and main ignores this one; the engine
        // should start with the default.
        signal(SIGPIPE, SIG_DFL);
        int failure[2] = {1, 0};
        if (dir.empty() || chdir(dir.c_str()) == 0) {
            execvp(args[0], args.data());
            failure[0] = 0;
        }
        failure[1] = errno;
        ssize_t ignored = write(exec_status[1], failure, sizeof failure);
        (void)ignored;
        _exit(127);
    }
    // Our copies of the child's ends must go: while we held a write end, neither the read of
    // exec_status below nor later reads of the output could ever see the end.
    close(to_child[0]);
    close(from_child[1]);
    close(exec_status[1]);
    if (pid < 0) {
        *error = strerror(errno);
        close(to_child[1]);
        close(from_child[0]);
        close(exec_status[0]);
        return false;
    }
    int failure[2] = {0, 0};
    ssize_t n;
    // Blocks until the exec succeeds, which closes the pipe and gives 0 bytes, or fails, which
    // gives both ints.
    do {
        n = read(exec_status[0], failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    close(exec_status[0]);
    if (n == (ssize_t)sizeof failure) {
        *error = failure[0] == 1 ? "cannot enter " + dir + ": " + strerror(failure[1])
                                 : std::string("cannot run ") + argv[0] + ": " + strerror(failure[1]);
        close(to_child[1]);
        close(from_child[0]);
        // The failed child has exited or is about to; waiting for it leaves no zombie.
        waitpid(pid, nullptr, 0);
        return false;
    }
    p->pid = pid;
    p->in_fd = to_child[1];
    p->out_fd = from_child[0];
    return true;
}

bool process_write(EngineProcess* p, const std::string& text) {
    if (p->in_fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, hence the loop. A dead child shows up here as an
        // error only because SIGPIPE is ignored.
        ssize_t n = write(p->in_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

// Moves one complete line from the buffer into *line, if there is one.
static bool take_line(EngineProcess* p, std::string* line) {
    size_t end = p->buffer.find('\n');
    if (end == std::string::npos) {
        // Without a newline there is a line only when the buffer has reached the limit or the
        // output has ended with text left over.
        if (p->buffer.size() < LINE_MAX_CHARS && !(p->eof && !p->buffer.empty())) return false;
        end = p->buffer.size();  // overlong line, or a last line without newline
    }
    *line = p->buffer.substr(0, end);
    p->buffer.erase(0, end < p->buffer.size() ? end + 1 : end);
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

// Reads what is available into the buffer; marks the end of output.
static void fill_buffer(EngineProcess* p) {
    char chunk[4096];
    ssize_t n = read(p->out_fd, chunk, sizeof chunk);
    if (n > 0) {
        p->buffer.append(chunk, (size_t)n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // An interrupted read or one with nothing to give leaves eof alone, and the caller polls
        // again.
        p->eof = true;
    }
}

int process_read_line(EngineProcess* p, std::string* line, double deadline_ms) {
    for (;;) {
        // Buffered lines come first, even after the output ended or the deadline passed, so a
        // crashing engine's last words are still delivered.
        if (take_line(p, line)) return READ_LINE;
        if (p->eof || p->out_fd < 0) return READ_EOF;
        double left = deadline_ms - process_clock_ms();
        if (left <= 0) return READ_TIMEOUT;
        pollfd pfd = {p->out_fd, POLLIN, 0};
        // Rounds up: 0.4 ms left becomes 1. A timeout of 0 would make the loop spin until the
        // deadline.
        int timeout = (int)left + 1;
        int r = poll(&pfd, 1, timeout);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            p->eof = true;
            continue;
        }
        if (r > 0) fill_buffer(p);
    }
}

bool process_running(EngineProcess* p) {
    // A collected child must not be waited for again, since the system may reuse its pid.
    if (p->pid <= 0 || p->reaped) return false;
    int status = 0;
    if (waitpid(p->pid, &status, WNOHANG) == 0) return true;
    p->reaped = true;
    p->exit_status = status;
    return false;
}

int process_stop(EngineProcess* p, int grace_ms) {
    // Closing the input gives an engine that reads it an end of file, its cue to exit. A second
    // call finds the fields at -1 and just returns the stored status.
    if (p->in_fd >= 0) close(p->in_fd);
    p->in_fd = -1;
    if (p->pid > 0 && !p->reaped) {
        double deadline = process_clock_ms() + grace_ms;
        while (process_running(p) && process_clock_ms() < deadline) usleep(2000);
        // process_running has set reaped if the child ended in time. SIGKILL cannot be caught or
        // ignored, so the wait may block.
        if (!p->reaped) {
            kill(p->pid, SIGKILL);
            int status = -1;
            waitpid(p->pid, &status, 0);
            p->reaped = true;
            p->exit_status = status;
        }
    }
    if (p->out_fd >= 0) close(p->out_fd);
    p->out_fd = -1;
    p->pid = -1;
    return p->exit_status;
}

std::string process_status_text(int status) {
    if (status == -1) return "unknown status";
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        return "killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    return "status " + std::to_string(status);
}

// Quotes may sit inside a word: a "b c"d gives the words a and b cd. A backslash has no special
// meaning, and an unclosed quote runs to the end of the text.
std::vector<std::string> process_split_command(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (char c : command) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            // Set already at the quote, so that an empty pair of quotes still yields an empty
            // word.
            in_word = true;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}
