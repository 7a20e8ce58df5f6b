// Output routines of the shell: UCI lines on standard output, diagnostics on
// standard error.
#pragma once

// Formats like printf into a 4096-byte buffer (longer text is cut) and writes
// it to standard output followed by "\n".
void uci_send(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats like printf straight to standard error.
void error_send(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats like printf into the debug log "velk.log" when debug is on and the
// log is open; otherwise writes nothing. Trace lines end with "\n\r".
void log_write(const char* format, ...) __attribute__((format(printf, 1, 2)));
