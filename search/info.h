// The records the search threads share: per-thread stop flags, counters,
// clocks, board copies and root lists, the per-depth result rows and the
// tables that spread the iteration depths over the threads.
//
// Everything one thread writes and another reads while a search runs is a
// std::atomic used with relaxed order; a thread's private fields are plain.
// Killers live with the move sorter, check flags with the full-width search,
// the per-thread style parameters with the search parameters.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "shell/engine.h"

// Iteration depths 0..63; depth 0 is never searched.
constexpr int SEARCH_DEPTH_MAX = 64;
// Moves of one principal variation, the terminating 0 included.
constexpr int PV_SIZE = 256;
// Root moves one Skip Moves list can hold.
constexpr int SKIP_LIST_SIZE = 256;
// Plies a search may go below the root.
constexpr int SEARCH_PLY_MAX = 256;

// Scores: mate is VALUE_MATE minus the plies to it; anything beyond
// VALUE_MATE_BOUND counts plies to mate; VALUE_EMPTY marks "no result".
constexpr int VALUE_MATE = 30000;
constexpr int VALUE_MATE_BOUND = 29744;
constexpr int VALUE_EMPTY = -32767;

// Bound flags of a result row (and of table entries).
enum { BOUND_NONE = 0, BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = 3 };

// Per-thread control of one search.
// Each per-thread record starts its own cache line: the counters written at every
// node must not share a line with another thread's.
struct alignas(64) SearchInfo {
    std::atomic<bool> stop_request;  // "stop" arrived; from then on input polling obeys only quit
    std::atomic<bool> stopped;       // the thread's search_smp has returned
    std::atomic<bool> stop;          // abort now: the searches return after the current move
    int32_t check_countdown;         // nodes left until the next periodic check
    int32_t check_interval;          // reload value of the countdown
    int32_t clock_countdown;         // nodes left until the clock is next held against the hard time limit
    double last_info_time;           // thread 0: seconds of the last "info time" line
};

// Per-thread working board, clock and counters.
struct alignas(64) SearchProgress {
    Board board;
    double start_real;    // seconds when the clock was started
    double start_cpu;
    double elapsed_real;  // seconds accumulated before the last start
    double elapsed_cpu;
    bool running;
    std::atomic<int32_t> seldepth;  // largest ply reached (read by thread 0 for reports)
    int32_t depth;                  // current iteration
    int32_t bitbase_ply_limit;      // plies below which the bitbases are probed
    std::atomic<uint64_t> nodes;    // written by its thread only, summed by thread 0
    double time;                    // elapsed real seconds
    double cpu;                     // cpu time / real time, at most 1
};

// Per-thread root moves and the flags of the running iteration.
struct alignas(64) RootState {
    MoveList list;
    int32_t depth;       // the root move being searched, for currmove lines and the periodic check
    int32_t move;
    int32_t move_pos;
    int32_t move_count;
    bool value_drop;     // this iteration's best fell by 35 or more, or repeats a position twice
    bool best_changed;   // best move or PV changed, or a later move failed high
    bool easy;           // one move stands out by 150 or more
    bool finish;         // end the iteration loop (and, unless infinite, stop)
};

// One result of one depth. Fields are atomic because the merged rows are read
// by every thread while the reporters write them; the PV is written only under
// the depth's report hand-over.
struct SearchBestAtDepth {
    std::atomic<int32_t> move;
    std::atomic<int32_t> value;  // VALUE_EMPTY: no result
    std::atomic<int32_t> flags;  // BOUND_*
    uint16_t pv[PV_SIZE];        // ends with 0; pv[0] is normally the move
};

extern SearchInfo search_info[MAX_THREADS];
extern SearchProgress search_progress[MAX_THREADS];
extern RootState root_state[MAX_THREADS];
// Written by each thread's root search.
extern SearchBestAtDepth search_best_at_depth[MAX_THREADS][SEARCH_DEPTH_MAX];
// The best over all threads, per depth.
extern SearchBestAtDepth search_best_merged[SEARCH_DEPTH_MAX];

// Lines of "MultiPV" above 1: the N best root moves of one depth, each with
// an exact score, ranked best first.
constexpr int MULTIPV_MAX = 40;  // the option's maximum
struct RootLine {
    int32_t move;
    int32_t value;
    int32_t flags;        // BOUND_*
    uint16_t pv[PV_SIZE]; // ends with 0; pv[0] is the move
};
struct RootLines {
    int32_t count;
    bool sent;        // the lines have gone out: they stand, and later merges are dropped
    RootLine line[MULTIPV_MAX];
};
// Each thread's lines of the depth it is on; its own only.
extern RootLines root_lines[MAX_THREADS];
// The merged lines of each finished depth, written and read only under the
// depth's report hand-over.
extern RootLines root_lines_merged[SEARCH_DEPTH_MAX];
// Lines wanted: "MultiPV", at most MULTIPV_MAX.
int search_lines_wanted();

