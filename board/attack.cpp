// Attack questions answered from the piece lists and the square-difference
// tables: one table lookup rejects a man, and only the one line that can
// matter is walked.
#include "board/attack.h"

// Answers yes-or-no questions about attacks on a king and the path ahead of a pawn, reading the
// Board without changing it. Check and corner tests go through board_is_attacked, so they rely on
// the piece lists and the occupancy bits being in step with squares. The pin and passed-pawn tests
// read the squares array directly.
bool board_in_check(const Board* board) {
    int me = board->side_to_move;
    return board_is_attacked(board, king_square(board, me), me ^ 1);
}

bool board_is_pinned(const Board* board, int square, int colour) {
    const uint8_t* sq = board->squares;
    int k = king_square(board, colour);
    int d = line_step(k - square);
    if (d == 0) return false;
    int s = square + d;
    while (sq[s] == EMPTY) s += d;
    if (s != k) return false;
    // Away from the king the walk ends on a man or on EDGE, whose code 16 has no colour bit and so
    // fails the enemy test below.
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
    const uint8_t* sq = board->squares;
    for (int t = move_to(move) + s;; t += s) {
        // Rows are mirrored for Black so that both colours count up to 11. A white pawn landing on
        // e5 (0x88) checks rows 9 and 10, then stops.
        int row = me == WHITE ? t >> 4 : 15 - (t >> 4);
        if (row > 10) break;
        if (sq[t] == their_pawn || sq[t - 1] == their_pawn || sq[t + 1] == their_pawn) return false;
    }
    return true;
}
