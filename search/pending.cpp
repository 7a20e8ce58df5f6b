/*
 * A plain fixed-depth alpha-beta search that runs into a captures-only quiescence search, with the
 * style options and a root sort beside it. search_full walks the legal moves and hands over to
 * quiesce once depth falls below 1; both score for the side to move and negate the child's result.
 * Each counts its own nodes, which also drives the periodic check that can raise the thread's stop
 * flag. The table and sorter hooks do nothing here, so no result is carried from one search to the
 * next through them.
 */
#include "search/pending.h"

#include "board/attack.h"
#include "board/legal.h"
#include "eval/eval.h"
#include "shell/option.h"

bool tactical[MAX_THREADS];
bool mixed_style;
bool root_alpha;
bool skip_moves;

static int quiesce(Board* board, int alpha, int beta, int ply, int t) {
    search_count_node(t, ply);
    // Bounds the recursion, since lines of checks and evasions need not run out of captures.
    if (ply >= SEARCH_PLY_MAX - 2) return evaluate(board, alpha, beta, 1, t);
    bool in_check = board_in_check(board);
    int best = VALUE_EMPTY;
    MoveList list;
    // In check there is no stand-pat score and every legal move is tried. Having none is mate,
    // scored by distance: ply 3 gives -29997, so the side mated prefers a later mate.
    if (in_check) {
        movegen_legal(&list, board);
        if (list.size == 0) return ply - VALUE_MATE;
    } else {
        best = evaluate(board, alpha, beta, 1, t);
        if (best >= beta) return best;
        if (best > alpha) alpha = best;
        list.size = 0;
        movegen_captures(&list, board);
    }
    for (int i = 0; i < list.size; i++) {
        int move = list.move[i];
        // Only the capture list needs this test; the evasions come from the legal generator.
        if (!in_check && !move_is_legal(move, board)) continue;
        Undo undo;
        board_make_move(board, move, &undo);
        int v = -quiesce(board, -beta, -alpha, ply + 1, t);
        board_unmake_move(board, move, &undo);
        // Tested after the move is taken back, so the board is whole again while an abort unwinds.
        // The value returned then is not a finished score.
        if (search_stopped(t)) return v;
        if (v > best) {
            best = v;
            if (v > alpha) alpha = v;
            if (v >= beta) return v;
        }
    }
    return best;
}

// pv needs room for SEARCH_PLY_MAX moves, since the copy below can write its terminator at index
// 255. It is emptied first, so a child that ends in quiescence or a draw leaves a valid empty
// line.
int search_full(Board* board, int alpha, int beta, int depth, int ply, int node_type, Move* pv, int t) {
    pv[0] = MOVE_NONE;
    if (depth < 1) return quiesce(board, alpha, beta, ply, t);
    search_count_node(t, ply);
    if (board->fifty_count >= 100) return 0;
    // One earlier occurrence is enough for a draw. Steps of two keep the same side to move, and
    // four plies is the soonest a position can recur.
    for (int i = 4; i <= board->fifty_count && i <= board->history_count; i += 2)
        if (board->key_history[board->history_count - i] == board->hash_key) return 0;
    MoveList list;
    movegen_legal(&list, board);
    if (list.size == 0) return board_in_check(board) ? ply - VALUE_MATE : 0;
    int best = VALUE_EMPTY;
    Move child[SEARCH_PLY_MAX];
    for (int i = 0; i < list.size; i++) {
        int move = list.move[i];
        Undo undo;
        board_make_move(board, move, &undo);
        int v = -search_full(board, -beta, -alpha, depth - 1, ply + 1, node_type, child, t);
        board_unmake_move(board, move, &undo);
        if (search_stopped(t)) return v;
        if (v > best) {
            best = v;
            pv[0] = (Move)move;
            int n = 0;
            while (n < SEARCH_PLY_MAX - 2 && child[n] != MOVE_NONE) {
                pv[n + 1] = child[n];
                n++;
            }
            pv[n + 1] = MOVE_NONE;
            if (v > alpha) alpha = v;
            if (v >= beta) break;
        }
    }
    return best;
}

void search_set_parameters(RootState* root, Board* board, int t) {
    (void)root;
    (void)board;
    const char* style = option_get("Playing Style");
    mixed_style = false;
    if (option_name_equal(style, "Tactical")) tactical[t] = true;
    else if (option_name_equal(style, "Positional")) tactical[t] = false;
    else {
        // Thread 0 always lands on the tactical side, as 0 is below any positive thread count.
        tactical[t] = 2 * t < thread_count;
        mixed_style = thread_count > 1;
    }
    root_alpha = option_get_bool("Root Alpha");
    skip_moves = option_get_bool("Skip Moves");
}

// A checking move or a forced reply costs no depth: from depth 5 it is searched at 5, any other
// move at 4. gives_check is written in both cases.
int search_new_depth_pv(int depth, int ply, int move, Board* board, bool single_reply, bool* gives_check,
                        int sort_value, int t) {
    (void)ply;
    (void)sort_value;
    (void)t;
    *gives_check = move_gives_check(move, board);
    return *gives_check || single_reply ? depth : depth - 1;
}

void search_root_check_flags(Board* board, int t) {
    (void)board;
    (void)t;
}

void sort_reset() {}

// Insertion sort, highest value first. Only strictly smaller values are shifted, so equal ones
// keep their order; the root search relies on this, as it gives all moves that fail to beat alpha
// the same value.
void sort_root_list(MoveList* list) {
    for (int i = 1; i < list->size; i++) {
        uint16_t m = list->move[i];
        int16_t v = list->value[i];
        int j = i - 1;
        while (j >= 0 && list->value[j] < v) {
            list->move[j + 1] = list->move[j];
            list->value[j + 1] = list->value[j];
            j--;
        }
        list->move[j + 1] = m;
        list->value[j + 1] = v;
    }
}

void trans_inc_date() {}
double trans_hashfull() { return 0; }
