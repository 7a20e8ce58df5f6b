// The search parameters taken from the options at the start of each thread's search.
// The global ones are rewritten by every thread with the same values while
// others search, hence atomic; the per-thread rows belong to their thread.
#pragma once

#include <atomic>

#include "board/board.h"
#include "board/movegen.h"
#include "search/info.h"
#include "shell/engine.h"

extern bool tactical[MAX_THREADS];           // the thread searches in the tactical style
extern std::atomic<bool> mixed_style;                     // "Mixed" with more than one thread
extern int positional_history_value[MAX_THREADS];  // reduction threshold of the sort value S
extern std::atomic<int> history_drop_depth;
extern std::atomic<int> tactical_depth;                   // 0: no depth-limited tactical rule applies
extern std::atomic<int> hangers_depth;
extern bool wsd[MAX_THREADS];
extern std::atomic<int> futility_depth;
extern std::atomic<int> futility_margin[6];               // by depth 1..5
extern std::atomic<int> razor_depth;
extern std::atomic<bool> delta_pruning;
extern std::atomic<int> delta_margin;
extern std::atomic<int> quiescence_check_plies;
// Quiescence depth from which checks are still generated; reset at every
// full-width node, so each thread's row has a cache line of its own.
struct alignas(64) QuiescenceCheckDepth {
    int depth;
};
extern QuiescenceCheckDepth qsearch_check_depth[MAX_THREADS];
extern std::atomic<bool> root_alpha;
extern std::atomic<bool> skip_moves;
extern std::atomic<int> mate_threat_depth;
// "Use Bitbases" is on and the bitbase library is loaded.
extern std::atomic<bool> use_bitbases;

// Reads the search options for thread t on its root board, then gives the
// root list its starting order: by origin, destination and promotion, then by
// the root scorer with the table's move for the root first.
void search_set_parameters(MoveList* root_list, Board* board, int t);
