// Reading standard input (or any descriptor) at the level of the system, with
// and without waiting.
#pragma once

// The descriptor of standard input.
constexpr int PLATFORM_STDIN = 0;

// What one read gave.
enum PlatformReadStatus {
    PLATFORM_READ_DATA,   // `bytes` bytes were read
    PLATFORM_READ_NONE,   // nothing waits (only when not waiting)
    PLATFORM_READ_END,    // end of input
    PLATFORM_READ_ERROR,  // a read error that retrying would not mend; `error` is its number
};

struct PlatformRead {
    int status;
    int bytes;
    int error;
};

// Reads at most `size` (> 0) bytes from the descriptor. With `wait` it blocks
// until something arrives; without, it never blocks and gives
// PLATFORM_READ_NONE when nothing waits. Interrupted and would-block reads are
// retried or reported as nothing waiting, never as errors.
PlatformRead platform_input_read(int fd, char* buffer, int size, bool wait);
// Whether the descriptor is a terminal rather than a pipe or a file.
bool platform_input_is_terminal(int fd);
