#include "imbalance/lookup.h"

#include "board/board.h"
#include "imbalance/tune.h"

const int32_t imbalance_table[IMBALANCE_SIZE] = {
#include "imbalance_table.inc"
};

const int32_t* imbalance_active_table() {
    const int32_t* tuned = imbalance_tune_entries();
    return tuned != nullptr ? tuned : imbalance_table;
}

void imbalance_lookup(ImbalanceLookup* out, const int kind_count[12], int weight) {
    const ImbalanceSide w = {kind_count[KIND_WP], kind_count[KIND_WN], kind_count[KIND_WB], kind_count[KIND_WR],
                             kind_count[KIND_WQ]};
    const ImbalanceSide b = {kind_count[KIND_BP], kind_count[KIND_BN], kind_count[KIND_BB], kind_count[KIND_BR],
                             kind_count[KIND_BQ]};
    out->index = imbalance_index_of(w, b);
    const bool in_table = out->index <= (uint32_t)IMBALANCE_LAST;
    out->entry = in_table ? imbalance_active_table()[out->index] : 0;
    // A third knight, bishop or rook (or a ninth pawn) runs into the next digit,
    // and the entry there belongs to another configuration, not even to this
    // one's mirror; a second queen is clamped away, so the entry is that of one
    // queen less. Such material keeps the classic bonuses, which treat both
    // colours alike and count every man.
    out->overflow = w.n > 2 || b.n > 2 || w.b > 2 || b.b > 2 || w.r > 2 || b.r > 2 || w.p > 8 || b.p > 8 ||
                    w.q > 1 || b.q > 1;
    out->fallback = !in_table || out->overflow || weight < 1;
    imbalance_men_ratio(w, b, &out->numerator, &out->denominator);
    out->correction = out->fallback ? 0 : imbalance_scale(out->entry, weight, out->numerator, out->denominator);
}
