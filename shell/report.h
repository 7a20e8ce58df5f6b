// Search reports and the best move: the threads' clocks, the info lines, the
// choice of the depth to trust and the bestmove line.
#pragma once

#include <atomic>
#include <cstdio>

#include "board/board.h"

// The last bestmove carried a mate score; cleared by a non-mate bestmove and by
// isready, setoption, stop, uci and ucinewgame. The search threads read it.
extern std::atomic<bool> last_best_was_mate;

// Starts thread t's clock from zero, or thread 0's from the moment marked by
// search_time_mark_go (the mark is then used up).
void search_time_start(int t);
// Marks the arrival of a go command: the interface's clock runs from there, so
// the search's thread 0 counts its time from there too, not from its own start.
// A go that was already waiting when the command loop came back from the last
// answer may have waited since that answer, and counts from it.
void search_time_mark_go();
// The command loop is about to wait for input: the next go arrives later than
// the last answer.
void search_time_forget_answer();
// Brings thread t's time (real seconds) and cpu (load, 0..1) up to date.
void search_time_update(int t);
// Thread t's real seconds so far, from the wall clock alone (cheap; the
// thread's record is left as it is).
double search_time_real(int t);
// Moves to mate for a mate score (negative when mated), 0 for any other value.
int report_mate_moves(int value);
// Thread t's row at `depth` improved: merge it and, on thread 0, write its
// line (workers leave a pending report for thread 0). The caller holds the
// depth's report hand-over.
void search_report_and_update_best(int depth, int t);
// Writes the merged result of one depth (without multipv).
void search_send_SearchBestAtDepth(int depth);
// "MultiPV" above 1, from depth 7 on: the merged lines of a finished depth,
// "info multipv k ..." numbered by rank, once: from then on they stand.
void search_send_lines(int depth);
// Thread 0's "info currmove" line, when the search has run long enough.
void search_send_currmove(int t);
// 0: the merged move of the depth is unusable at the root; 1: usable, no
// usable ponder move; 2: both usable.
int best_and_ponder_legality(int depth);
// The final info lines and "bestmove ..." of a search; only "bestmove 0000"
// after a refused position, which was not searched.
void send_best_move();
// Sum of the node counters of every search thread.
unsigned long long search_nodes_total();
// Writes the board as eight "info   " lines, rank 8 first.
void board_print_debug(FILE* file, const Board* board);
