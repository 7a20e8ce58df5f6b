// The material-imbalance lookup: index, table entry and the correction it adds
// to both halves of the linear material balance.
#pragma once

#include <cstdint>

#include "imbalance/model.h"

extern const int32_t imbalance_table[IMBALANCE_SIZE];

// What the table does for one configuration.
struct ImbalanceLookup {
    uint32_t index;
    int entry;        // 0 when the index is out of the table
    bool fallback;    // the classic bonuses apply instead
    bool overflow;    // a count beyond its digit (a third knight, bishop or rook)
    int numerator;    // from the men of both sides
    int denominator;
    int correction;   // added to the opening and endgame halves
};

// kind_count in the Board's order; weight as a factor of 256 (option percentage m
// as (m * 256 + 50) / 100). Falls back when the index is above the table, when
// a count overflows its digit, or when the weight is below 1.
void imbalance_lookup(ImbalanceLookup* out, const int kind_count[12], int weight);
