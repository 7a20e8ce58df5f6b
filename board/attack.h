// Attack tests from the piece lists and the square-difference tables.
#pragma once

#include "board/board.h"
#include "board/move.h"

struct CheckInfo {
    int count;      // 0, 1 or 2
    int square[3];  // checkers in the order found, then 0
    int step[3];    // unit step from the king towards a checking slider, 0 for pawn/knight
};

// Does a man of `colour` attack `square`? What stands on the square does not matter.
bool board_is_attacked(const Board* board, int square, int colour);
void board_find_checkers(const Board* board, CheckInfo* info);
bool board_in_check(const Board* board);
// Is `square` on a line between the king of `colour` and an enemy slider of that line?
bool board_is_pinned(const Board* board, int square, int colour);
bool board_king_trapped_in_corner(const Board* board, int colour);
// Will the pawn arriving on the move's destination be passed? Call before making it.
bool move_makes_passed_pawn(int move, const Board* board);

// Does the man `code` on `from` attack `to` over empty squares?
inline bool piece_attacks(const Board* board, int code, int from, int to) {
    int d = to - from;
    if ((code & attacker_mask(d)) == 0) return false;
    int step = attack_step(d);
    int s = from + step;
    while (s != to) {
        if (board->squares[s] != EMPTY) return false;
        s += step;
    }
    return true;
}
