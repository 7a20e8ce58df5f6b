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
inline bool board_is_attacked(const Board* board, int square, int colour);
// Called at every node: inline, like the attack walk below.
inline void board_find_checkers(const Board* board, CheckInfo* info);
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
    return (squares_between(from, to, attack_step(d)) & board->occupied) == 0;
}

// Does `colour` attack `square` with a pawn or with one of the pieces from
// `pieces` on (its piece list or, past the king that leads it, a tail of it)?
inline bool board_is_attacked_by(const Board* board, int square, int colour, const int* pieces) {
    const uint8_t* sq = board->squares;
    int pawn = colour == WHITE ? WP : BP;
    int behind = square - pawn_step(colour);
    if (sq[behind + 1] == pawn || sq[behind - 1] == pawn) return true;
    for (const int* p = pieces; *p != 0; p++) {
        if (piece_attacks(board, sq[*p], *p, square)) return true;
    }
    return false;
}

inline bool board_is_attacked(const Board* board, int square, int colour) {
    return board_is_attacked_by(board, square, colour, board->piece_list[colour]);
}

inline void board_find_checkers(const Board* board, CheckInfo* info) {
    const uint8_t* sq = board->squares;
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
            if ((squares_between(f, k, step) & board->occupied) == 0) {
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
