// Legality tests, the legal move list and the mate test.
#pragma once

#include "board/movegen.h"

// For a pseudo-legal move with the side to move not in check: is the own king safe after it?
// Inline: the sorters ask it of every move they return.
inline bool move_is_legal(int move, const Board* board) {
    if (move_is_en_passant(move)) return en_passant_is_legal(board, move);
    const int me = board->side_to_move;
    const int k = king_square(board, me);
    const int from = move_from(move);
    const int to = move_to(move);
    if (from == k) return !board_is_attacked(board, to, me ^ 1);
    // Not in check, so only a pin can make the move illegal.
    const uint8_t* sq = board->squares;
    int d = line_step(k - from);
    if (d == 0) return true;
    int s = from + d;
    while (sq[s] == EMPTY) s += d;
    if (s != k) return true;
    s = from - d;
    while (sq[s] == EMPTY) s -= d;
    int code = sq[s];
    bool pinned = (code & colour_bit(me ^ 1)) && (code & slider_mask_of_step(d));
    return !pinned || line_step(k - to) == d;
}

// Could a generator have produced this move here?
bool move_is_pseudo_legal(int move, const Board* board);
bool move_is_generated(int move, const Board* board);
// The legal moves of the side to move, in generated order.
void movegen_legal(MoveList* list, Board* board);
// Has the side to move a legal move? The same answer as a non-empty movegen_legal, sooner.
bool board_has_legal_move(const Board* board);
void movelist_add_if_check(MoveList* list, int move, Board* board);
bool board_is_mate(const Board* board);
// Makes the move and tells whether it checks the opponent; the board is restored.
bool move_gives_check(int move, Board* board);
