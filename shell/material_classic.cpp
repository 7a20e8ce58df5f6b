// Orvalen has no imbalance table: the classic material bonuses always apply.
#include "eval/material.h"

bool material_imbalance(const int kind_count[12], int* opening, int* endgame) {
    (void)kind_count;
    (void)opening;
    (void)endgame;
    return false;
}
