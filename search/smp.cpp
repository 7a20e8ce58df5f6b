#include "search/smp.h"

#include <algorithm>

#include "board/legal.h"
#include "book/book.h"
#include "board/move.h"
#include "eval/eval.h"
#include "platform/thread.h"
#include "search/info.h"
#include "search/full.h"
#include "search/params.h"
#include "search/sort.h"
#include "search/trans.h"
#include "search/root.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/loop.h"
#include "shell/option.h"
#include "shell/output.h"
#include "shell/poll.h"
#include "shell/position.h"
#include "shell/report.h"

SearchInfo search_info[MAX_THREADS];
SearchProgress search_progress[MAX_THREADS];
RootState root_state[MAX_THREADS];
SearchBestAtDepth search_best_at_depth[MAX_THREADS][SEARCH_DEPTH_MAX];
SearchBestAtDepth search_best_merged[SEARCH_DEPTH_MAX];
MoveList root_move_list;
RootLines root_lines[MAX_THREADS];
RootLines root_lines_merged[SEARCH_DEPTH_MAX];

int search_lines_wanted() { return std::max(1, std::min(search_limits.multipv_extra + 1, MULTIPV_MAX)); }

std::atomic<int32_t> depth_started[MAX_THREADS][SEARCH_DEPTH_MAX];
std::atomic<int32_t> depth_claimed[MAX_THREADS][SEARCH_DEPTH_MAX];
std::atomic<int32_t> completed_depth[MAX_THREADS];
std::atomic<int32_t> last_complete_depth;
std::atomic<int32_t> tactical_depth_reached;
std::atomic<int32_t> last_reported_depth;
std::atomic<bool> root_mate_found;
std::atomic<bool> first_depth_done;
std::atomic<int32_t> root_move_now[MAX_THREADS];
int threads_per_depth = 1;

std::atomic<int32_t> root_alpha_value[SEARCH_DEPTH_MAX];
std::atomic<uint16_t> skip_list[SEARCH_DEPTH_MAX][SKIP_LIST_SIZE];
std::atomic<int32_t> skip_count[SEARCH_DEPTH_MAX];
std::atomic<uint8_t> skip_state[SEARCH_DEPTH_MAX][SKIP_LIST_SIZE];

std::atomic<bool> report_busy[SEARCH_DEPTH_MAX];
std::atomic<bool> report_pending;
std::atomic<int32_t> report_pending_depth;

std::atomic<bool> search_thread_function_IsBusy[MAX_THREADS];
std::atomic<bool> search_exit;

static constexpr std::memory_order RELAXED = std::memory_order_relaxed;

// Reload values of the node countdown: distinct, so that the threads' checks
// do not coincide.
static constexpr int CHECK_OFFSET[MAX_THREADS] = {0,   97,  101, 103, 107, 109, 113, 127,
                                                   131, 137, 139, 143, 149, 153, 157, 161};
static constexpr int CHECK_INTERVAL_BASE = 10000;
// The fallback search goes at least this deep.
static constexpr int FALLBACK_DEPTH_MIN = 4;

// Workers that exist (created once, never ended before quit).
static bool thread_created[MAX_THREADS];
// Up to a depth limit, thread 0 searches this many depths alone (at most all
// but the last) before the workers join.
static constexpr int HELPERS_JOIN_DEPTH = 6;
// The workers have been let in to this search (between searches: all count),
// and the depths thread 0 had completed by then, each searched whole by it
// alone. Written by thread 0, read by every thread's count of complete depths.
static std::atomic<bool> helpers_joined{true};
static std::atomic<int32_t> helpers_join_completed{0};

bool report_acquire(int depth, int tries) {
    for (int i = 0; i < tries; i++) {
        // Acquire: the merged row and its PV written by the last holder are seen whole.
        if (!report_busy[depth].exchange(true, std::memory_order_acquire)) return true;
        platform_yield();
    }
    return false;
}

void report_release(int depth) { report_busy[depth].store(false, std::memory_order_release); }

// ---- Threads ----

