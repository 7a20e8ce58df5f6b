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
// Can eval_draw change a factor? Each of its rules needs one of these flags or
// a recogniser code; the evaluation skips the call (most positions) otherwise.
inline bool eval_draw_may_apply(const MaterialInfo* mi) {
    constexpr int rule_flags = CFLAG_BISHOPS_ONLY | CFLAG_ONE_BISHOP | CFLAG_KNP;
    return ((mi->cflags[WHITE] | mi->cflags[BLACK]) & rule_flags) != 0 || mi->recog != MAT_NONE;
}

// King and pawn against king, normalised (white pawn on files a..d, promoting on
// rank 8): true when the position is a draw by rule.
bool kpk_draw(int pawn, int attacking_king, int defending_king, bool defender_to_move);
// King, bishop and pawn against king, normalised: a rook's pawn, the wrong bishop
// and the defending king next to the corner.
bool kbpk_draw(int pawn, int bishop, int defending_king);
