// Engine-wide settings derived from the options, the one-time preparation of
// the big tables, and allocation that reports failure.
#pragma once

#include <cstddef>

// Every per-thread table has this many rows.
constexpr int MAX_THREADS = 16;
// Rows that one thread writes at every node start on lines of their own, so
// that no thread stalls on another's writes.
constexpr int CACHE_LINE_BYTES = 64;

// Processors the process may run on, at most MAX_THREADS.
extern int cpus;
// Search threads in use: min("Number of Threads", cpus), at least 1.
extern int thread_count;
// Each thread's share of "Bitbases Cache Size", in bytes.
extern unsigned egbb_cache_bytes;
// The text of "Bitbases Path" as handed to the bitbase loader (a private copy).
extern const char* egbb_path;
// The bitbases are loaded and may be probed.
extern bool egbb_loaded;

// thread_count from option "Number of Threads" and cpus.
void engine_set_thread_count();
// Recomputes the bitbase cache share and path, clears egbb_loaded, loads the
// bitbases when "Use Bitbases" is on, and prints whether they are loaded.
void engine_bitbases_reload();
// The first position, go or isready allocates and builds what the search
// needs; later calls return at once.
void engine_prepare();
// malloc that reports a failure on standard error and ends the program: no
// caller can go on without its memory.
void* my_malloc(size_t size);