static void search_thread_function(int t) {
    for (;;) {
        platform_gate_wait(t);
        if (search_exit.load(RELAXED)) return;
        search_smp(t);
        search_thread_function_IsBusy[(t + 1) % thread_count].store(false, RELAXED);
        // Release: thread 0 reads this thread's rows once it sees the flag.
        search_info[t].stopped.store(true, std::memory_order_release);
    }
}

void search_create_threads() {
    for (int t = 1; t < thread_count; t++) {
        if (thread_created[t]) continue;
        if (!platform_thread_create(t, search_thread_function)) {
            error_send("search_create_threads(): cannot create thread %d\n", t);
            // The search waits for every worker: go on with the ones that exist.
            thread_count = t;
            break;
        }
        thread_created[t] = true;
    }
}

void resume_threads() {
    for (int t = 1; t < thread_count; t++) {
        if (thread_created[t]) platform_gate_open(t);
    }
    log_write("exit resume_threads().\n\r");
}

// A thread that starts deep with nothing in the table can miss what
// iterative deepening finds (a short mate, for one), and the bounds it stores
// then mislead the threads that come after it. A search that ends by its
// depth alone lets thread 0 lay down the first depths alone: they take
// milliseconds, and the answer's depth is then searched on their results.
// Under a clock, a movetime or a node limit the workers start at once: there
// a depth limit is only a ceiling, and their share of the budget would be lost.
int search_helpers_join_depth() {
    if (!search_limits.depth_is_limited || search_limits.infinite.load(RELAXED) || search_limits.time_is_limited ||
        search_limits.nodes_is_limited)
        return 0;
    return std::min(search_limits.depth_limit - 1, HELPERS_JOIN_DEPTH);
}

void search_join_helpers(int completed) {
    if (helpers_joined.load(RELAXED) || completed < search_helpers_join_depth()) return;
    helpers_join_completed.store(completed, RELAXED);
    helpers_joined.store(true, RELAXED);
    resume_threads();
}

int search_threads_searching() { return helpers_joined.load(RELAXED) ? thread_count : 1; }

int search_completed_depth(int t) {
    int depth = completed_depth[t].load(RELAXED);
    return t == 0 ? depth : std::max(depth, (int)helpers_join_completed.load(RELAXED));
}

void search_threads_exit() {
    search_exit.store(true, RELAXED);
    resume_threads();
}

void search_request_stop() {
    for (int t = 0; t < thread_count; t++) search_info[t].stop_request.store(true, RELAXED);
}

// ---- Per-search state ----

static void row_clear(SearchBestAtDepth* row) {
    row->move.store(MOVE_NONE, RELAXED);
    row->value.store(VALUE_EMPTY, RELAXED);
    row->flags.store(BOUND_NONE, RELAXED);
    row->pv[0] = MOVE_NONE;
    row->pv[1] = MOVE_NONE;
}

void search_clear() {
    eval_cache_new_search();
    report_pending.store(false, RELAXED);
    report_pending_depth.store(0, RELAXED);
    for (int t = 0; t < MAX_THREADS; t++) {
        tactical[t] = false;
        search_thread_function_IsBusy[t].store(false, RELAXED);
        root_move_now[t].store(0, RELAXED);
        SearchInfo* info = &search_info[t];
        info->stop_request.store(false, RELAXED);
        info->stopped.store(false, RELAXED);
        info->stop.store(false, RELAXED);
        info->check_interval = CHECK_INTERVAL_BASE + CHECK_OFFSET[t];
        info->check_countdown = info->check_interval;
        info->clock_countdown = CLOCK_CHECK_INTERVAL;
        info->last_info_time = 0;
        for (int d = 0; d < SEARCH_DEPTH_MAX; d++) row_clear(&search_best_at_depth[t][d]);
        SearchProgress* progress = &search_progress[t];
        progress->time = 0;
        progress->cpu = 0;
        progress->seldepth.store(0, RELAXED);
        progress->nodes.store(0, RELAXED);
        RootState* root = &root_state[t];
        root->depth = root->move = root->move_pos = root->move_count = 0;
        root->value_drop = root->best_changed = root->easy = root->finish = false;
    }
    threads_per_depth = std::min(option_get_int("Threads Per Depth"), thread_count);
    if (thread_count > 1 && option_name_equal(option_get("Playing Style"), "Mixed"))
        threads_per_depth = (threads_per_depth + 1) / 2;
    threads_per_depth = std::max(1, threads_per_depth);
    root_mate_found.store(false, RELAXED);
    first_depth_done.store(false, RELAXED);
    helpers_joined.store(true, RELAXED);
    helpers_join_completed.store(0, RELAXED);
    last_complete_depth.store(0, RELAXED);
    tactical_depth_reached.store(0, RELAXED);
    last_reported_depth.store(0, RELAXED);
    for (int d = 0; d < SEARCH_DEPTH_MAX; d++) {
        skip_count[d].store(0, RELAXED);
        for (int i = 0; i < SKIP_LIST_SIZE; i++) {
            skip_list[d][i].store(0, RELAXED);
            skip_state[d][i].store(SKIP_FREE, RELAXED);
        }
        root_alpha_value[d].store(VALUE_EMPTY, RELAXED);
        row_clear(&search_best_merged[d]);
        root_lines_merged[d].count = 0;
        root_lines_merged[d].sent = false;
        report_busy[d].store(false, RELAXED);
        for (int t = 0; t < MAX_THREADS; t++) {
            depth_started[t][d].store(d == 0 ? 1 : 0, RELAXED);
            depth_claimed[t][d].store(d == 0 ? 1 : 0, RELAXED);
        }
    }
    search_depth_lines_reset();
    log_write("search_clear().\n\r");
}

