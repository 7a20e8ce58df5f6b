// Orvane's material hook: the imbalance table's correction replaces the classic
// bonuses whenever the table applies.
#include "eval/material.h"
#include "imbalance/lookup.h"

bool material_imbalance(const int kind_count[12], int* opening, int* endgame) {
    ImbalanceLookup r;
    imbalance_lookup(&r, kind_count, imbalance_weight);
    if (r.fallback) return false;
    *opening += r.correction;
    *endgame += r.correction;
    return true;
}
