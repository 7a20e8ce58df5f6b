// The endgame bitbases: loading the outside library "egbbdll.dll" from the
// configured folder and probing it for a Board.
#pragma once

#include "board/board.h"
#include "egbb/egbb_abi.h"
#include "platform/library.h"

// One slot per search thread.
constexpr int EGBB_THREAD_SLOTS = 16;
// The most men (kings included) a probe can pass to the library.
constexpr int EGBB_MAX_MEN = 5;

extern LibraryHandle egbb_library;
// Per search thread, the library's two entry points (nullptr when not loaded).
extern EgbbLoadFunction egbb_load[EGBB_THREAD_SLOTS];
extern EgbbProbeFunction egbb_probe[EGBB_THREAD_SLOTS];

// Loads path + "egbbdll.dll" (the path must end with its separator), binds
// both entry points for threads 0 .. threads - 1 and calls the load entry of
// each with (path, cache_bytes, 1). Returns 1 on success, 0 when the library
// cannot be loaded or lacks an entry point (nothing is held then).
int egbb_load_library(const char* path, unsigned cache_bytes, int threads);

// Probes the position through the thread's entry point. True with *score set
// (side-to-move view, mate scores as 30000 - plies, in table form) when the
// bitbases cover it; false when not covered, not loaded, or the position has
// more than EGBB_MAX_MEN men (then the library is not called).
bool egbb_probe_board(const Board* board, int thread, int* score);
