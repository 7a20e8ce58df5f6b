// Endgame recognisers: dead draws for the searches and scale factors for the
// evaluation in small endgames named by the material table.
#pragma once

#include "board/board.h"
#include "eval/material.h"
#include "eval/pawn.h"

// Dead draw by rule, for the full-width search: false at once with 5 or more men.
bool recog_draw(const Board* board, int thread);
// The same rules without the men-count gate, for the quiescence search.
bool recog_draw_quiescence(const Board* board, int thread);

// Lowers a side's scale factor (sixteenths) to 0 or 1 where that side cannot or
// can hardly win; mul holds the material factors on entry and never rises.
void eval_draw(const Board* board, const MaterialInfo* mi, const PawnInfo* pi, int mul[2]);

// King and pawn against king, normalised (white pawn on files a..d, promoting on
// rank 8): true when the position is a draw by rule.
bool kpk_draw(int pawn, int attacking_king, int defending_king, bool defender_to_move);
// King, bishop and pawn against king, normalised: a rook's pawn, the wrong bishop
// and the defending king next to the corner.
bool kbpk_draw(int pawn, int bishop, int defending_king);
