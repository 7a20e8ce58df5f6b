#include "imbalance/lookup.h"

#include "board/board.h"

const int32_t imbalance_table[IMBALANCE_SIZE] = {
#include "imbalance_table.inc"
};

void imbalance_lookup(ImbalanceLookup* out, const int kind_count[12], int weight) {
    const ImbalanceSide w = {kind_count[KIND_WP], kind_count[KIND_WN], kind_count[KIND_WB], kind_count[KIND_WR],
                             kind_count[KIND_WQ]};
    const ImbalanceSide b = {kind_count[KIND_BP], kind_count[KIND_BN], kind_count[KIND_BB], kind_count[KIND_BR],
                             kind_count[KIND_BQ]};
    out->index = imbalance_index_of(w, b);
    const bool in_table = out->index <= (uint32_t)IMBALANCE_LAST;
    out->entry = in_table ? imbalance_table[out->index] : 0;
    // A third knight, bishop or rook (or a ninth pawn) runs into the next digit,
    // and the entry there belongs to another configuration, not even to this
    // one's mirror: such material keeps the classic bonuses, which treat both
    // colours alike.
    out->overflow = w.n > 2 || b.n > 2 || w.b > 2 || b.b > 2 || w.r > 2 || b.r > 2 || w.p > 8 || b.p > 8;
    out->fallback = !in_table || out->overflow || weight < 1;
    const int minors = w.n + w.b + b.n + b.b, pawns = w.p + b.p, rooks = w.r + b.r, queens = w.q + b.q;
    out->numerator = 640 * minors + 160 * pawns + 1000 * rooks + 1950 * queens;
    out->denominator = 636 * minors + 212 * pawns + 1062 * rooks + 2124 * queens;
    out->correction = 0;
    if (out->fallback) return;
    // Negative values are scaled like positive ones (division truncates toward
    // zero), so a configuration and its mirror get opposite corrections.
    int64_t x = (int64_t)weight * out->entry / 256;
    if (x == 0 || out->denominator <= 0) return;
    x = x * out->numerator / out->denominator;
    out->correction = (int)(x / 2);
}
