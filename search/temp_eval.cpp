/*
 * Scores a position as material plus the mean of the two piece-square sums, from the side to
 * move's view, and recognises as draws positions without pawns, rooks or queens that have at most
 * one minor piece.
 */
#include "search/temp_eval.h"
int evaluate(Board* b, int, int, int, int) {
    static const int v[12] = {100, -100, 325, -325, 325, -325, 500, -500, 975, -975, 0, 0};
    int s = 0;
    for (int k = 0; k < 12; k++) s += v[k] * b->kind_count[k];
    s += (b->pst_opening + b->pst_endgame) / 2;
    return b->side_to_move == WHITE ? s : -s;
}
static bool bare(Board* b) {
    return b->pawn_count[0] + b->pawn_count[1] == 0 && b->kind_count[KIND_WR] + b->kind_count[KIND_BR] +
           b->kind_count[KIND_WQ] + b->kind_count[KIND_BQ] == 0 &&
           b->kind_count[KIND_WN] + b->kind_count[KIND_BN] + b->kind_count[KIND_WB] + b->kind_count[KIND_BB] <= 1;
}
bool recog_draw(Board* b, int) { return b->man_count < 5 && bare(b); }
bool recog_draw_quiescence(Board* b, int) { return bare(b); }
