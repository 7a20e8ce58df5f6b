// Legality tests, the legal move list and the mate test.
#pragma once

#include "board/movegen.h"

// For a pseudo-legal move with the side to move not in check: is the own king safe after it?
bool move_is_legal(int move, const Board* board);
// Could a generator have produced this move here?
bool move_is_pseudo_legal(int move, const Board* board);
bool move_is_generated(int move, const Board* board);
// The legal moves of the side to move, in generated order.
void movegen_legal(MoveList* list, Board* board);
void movelist_add_if_check(MoveList* list, int move, Board* board);
bool board_is_mate(const Board* board);
// Makes the move and tells whether it checks the opponent; the board is restored.
bool move_gives_check(int move, Board* board);