int get_last_complete_depth() {
    bool minimum = skip_moves && threads_per_depth > 1;
    int depth = completed_depth[0].load(RELAXED);
    // Workers that have not joined yet have nothing to finish, and those that
    // joined late have nothing to add to the depths thread 0 had finished
    // alone: neither holds the minimum back.
    int searching = search_threads_searching();
    for (int t = 1; t < searching; t++) {
        int d = search_completed_depth(t);
        depth = minimum ? std::min(depth, d) : std::max(depth, d);
    }
    // Depth 1 is searched whole by every thread on it (nothing is skipped in a
    // first iteration): one such thread is enough for an answer, even where
    // the deeper depths wait for every thread.
    if (depth < 1 && first_depth_done.load(RELAXED)) depth = 1;
    last_complete_depth.store(depth, RELAXED);
    return depth;
}

void search_merge_best() {
    for (int d = 1; d < SEARCH_DEPTH_MAX; d++) {
        SearchBestAtDepth* merged = &search_best_merged[d];
        for (int t = 0; t < thread_count; t++) {
            const SearchBestAtDepth* row = &search_best_at_depth[t][d];
            int value = row->value.load(RELAXED);
            if (value < VALUE_EMPTY + 1 || value <= merged->value.load(RELAXED)) continue;
            merged->move.store(row->move.load(RELAXED), RELAXED);
            merged->value.store(value, RELAXED);
            merged->flags.store(row->flags.load(RELAXED), RELAXED);
            int i = 0;
            for (; i < PV_SIZE - 1 && move_is_valid(row->pv[i]); i++) merged->pv[i] = row->pv[i];
            merged->pv[i] = MOVE_NONE;
        }
    }
    get_last_complete_depth();
}

// ---- The periodic check ----

void search_send_info_time(int t) {
    search_time_update(t);
    if (t != 0) return;
    SearchInfo* info = &search_info[0];
    double time = search_progress[0].time;
    if (time < info->last_info_time + 1) return;
    info->last_info_time = time;
    unsigned long long nodes = search_nodes_total();
    uci_send("info time %.0f nodes %llu nps %.0f cpuload %.0f", time * 1000, nodes, time > 0.5 ? nodes / time : 0,
             search_progress[0].cpu * 1000);
    uci_send("info hashfull %.0f", trans_hashfull());
}

// Whether a stop due by the limits may be acted on. The answer waits for a
// whole depth (a move some thread chose after searching every root move);
// depth 1 takes milliseconds almost everywhere, so a tiny budget is overrun by
// no more than that. Where depth 1 itself is slow the wait ends at the node
// limit and once the clock's share for it is used: the answer is then the best
// root move searched so far.
static bool first_depth_wait_over(double time) {
    if (last_complete_depth.load(RELAXED) >= 1) return true;
    if (search_limits.nodes_is_limited && search_nodes_total() >= search_limits.node_limit) return true;
    return search_limits.time_is_limited && time >= search_limits.first_depth_wait;
}

