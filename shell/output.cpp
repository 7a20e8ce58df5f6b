/*
 * Formats printf-style text for three sinks: uci_send ends the line itself, while error_send and
 * log_write leave line ends to the caller's format.
 */
#include "shell/output.h"

#include <cstdarg>
#include <cstdio>

#include "shell/loop.h"

void uci_send(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    fputs(buffer, stdout);
    // Written apart from the buffer, so a text cut to 4095 characters still ends its line.
    fputc('\n', stdout);
}

void error_send(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
}

void log_write(const char* format, ...) {
    if (!loop_state.debug || loop_state.log_file == nullptr) return;
    va_list args;
    va_start(args, format);
    vfprintf(loop_state.log_file, format, args);
    va_end(args);
    // Written at once, so that the log tells what happened before a crash.
    fflush(loop_state.log_file);
}
