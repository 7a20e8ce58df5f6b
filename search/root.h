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
// The next iteration depth for thread t from `depth` on: the first that fewer
// threads of its style than allowed have taken; the take is counted. 64: none.
// A search limited by depth (and not infinite) gets nothing beyond its limit:
// with every depth up to it taken, the limit depth itself.
int search_choose_depth(int depth, int t, int root_moves);
// After a completed iteration at `depth`: sets root->finish when the first time
// limit has passed, when 0.6 of it has passed on a calm iteration, or early on
// an easy move.
void search_time_rules(RootState* root, int depth, int t);
// After a completed iteration at `depth`: whether one root move stands out
// (easy) and whether the value fell from the previous depth (value drop), from
// the sorted root list and the merged rows.
void search_easy_and_drop(RootState* root, int depth);
// Thread 0: sends the line "info depth ... nps" of every depth that has become
// complete since the last one sent, whichever thread completed it.
void search_send_complete_depths();
// A new search: no depth line sent yet.
void search_depth_lines_reset();