void search_check(int t) {
    search_send_info_time(t);
    // Only a search of the go command polls: a tool's search must not eat its input.
    if (t == 0 && loop_state.searching) poll_input();

    RootState* root = &root_state[t];
    if (search_limits.nodes_is_limited && search_nodes_total() >= search_limits.node_limit) root->finish = true;
    if (search_limits.time_is_limited) {
        double time = search_progress[t].time;
        bool first_of_next = root->move_pos == 0 && root->depth == last_complete_depth.load(RELAXED) + 1;
        if (time >= search_limits.time_limit_2 && !root->value_drop && first_of_next &&
            (root_mate_found.load(RELAXED) || !last_best_was_mate.load(RELAXED)))
            root->finish = true;
        if (time >= search_limits.time_limit_3) root->finish = true;
    }
    SearchInfo* info = &search_info[t];
    // "stop" (and the end of the input, which stops a waiting search) is obeyed at once.
    bool due = root->finish && !search_limits.infinite.load(RELAXED);
    if (info->stop_request.load(RELAXED) || (due && first_depth_wait_over(search_progress[t].time)))
        info->stop.store(true, RELAXED);

    if (t == 0) search_send_complete_depths();
    if (t == 0 && report_pending.load(RELAXED)) {
        int depth = report_pending_depth.load(RELAXED);
        if (depth >= last_complete_depth.load(RELAXED) && depth >= last_reported_depth.load(RELAXED) &&
            depth > 0 && depth < SEARCH_DEPTH_MAX && report_acquire(depth, 1)) {
            search_send_SearchBestAtDepth(depth);
            report_release(depth);
            report_pending.store(false, RELAXED);
            last_reported_depth.store(depth, RELAXED);
        }
    }
}

void search_check_clock(int t) {
    if (search_limits.infinite.load(RELAXED) || search_info[t].stop.load(RELAXED)) return;
    double time = search_time_real(t);
    bool nodes_done = search_limits.nodes_is_limited && search_nodes_total() >= search_limits.node_limit;
    if (!nodes_done && !(search_limits.time_is_limited && time >= search_limits.time_limit_3)) return;
    // While the answer still waits for depth 1 the full check would find only
    // that; the periodic one still polls the input meanwhile.
    if (first_depth_wait_over(time)) search_check(t);
}

// ---- The driver ----

static void log_board() {
    if (loop_state.debug && loop_state.log_file != nullptr) board_print_debug(loop_state.log_file, &root_board);
}

static double time0_ms() { return search_progress[0].time * 1000; }

// A book move stands as every thread's result of depth 1. Deeper rows stay
// empty: the deeper-result rule would otherwise pick a depth whose merged row
// holds nothing and send no real move.
static bool search_play_book_move() {
    Move move = book_move(&root_board);
    // A book move outside a searchmoves list is not played.
    if (move == MOVE_NONE || !search_root_list_holds(move)) return false;
    int sign = 1 - 2 * root_board.side_to_move;
    for (int t = 0; t < MAX_THREADS; t++) {
        SearchBestAtDepth* row = &search_best_at_depth[t][1];
        row->move.store(move, RELAXED);
        row->value.store(sign * t, RELAXED);
        row->flags.store(BOUND_EXACT, RELAXED);
        row->pv[0] = (uint16_t)move;
        row->pv[1] = 0;
    }
    log_write("opening book\n\r");
    for (int t = 0; t < MAX_THREADS; t++) completed_depth[t].store(1, RELAXED);
    search_report_and_update_best(1, 0);
    return true;
}

bool search_root_list_holds(int move) {
    for (int i = 0; i < root_move_list.size; i++) {
        if (root_move_list.move[i] == move) return true;
    }
    return false;
}

