// The material-imbalance lookup: index, table entry and the correction it adds
// to both halves of the linear material balance.
#pragma once

#include <cstdint>

#include "imbalance/model.h"

extern const int32_t imbalance_table[IMBALANCE_SIZE];
// The table the lookup reads: the compiled one, or in the tuning build the one
// rebuilt from its options.
const int32_t* imbalance_active_table();

// What the table does for one configuration.
struct ImbalanceLookup {
    uint32_t index;
    int entry;        // 0 when the index is out of the table
    bool fallback;    // the classic bonuses apply instead
    bool overflow;    // a count beyond its digit (a third knight, bishop or rook, a second queen)
    int numerator;    // from the men of both sides
    int denominator;
    int correction;   // added to the opening and endgame halves
};

// The men of both sides as the correction weighs them: the correction is the
// entry times numerator / denominator, so it shrinks a little as pieces leave.
inline void imbalance_men_ratio(const ImbalanceSide& w, const ImbalanceSide& b, int* numerator, int* denominator) {
    const int minors = w.n + w.b + b.n + b.b, pawns = w.p + b.p, rooks = w.r + b.r, queens = w.q + b.q;
    *numerator = 640 * minors + 160 * pawns + 1000 * rooks + 1950 * queens;
    *denominator = 636 * minors + 212 * pawns + 1062 * rooks + 2124 * queens;
}

// The correction of an entry: weight * entry / 256, then times numerator /
// denominator, then halved, each step truncating toward zero, so that entries
// of both signs scale alike and a configuration and its mirror get opposite
// corrections.
inline int imbalance_scale(int entry, int weight, int numerator, int denominator) {
    int64_t x = (int64_t)weight * entry / 256;
    if (x == 0 || denominator <= 0) return 0;
    x = x * numerator / denominator;
    return (int)(x / 2);
}

// kind_count in the Board's order; weight as a factor of 256 (option percentage m
// as (m * 256 + 50) / 100). Falls back when the index is above the table, when
// a count overflows its digit (or a side has a second queen, which the index
// clamps away), or when the weight is below 1.
void imbalance_lookup(ImbalanceLookup* out, const int kind_count[12], int weight);
