// The search threads: creation, the parking gates, the driver that runs one
// search over all threads, and the rule that combines their finished depths.
#pragma once

// Creates the missing worker threads 1 .. thread_count - 1, parked.
void search_create_threads();
// Lets every worker through its gate once.
void resume_threads();
// The depths thread 0 searches alone before the workers join, under the
// current limits: only a search that ends by its depth (or mate) alone has any.
int search_helpers_join_depth();
// Thread 0 has completed depth `completed` (0 at the start): lets the workers
// into the search once it is their turn, at most once a search.
void search_join_helpers(int completed);
// Threads taking part in the running search: all of them once the workers
// have joined, else thread 0 alone.
int search_threads_searching();
// Thread t's last completed depth as it counts towards the complete depth: a
// worker that joined late counts the depths thread 0 had finished alone.
int search_completed_depth(int t);
// Resets every per-search item; the go command calls it before search().
void search_clear();
// Runs one search on all threads; returns when the best move is settled.
void search();
// Whether the move is one of the root moves of the search (after searchmoves).
bool search_root_list_holds(int move);
// last_complete_depth from the threads' completed depths (also returned).
int get_last_complete_depth();
// Merges every thread's rows into the merged rows, keeping the best per depth.
void search_merge_best();
// Timer update and, for thread 0 once a second, the "info time" line.
void search_send_info_time(int t);
// "stop" during a search: every thread is asked to end.
void search_request_stop();
// At quit: the workers leave their loop.
void search_threads_exit();
