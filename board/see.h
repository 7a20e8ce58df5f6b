// Static exchange evaluation of a move on its destination square.
#pragma once

#include "board/board.h"

// Material balance for the mover of playing `move` and letting both sides
// recapture with their cheapest men, each free to stop; the board is only read.
int see_move(int move, const Board* board);
