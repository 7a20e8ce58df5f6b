// Fixed-depth iterative deepening on thread 0 over a plain root loop.
#include "search/fixed.h"

#include <algorithm>
#include <cstring>

#include "board/legal.h"
#include "eval/eval.h"
#include "search/full.h"
#include "search/params.h"
#include "search/sort.h"
#include "search/trans.h"

// Must run before thread 0 searches: it lowers stop flags left by an earlier search and gives the
// thread its own board, on which search_fixed_depth then makes and unmakes moves.
void search_fixed_prepare(const Board* board) {
    SearchInfo* info = &search_info[0];
    info->stop.store(false, std::memory_order_relaxed);
    info->stop_request.store(false, std::memory_order_relaxed);
    info->check_interval = 10000;
    info->check_countdown = 10000;
    info->clock_countdown = CLOCK_CHECK_INTERVAL;
    SearchProgress* progress = &search_progress[0];
    progress->board = *board;
    progress->nodes.store(0, std::memory_order_relaxed);
    progress->seldepth.store(0, std::memory_order_relaxed);
    trans_inc_date();
    sort_reset();
    eval_cache_new_search();
}

FixedDepthResult search_fixed_depth(const Board* root, int depth,
                                    void (*report)(int depth, const FixedDepthResult* result)) {
    FixedDepthResult result;
    result.value = VALUE_EMPTY;
    result.best_move = MOVE_NONE;
    result.pv[0] = MOVE_NONE;
    result.nodes = 0;
    search_fixed_prepare(root);
    Board* board = &search_progress[0].board;
    MoveList list;
    movegen_legal(&list, board);
    search_set_parameters(&list, board, 0);
    if (list.size == 0) {
        // Mate or stalemate at the root: best_move stays MOVE_NONE and `report` is not called.
        result.value = board_in_check(board) ? -VALUE_MATE : 0;
        return result;
    }
    Move child_pv[PV_SIZE];
    for (int d = 1; d <= depth && d < SEARCH_DEPTH_MAX; d++) {
        search_progress[0].depth = d;
        // The larger of about two thirds of the depth and depth - 4: depth 6 gives max(4, 2) = 4,
        // depth 15 gives max(10, 11) = 11.
        search_progress[0].bitbase_ply_limit = std::max((2 * d + 1) / 3, d - 4);
        int alpha = -VALUE_MATE, best = VALUE_EMPTY;
        Move best_pv[PV_SIZE];
        best_pv[0] = MOVE_NONE;
        for (int i = 0; i < list.size; i++) {
            int move = list.move[i];
            Undo undo;
            board_make_move(board, move, &undo);
            int v;
            if (i == 0) {
                v = -search_full(board, -VALUE_MATE, VALUE_MATE, d - 1, 1, NODE_PV, child_pv, 0);
            } else {
                // Later moves only have to show, in a window of width one, that they do not beat
                // alpha; one that does is searched again for its value.
                v = -search_full(board, -alpha - 1, -alpha, d - 1, 1, NODE_NON_PV, child_pv, 0);
                if (v > alpha) v = -search_full(board, -VALUE_MATE, -alpha, d - 1, 1, NODE_PV, child_pv, 0);
            }
            board_unmake_move(board, move, &undo);
            // Only moves that raised alpha have a real score here; the others gave a mere bound
            // and get the lowest value before sort_root_list.
            list.value[i] = (int16_t)(v > alpha ? v : -VALUE_MATE);
            if (v > best) {
                best = v;
                alpha = v;
                best_pv[0] = (Move)move;
                int n = 0;
                // Stopping at n + 2 leaves room for the terminator in the last slot.
                while (n + 2 < PV_SIZE && child_pv[n] != MOVE_NONE) {
                    best_pv[n + 1] = child_pv[n];
                    n++;
                }
                best_pv[n + 1] = MOVE_NONE;
            }
        }
        sort_root_list(&list);
        result.value = best;
        result.best_move = best_pv[0];
        memcpy(result.pv, best_pv, sizeof best_pv);
        // The counter is not reset between depths, so this is the total so far.
        result.nodes = search_progress[0].nodes.load(std::memory_order_relaxed);
        if (report != nullptr) report(d, &result);
    }
    return result;
}
