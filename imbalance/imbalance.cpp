// Orvane's material-imbalance lookup. The table itself is not here yet, so the
// classic material bonuses apply.
#include "eval/material.h"

bool material_imbalance(const int kind_count[12], int* opening, int* endgame) {
    (void)kind_count;
    (void)opening;
    (void)endgame;
    return false;
}
