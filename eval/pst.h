// Piece-square tables: the active table that make-move reads, the base copy as
// built, and the learning table of the same shape.
#pragma once

#include <cstdint>

// [kind 0..11][64-square index][0 opening, 1 endgame]; black rows are the
// negated rank mirror of white's, so a plain sum over all men is white's view.
extern int16_t pst[12][64][2];
extern int16_t pst_base[12][64][2];
extern int16_t pst_learn[12][64][2];

// Reads "Piece Square Tables", "Pawn Structure" and "King Safety" as factors of 256.
extern int pst_weight;
extern int pawn_structure_weight;
extern int king_safety_weight;

// Builds pst from the profiles and the three weights (given as factors of 256),
// copies it to pst_base and zeroes pst_learn.
void pst_build(int pst_w, int pawn_w, int king_w);
// Reads the three weights from the options and builds.
void pst_init();
// pst = pst_base.
void pst_restore();
