// The search parameters taken from the options at the start of each thread's search.
#pragma once

#include "board/board.h"
#include "board/movegen.h"
#include "search/info.h"
#include "shell/engine.h"

extern bool tactical[MAX_THREADS];           // the thread searches in the tactical style
extern bool mixed_style;                     // "Mixed" with more than one thread
extern int positional_history_value[MAX_THREADS];  // reduction threshold of the sort value S
extern int history_drop_depth;
extern int tactical_depth;                   // 0: no depth-limited tactical rule applies
extern int hangers_depth;
extern bool wsd[MAX_THREADS];
extern int futility_depth;
extern int futility_margin[6];               // by depth 1..5
extern int razor_depth;
extern bool delta_pruning;
extern int delta_margin;
extern int quiescence_check_plies;
// Quiescence depth from which checks are still generated; reset at every full-width node.
extern int qsearch_check_depth[MAX_THREADS];
extern bool root_alpha;
extern bool skip_moves;
extern int mate_threat_depth;
// "Use Bitbases" is on and the bitbase library is loaded.
extern bool use_bitbases;

// Reads the search options for thread t on its root board, then gives the
// root list its starting order: by origin, destination and promotion, then by
// the root scorer with the table's move for the root first.
void search_set_parameters(MoveList* root_list, Board* board, int t);
