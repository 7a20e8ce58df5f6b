// The bench's searches through the engine's own root search and threads.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "eval/material.h"
#include "eval/pawn.h"
#include "platform/platform.h"
#include "search/info.h"
#include "search/smp.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/position.h"
#include "shell/report.h"
#include "tools/tools.h"

bool play_bench_threads(int threads) {
    if (threads < 1 || threads > MAX_THREADS) {
        fprintf(stderr, "orvtool: threads must be 1..%d\n", MAX_THREADS);
        return false;
    }
    // The bench may ask for more threads than processors: it measures them.
    cpus = MAX_THREADS;
    thread_count = threads;
    pawn_alloc(threads);
    material_alloc(threads);
    search_create_threads();
    return thread_count == threads;
}

// Runs the search set up in search_limits on the board, its info lines out of sight.
static PlayBenchResult play_search(const Board* board) {
    root_board = *board;
    // The search's info lines would bury the bench's own.
    fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    double start = platform_real_ms();
    search();
    double ms = platform_real_ms() - start;
    fflush(stdout);
    if (saved >= 0) {
        dup2(saved, 1);
        close(saved);
    }
    if (null >= 0) close(null);

    PlayBenchResult result;
    result.nodes = search_nodes_total();
    result.ms = ms;
    int complete = std::max(0, std::min((int)last_complete_depth.load(), SEARCH_DEPTH_MAX - 1));
    result.best_move = root_move_list.size == 0 ? 0 : search_best_merged[complete].move.load();
    result.value = search_best_merged[complete].value.load();
    result.depth = complete;
    return result;
}

PlayBenchResult play_bench_search(const Board* board, int depth) {
    search_limits_reset();
    search_clear();
    search_limits.depth_is_limited = true;
    search_limits.depth_limit = depth;
    return play_search(board);
}

PlayBenchResult play_bench_search_nodes(const Board* board, uint64_t nodes) {
    search_limits_reset();
    search_clear();
    search_limits.nodes_is_limited = true;
    search_limits.node_limit = nodes;
    return play_search(board);
}

PlayBenchResult play_bench_search_go(const Board* board, const char* go_line) {
    search_limits_reset();
    search_clear();
    GoArgs args;
    go_read_args(go_line, &args);
    go_set_limits(&args, board->side_to_move, &search_limits);
    // The clock runs from here, as from a go command's arrival.
    search_time_mark_go();
    return play_search(board);
}