// The legal root moves, written only between searches.
extern MoveList root_move_list;

// Depth distribution: threads that took depth d, by the tactical and by the
// positional threads' rule.
extern std::atomic<int32_t> depth_started[MAX_THREADS][SEARCH_DEPTH_MAX];
extern std::atomic<int32_t> depth_claimed[MAX_THREADS][SEARCH_DEPTH_MAX];
extern std::atomic<int32_t> completed_depth[MAX_THREADS];
extern std::atomic<int32_t> last_complete_depth;
extern std::atomic<int32_t> tactical_depth_reached;
extern std::atomic<int32_t> last_reported_depth;
extern std::atomic<bool> root_mate_found;
// Some thread has searched every root move at depth 1.
extern std::atomic<bool> first_depth_done;
// The root move each thread is on, as depth * ROOT_MOVE_DEPTH_UNIT + move (0:
// none), so that a thread done with the limit depth can search beside it.
constexpr int32_t ROOT_MOVE_DEPTH_UNIT = 1 << 16;
extern std::atomic<int32_t> root_move_now[MAX_THREADS];
// "Threads Per Depth" cut to the thread count (halved for the Mixed style).
extern int threads_per_depth;

// Shared root alpha per depth ("Root Alpha").
extern std::atomic<int32_t> root_alpha_value[SEARCH_DEPTH_MAX];
// Root moves already taken at a depth ("Skip Moves"), and by which style:
// SKIP_FREE, SKIP_TACTICAL, SKIP_POSITIONAL, SKIP_BOTH.
enum { SKIP_FREE = 0, SKIP_TACTICAL = 1, SKIP_POSITIONAL = 2, SKIP_BOTH = 3 };
extern std::atomic<uint16_t> skip_list[SEARCH_DEPTH_MAX][SKIP_LIST_SIZE];
extern std::atomic<int32_t> skip_count[SEARCH_DEPTH_MAX];
extern std::atomic<uint8_t> skip_state[SEARCH_DEPTH_MAX][SKIP_LIST_SIZE];

// Report hand-over per depth: the thread holding it alone merges and reports
// that depth's results.
extern std::atomic<bool> report_busy[SEARCH_DEPTH_MAX];
// A worker found a new best at a reportable depth; thread 0 sends it.
extern std::atomic<bool> report_pending;
extern std::atomic<int32_t> report_pending_depth;

// The stop ring: set by a thread leaving search_smp, cleared by the next one.
extern std::atomic<bool> search_thread_function_IsBusy[MAX_THREADS];
// Set at quit: workers leave their loop when next let through their gate.
extern std::atomic<bool> search_exit;

// The periodic check of thread t: clock, info line, input polling (thread 0),
// time limits, pending reports. Called every check_interval nodes.
void search_check(int t);
// Nodes between two looks at the clock alone.
constexpr int32_t CLOCK_CHECK_INTERVAL = 128;
// The look at the clock: once the third (hard) time limit is reached, the
// periodic check runs at once, whatever its countdown says.
void search_check_clock(int t);

// Node bookkeeping of the full-width and quiescence searches: counts the node,
// raises the selective depth and runs the periodic check when it is due.
inline void search_count_node(int t, int ply) {
    SearchProgress* progress = &search_progress[t];
    // Only this thread writes its counters: a load and a store, no locked add.
    progress->nodes.store(progress->nodes.load(std::memory_order_relaxed) + 1,
                          std::memory_order_relaxed);
    if (ply > progress->seldepth.load(std::memory_order_relaxed))
        progress->seldepth.store(ply, std::memory_order_relaxed);
    SearchInfo* info = &search_info[t];
    if (--info->check_countdown <= 0) {
        info->check_countdown += info->check_interval;
        search_check(t);
    }
    // Nodes can be slow enough that a whole check interval takes tens of
    // milliseconds: the clock is read far more often, which costs little.
    if (--info->clock_countdown <= 0) {
        info->clock_countdown = CLOCK_CHECK_INTERVAL;
        search_check_clock(t);
    }
}

// The abort flag the searches test after every move.
inline bool search_stopped(int t) { return search_info[t].stop.load(std::memory_order_relaxed); }

// Takes the depth's report hand-over, trying at most `tries` times.
bool report_acquire(int depth, int tries);
void report_release(int depth);
