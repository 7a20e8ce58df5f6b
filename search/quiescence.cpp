// The quiescence search: stand pat, then captures (and checks near the
// horizon) with delta pruning, and every evasion when in check.
#include <algorithm>

#include "board/legal.h"
#include "search/full.h"
#include "search/params.h"
#include "search/sort.h"
#include "eval/eval.h"
#include "eval/recog.h"

static constexpr int PLY_LIMIT = 254;

// A move delta pruning never drops: a pawn reaching the 7th or 8th rank, the
// capture of a queen, or of a pawn one step from promoting.
static bool delta_keeps(const Board* board, int move, int me) {
    int piece = board->squares[move_from(move)];
    int to = move_to(move);
    if (piece_is_pawn(piece)) {
        int rank = me == WHITE ? square_rank(to) : 7 - square_rank(to);
        if (rank >= 6) return true;
    }
    int victim = board->squares[to];
    if (type_of_piece[victim] == TYPE_QUEEN && victim != EMPTY) return true;
    if (piece_is_pawn(victim)) {
        int rank = me == WHITE ? square_rank(to) : 7 - square_rank(to);
        if (rank == 1) return true;
    }
    return false;
}

int search_quiescence(Board* board, int alpha, int beta, int depth, int ply, int thread) {
    search_count_node(thread, ply);
    if (search_draw_by_rule(board)) return 0;
    if (board->man_count < 5 && recog_draw_quiescence(board, thread)) return 0;

    if (alpha < ply - (VALUE_MATE - 2)) {
        if (board_is_mate(board)) return ply - VALUE_MATE;
        alpha = ply - (VALUE_MATE - 2);
        if (alpha >= beta) return alpha;
    }
    if (VALUE_MATE - 1 - ply < beta) {
        beta = VALUE_MATE - 1 - ply;
        if (alpha >= beta) return beta;
    }

    CheckInfo checkers;
    board_find_checkers(board, &checkers);
    bool in_check = checkers.count > 0;
    if (in_check) depth++;
    if (ply > PLY_LIMIT) return evaluate_cached(board, alpha, beta, 1, thread);

    int me = board->side_to_move;
    int best = VALUE_EMPTY;
    bool delta = false;
    int delta_base = 0;
    bool null_window = beta == alpha + 1;
    if (!in_check) {
        // With only king and pawns a stalemate is near enough to look for.
        if (board->piece_count[me] == 1 && !board_has_legal_move(board)) return 0;
        int stand_pat = evaluate_cached(board, alpha, beta, 1, thread);
        if (stand_pat > alpha && stand_pat >= beta) return stand_pat;
        alpha = std::max(alpha, stand_pat);
        best = stand_pat;
        if (delta_pruning) {
            delta = null_window;
            delta_base = stand_pat + delta_margin;
        }
    }

    MoveSorter sorter;
    sort_init_quiescence(&sorter, board, &checkers, depth >= qsearch_check_depth[thread].depth, ply, thread);
    int move;
    while ((move = sort_next_quiescence(&sorter)) != MOVE_NONE) {
        if (delta) {
            int optimistic = delta_base + value_of_piece[board->squares[move_to(move)]];
            if (move_is_en_passant(move)) optimistic += 100;
            if (move_is_promotion(move)) optimistic += value_of_piece[move_promote_piece(move)] - 100;
            // The check test is the dearest, so it comes last.
            if (optimistic <= alpha && !delta_keeps(board, move, me) && !move_checks(move, board)) {
                best = std::max(best, optimistic);
                continue;
            }
        }
        Undo undo;
        board_make_move(board, move, &undo);
        int v = -search_quiescence(board, -beta, -alpha, depth - 1, ply + 1, thread);
        board_unmake_move(board, move, &undo);
        if (v > best) {
            best = v;
            if (v > alpha) {
                alpha = v;
                if (v >= beta) return v;
            }
        }
        if (search_stopped(thread)) return v;
    }
    return best == VALUE_EMPTY ? ply - VALUE_MATE : best;
}
