// Legality one move at a time, pseudo-legality of moves from elsewhere, the
// legal move list and the mate test.
#include "board/legal.h"

bool move_is_generated(int move, const Board* board) {
    MoveList list;
    movegen_all(&list, board);
    for (int i = 0; i < list.size; i++) {
        if (list.move[i] == move) return true;
    }
    return false;
}

bool move_is_pseudo_legal(int move, const Board* board) {
    if (move & MOVE_FLAGS) return move_is_generated(move, board);
    // Promotion-piece bits on an unflagged move: no generator writes them, and
    // the move would not compare equal to the generated one.
    if (move & 0x3000) return false;
    const int me = board->side_to_move;
    const int from = move_from(move);
    const int to = move_to(move);
    const uint8_t* sq = board->squares;
    const int code = sq[from];
    if (!(code & colour_bit(me)) || (sq[to] & colour_bit(me))) return false;
    if (piece_is_pawn(code)) {
        if (on_back_rank[to]) return false;
        int s = pawn_step(me);
        int d = to - from;
        if (sq[to] == EMPTY) {
            if (d == s) return true;
            int second_row = me == WHITE ? 5 : 10;
            return d == 2 * s && (from >> 4) == second_row && sq[from + s] == EMPTY;
        }
        return d == s - 1 || d == s + 1;
    }
    return piece_attacks(board, code, from, to);
}

void movegen_legal(MoveList* list, Board* board) {
    CheckInfo checks;
    board_find_checkers(board, &checks);
    if (checks.count > 0) {
        movegen_evasions(list, board, &checks, true, false);
        return;
    }
    movegen_all(list, board);
    int n = 0;
    for (int i = 0; i < list->size; i++) {
        if (move_is_legal(list->move[i], board)) {
            list->move[n] = list->move[i];
            list->value[n] = list->value[i];
            n++;
        }
    }
    list->size = n;
}

bool board_has_legal_move(const Board* board) {
    CheckInfo checks;
    board_find_checkers(board, &checks);
    MoveList list;
    if (checks.count > 0) return movegen_evasions(&list, board, &checks, true, true);
    movegen_all(&list, board);
    // The other men first: their test is a walk to the king, the king's own
    // moves need a full attack test.
    const int k = king_square(board, board->side_to_move);
    for (int i = 0; i < list.size; i++) {
        if (move_from(list.move[i]) != k && move_is_legal(list.move[i], board)) return true;
    }
    for (int i = 0; i < list.size; i++) {
        if (move_from(list.move[i]) == k && move_is_legal(list.move[i], board)) return true;
    }
    return false;
}

bool move_gives_check(int move, Board* board) {
    Undo undo;
    board_make_move(board, move, &undo);
    bool check = board_in_check(board);
    board_unmake_move(board, move, &undo);
    return check;
}

void movelist_add_if_check(MoveList* list, int move, Board* board) {
    if (move_gives_check(move, board)) list->move[list->size++] = (uint16_t)move;
}

bool board_is_mate(const Board* board) {
    CheckInfo checks;
    board_find_checkers(board, &checks);
    if (checks.count == 0) return false;
    MoveList unused;
    return !movegen_evasions(&unused, board, &checks, true, true);
}
