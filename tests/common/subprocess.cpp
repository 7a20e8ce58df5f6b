/*
 * Runs child processes over pipes: one private function forks and execs, two public wrappers
 * choose where standard input comes from, and the rest feed, read and reap the child through the
 * descriptors in ChildProcess. Text read past a newline waits in out_buffer for the next line
 * read, or for the final drain. A descriptor of -1 means there is nothing to close. The usual
 * order is start, write and read lines, close the input, drain, then wait.
 */
#include "tests/common/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

// Monotonic, so a change of the wall clock cannot stretch or cut a deadline; 2 s and 500000000 ns
// give 2500.
static double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Standard input is a pipe when `input` is null, else the file at *input (closed
// when that is empty).
static bool start(ChildProcess* child, const std::vector<std::string>& argv, const std::string& cwd,
                  const std::string* input) {
    // With a file as input, `in` stays at -1, so in_fd becomes -1 and child_close_input does
    // nothing.
    int in[2] = {-1, -1}, out[2], err[2];
    if ((input == nullptr && pipe(in) != 0) || pipe(out) != 0 || pipe(err) != 0) return false;
    // A write to a child that has ended then fails in child_write instead of killing this process.
    // The setting is process-wide and passes through exec.
    signal(SIGPIPE, SIG_IGN);
    int pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (input == nullptr) {
            dup2(in[0], 0);
            close(in[0]);
            close(in[1]);
        } else {
            // With 0 free, open normally returns 0 itself; the dup2 below covers the other case.
            close(0);
            if (!input->empty()) {
                int fd = open(input->c_str(), O_RDONLY);
                if (fd < 0) _exit(126);
                if (fd != 0) {
                    dup2(fd, 0);
                    close(fd);
                }
            }
        }
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]); close(out[1]); close(err[0]); close(err[1]);
        // Comes after the open, so a relative input path is taken from the parent's directory, but
        // a relative program path from `cwd`.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when exec fails; _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    if (input == nullptr) close(in[0]);
    // The parent must drop its write ends, or its reads would never see end of file.
    close(out[1]);
    close(err[1]);
    child->pid = pid;
    child->in_fd = in[1];
    child->out_fd = out[0];
    child->err_fd = err[0];
    child->out_buffer.clear();
    return true;
}

bool child_start(ChildProcess* child, const std::vector<std::string>& argv, const std::string& cwd) {
    return start(child, argv, cwd, nullptr);
}

bool child_start_reading(ChildProcess* child, const std::vector<std::string>& argv, const std::string& input_path,
                         const std::string& cwd) {
    return start(child, argv, cwd, &input_path);
}

bool child_write(ChildProcess* child, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // A pipe may take only part of the text, so the loop goes on from `done`.
        ssize_t n = write(child->in_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

bool child_read_line(ChildProcess* child, std::string* line, int timeout_ms) {
    double deadline = now_ms() + timeout_ms;
    for (;;) {
        // The buffer is searched before the clock is checked, so a line already held is returned
        // even with a timeout of 0.
        size_t nl = child->out_buffer.find('\n');
        if (nl != std::string::npos) {
            *line = child->out_buffer.substr(0, nl);
            child->out_buffer.erase(0, nl + 1);
            return true;
        }
        int left = (int)(deadline - now_ms());
        if (left <= 0 || child->out_fd < 0) return false;
        pollfd p = {child->out_fd, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[4096];
        ssize_t n = read(child->out_fd, buf, sizeof buf);
        if (n <= 0) return false;
        child->out_buffer.append(buf, (size_t)n);
    }
}

bool child_read_until(ChildProcess* child, const std::string& prefix, std::vector<std::string>* lines,
                      int timeout_ms) {
    double deadline = now_ms() + timeout_ms;
    std::string line;
    for (;;) {
        // One deadline covers all the lines: after 300 ms of 1000, the next read gets 700.
        int left = (int)(deadline - now_ms());
        if (left <= 0 || !child_read_line(child, &line, left)) return false;
        if (lines) lines->push_back(line);
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
}

void child_close_input(ChildProcess* child) {
    if (child->in_fd >= 0) close(child->in_fd);
    child->in_fd = -1;
}

void child_drain(ChildProcess* child, std::string* out, std::string* err, int timeout_ms) {
    double deadline = now_ms() + timeout_ms;
    if (out) *out += child->out_buffer;
    child->out_buffer.clear();
    // Both streams are polled together, so the child cannot block on a full error pipe while only
    // its output is read.
    while (child->out_fd >= 0 || child->err_fd >= 0) {
        int left = (int)(deadline - now_ms());
        if (left <= 0) break;
        pollfd p[2];
        int n = 0;
        if (child->out_fd >= 0) p[n++] = {child->out_fd, POLLIN, 0};
        if (child->err_fd >= 0) p[n++] = {child->err_fd, POLLIN, 0};
        int r = poll(p, n, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        for (int i = 0; i < n; i++) {
            // A hang-up also leads to a read, since data may still be in the pipe; the stream
            // closes only when read returns nothing.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t got = read(p[i].fd, buf, sizeof buf);
            bool is_out = p[i].fd == child->out_fd;
            if (got <= 0) {
                close(p[i].fd);
                (is_out ? child->out_fd : child->err_fd) = -1;
            } else {
                std::string* target = is_out ? out : err;
                // Without a target the bytes are still read and dropped, which keeps the child
                // from blocking.
                if (target) target->append(buf, (size_t)got);
            }
        }
    }
}

int child_wait(ChildProcess* child, int timeout_ms) {
    // A child that reads until end of file can only finish once its input is closed.
    child_close_input(child);
    double deadline = now_ms() + timeout_ms;
    int status = 0;
    for (;;) {
        int r = waitpid(child->pid, &status, WNOHANG);
        if (r == child->pid) break;
        if (r < 0) return -1;
        if (now_ms() > deadline) {
            kill(child->pid, SIGKILL);
            // Blocks until the killed child is reaped, so no zombie is left.
            waitpid(child->pid, &status, 0);
            child->pid = -1;
            return -1;
        }
        usleep(2000);
    }
    child->pid = -1;
    if (child->out_fd >= 0) close(child->out_fd);
    if (child->err_fd >= 0) close(child->err_fd);
    child->out_fd = child->err_fd = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_with_input(const std::vector<std::string>& argv, const std::string& input, std::string* out,
                   std::string* err, int timeout_ms, const std::string& cwd) {
    ChildProcess child;
    if (!child_start(&child, argv, cwd)) return -1;
    // Feed the input from a second process so that a large input cannot deadlock
    // against a child that fills its output pipe.
    int writer = fork();
    if (writer == 0) {
        child_write(&child, input);
        _exit(0);
    }
    // The writer process holds its own copy of in_fd; with this one closed, the child sees end of
    // file as soon as the writer exits.
    child_close_input(&child);
    child_drain(&child, out, err, timeout_ms);
    int code = child_wait(&child, timeout_ms);
    int st;
    waitpid(writer, &st, 0);
    return code;
}

// A final newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}
