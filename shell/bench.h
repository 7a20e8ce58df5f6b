// The bench: a fixed set of positions searched to a fixed depth through the
// engine's own root search and threads. Its node count on one thread is the
// fingerprint of the search and the evaluation. `orvalen bench`, `orvane
// bench` and `orvtool bench` all run it.
#pragma once

#include <cstdint>

#include "board/board.h"

struct BenchResult {
    uint64_t nodes;
    double ms;      // until the search ended
    int best_move;  // 0 when the root has no legal move
    int value;
    int depth;      // the last complete depth
};

// Positions in the bench.
int bench_position_count();
// Sets the board to bench position `index` (0-based) with its moves played;
// false (with a message) when unusable.
bool bench_board(int index, Board* board);
// The one-thread tables a search outside the command loop needs.
void bench_engine_init();
// Sets up that many search threads (1..16) for the bench; false when refused.
bool bench_threads(int threads);
// Searches the board to `depth` with the root search on the bench's threads.
BenchResult bench_search_depth(const Board* board, int depth);
// Searches the board as "go nodes N" does, on the bench's threads.
BenchResult bench_search_nodes(const Board* board, uint64_t nodes);
// Searches the board with the limits of a go line (not infinite, not ponder),
// on the bench's threads; no input is read.
BenchResult bench_search_go(const Board* board, const char* go_line);
// bench [THREADS [DEPTH [HASH]]], argv[0] being the word bench: a line per
// position, the totals, and last "N nodes M nps". 0 when run, 2 for arguments
// out of range.
int bench_command(int argc, const char* const* argv);
