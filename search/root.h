// Iterative deepening of one thread over the root moves, and the root search
// of one iteration.
#pragma once

#include "board/board.h"
#include "search/info.h"

// Thread t's iterative deepening; ends by the depth, time and stop rules, then
// passes the stop on to the next thread.
int search_smp(int t);
// Searches every root move of one iteration at `depth`; returns the best value.
int search_root(RootState* root, Board* board, int depth, bool first_iteration, int t);