// Keeps only the root moves a searchmoves list names, in generated order.
static void restrict_root_moves() {
    if (search_limits.root_move_count == 0) return;
    int kept = 0;
    for (int i = 0; i < root_move_list.size; i++) {
        int move = root_move_list.move[i];
        bool listed = false;
        for (int j = 0; j < search_limits.root_move_count; j++) listed = listed || search_limits.root_moves[j] == move;
        if (listed) root_move_list.move[kept++] = (uint16_t)move;
    }
    root_move_list.size = kept;
}

void search() {
    // Nothing is complete yet: the answer waits for a whole depth.
    last_complete_depth.store(0, RELAXED);
    tactical_depth_reached.store(0, RELAXED);
    for (int t = 0; t < MAX_THREADS; t++) completed_depth[t].store(0, RELAXED);
    // The root list comes first even for a book move: the best-move line reads
    // it to tell a position without moves.
    movegen_legal(&root_move_list, &root_board);
    restrict_root_moves();
    if (option_get_bool("OwnBook") && !search_limits.infinite.load(RELAXED) &&
        book_ply_allowed(game_record_ply(&game_record)) && search_play_book_move())
        return;
    trans_inc_date();
    sort_reset();

    helpers_joined.store(false, RELAXED);
    search_join_helpers(0);
    search_smp(0);
    search_info[0].stopped.store(true, RELAXED);
    // Thread 0 ended before the workers were due: they never started.
    if (!helpers_joined.load(RELAXED)) {
        for (int t = 1; t < thread_count; t++) search_info[t].stopped.store(true, RELAXED);
    }
    log_write("search(), search_smp(0) exited, ThreadId = %d, time = %0.f\n\r", 0, time0_ms());
    if (!search_info[0].stop.load(RELAXED))
        log_write("search(), search_smp(0) exited, SearchInfo[0]->stop is false.  , time = %0.f\n\r", time0_ms());

    for (int t = 1; t < thread_count; t++) {
        while (!search_info[t].stopped.load(std::memory_order_acquire)) platform_yield();
    }
    log_write("search(), all_stopped, time = %0.f\n\r", time0_ms());
    int depth = get_last_complete_depth();
    log_write("search(), after get_last_complete_depth(), last_complete_depth = %d, time = %0.f\n\r", depth,
              time0_ms());
    if (thread_count == 1 || root_move_list.size == 0) return;
    if (depth < 1) {
        // Stopped inside depth 1: the answer is the best root move any thread
        // has searched (a report hand-over that was given up is made good
        // here). A fallback search would hold up a stop the limits asked for.
        search_merge_best();
        return;
    }
    if (best_and_ponder_legality(depth) != 0) return;
    log_write("search(), 0 == best_and_ponder_legality(last_complete_depth), time = %0.f, last_complete_depth = %d\n\r",
              time0_ms(), depth);
    log_board();
    search_merge_best();
    depth = get_last_complete_depth();
    if (best_and_ponder_legality(depth) != 0) return;
    // After "stop" the answer is due now, and lines that come meanwhile wait
    // for the command loop; the best-move line still names only a legal move.
    if (search_info[0].stop_request.load(RELAXED)) return;

    // Fallback: a short search on this thread alone.
    int fallback_depth = std::max(depth, FALLBACK_DEPTH_MIN);
    search_clear();
    search_info[0].stop.store(false, RELAXED);
    search_limits.depth_is_limited = true;
    search_limits.depth_limit = fallback_depth;
    int threads = thread_count;
    thread_count = 1;
    helpers_joined.store(true, RELAXED);
    // The short search must end by its depth even under go infinite; the
    // result is still held back as the go command asked.
    bool infinite = search_limits.infinite.exchange(false);
    completed_depth[0].store(0, RELAXED);
    search_smp(0);
    search_info[0].stopped.store(true, RELAXED);
    depth = get_last_complete_depth();
    thread_count = threads;
    if (infinite && loop_state.wait_for_stop) search_limits.infinite = true;
    for (int d = depth; d >= 2; d--) {
        if (best_and_ponder_legality(d) != 0) {
            last_complete_depth.store(d, RELAXED);
            return;
        }
    }
    log_write("search(), still 0 == best_and_ponder_legality(last_complete_depth), time = %0.f, "
              "last_complete_depth = %d\n\r",
              time0_ms(), depth);
    log_board();
}
