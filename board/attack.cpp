// Attack questions answered from the piece lists and the square-difference
// tables: one table lookup rejects a man, and only the one line that can
// matter is walked.
#include "board/attack.h"

bool board_is_attacked(const Board* board, int square, int colour) {
    const int* sq = board->squares;
    int pawn = colour == WHITE ? WP : BP;
    int behind = square - pawn_step(colour);
    if (sq[behind + 1] == pawn || sq[behind - 1] == pawn) return true;
    for (const int* p = board->piece_list[colour]; *p != 0; p++) {
        if (piece_attacks(board, sq[*p], *p, square)) return true;
    }
    return false;
}

void board_find_checkers(const Board* board, CheckInfo* info) {
    const int* sq = board->squares;
    int me = board->side_to_move;
    int opp = me ^ 1;
    int k = king_square(board, me);
    int pawn = opp == WHITE ? WP : BP;
    int behind = k - pawn_step(opp);
    int n = 0;
    if (sq[behind + 1] == pawn) {
        info->square[n] = behind + 1;
        info->step[n++] = 0;
    }
    if (sq[behind - 1] == pawn) {
        info->square[n] = behind - 1;
        info->step[n++] = 0;
    }
    const int* list = board->piece_list[opp];
    for (int i = 1; list[i] != 0 && n < 2; i++) {
        int f = list[i];
        int code = sq[f];
        if (!(code & attacker_mask(k - f))) continue;
        if (piece_is_slider(code)) {
            int step = line_step(k - f);
            int s = f + step;
            while (sq[s] == EMPTY) s += step;
            if (s == k) {
                info->square[n] = f;
                info->step[n++] = -step;
            }
        } else {
            info->square[n] = f;
            info->step[n++] = 0;
        }
    }
    info->count = n;
    info->square[n] = 0;
    info->step[n] = 0;
}

bool board_in_check(const Board* board) {
    int me = board->side_to_move;
    return board_is_attacked(board, king_square(board, me), me ^ 1);
}

bool board_is_pinned(const Board* board, int square, int colour) {
    const int* sq = board->squares;
    int k = king_square(board, colour);
    int d = line_step(k - square);
    if (d == 0) return false;
    int s = square + d;
    while (sq[s] == EMPTY) s += d;
    if (s != k) return false;
    s = square - d;
    while (sq[s] == EMPTY) s -= d;
    int code = sq[s];
    return (code & colour_bit(colour ^ 1)) && (code & slider_mask_of_step(d));
}

bool board_king_trapped_in_corner(const Board* board, int colour) {
    if (board->pawn_count[colour] > 0) return false;
    int k = king_square(board, colour);
    if (k != SQ_A1 && k != SQ_H1 && k != SQ_A8 && k != SQ_H8) return false;
    int own = colour_bit(colour);
    for (const int* step = steps_of_piece[board->squares[k]]; *step != 0; step++) {
        int s = k + *step;
        int code = board->squares[s];
        if (code == EDGE || (code & own)) continue;
        if (!board_is_attacked(board, s, colour ^ 1)) return false;
    }
    return true;
}

bool move_makes_passed_pawn(int move, const Board* board) {
    int me = board->side_to_move;
    int s = pawn_step(me);
    int their_pawn = me == WHITE ? BP : WP;
    const int* sq = board->squares;
    for (int t = move_to(move) + s;; t += s) {
        int row = me == WHITE ? t >> 4 : 15 - (t >> 4);
        if (row > 10) break;
        if (sq[t] == their_pawn || sq[t - 1] == their_pawn || sq[t + 1] == their_pawn) return false;
    }
    return true;
}
