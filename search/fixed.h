// A plain fixed-depth search on thread 0 for tools and tests: iterative
// deepening over the legal root moves without time control.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/info.h"

struct FixedDepthResult {
    int value;
    Move best_move;       // 0 when the root has no legal move
    Move pv[PV_SIZE];     // 0-terminated
    uint64_t nodes;
};

// Readies thread 0 for a search of `board` (copied): counters, killers and
// history reset, table dated, parameters read.
void search_fixed_prepare(const Board* board);
// Searches depths 1..depth on thread 0; calls `report` after each depth when given.
FixedDepthResult search_fixed_depth(const Board* board, int depth,
                                    void (*report)(int depth, const FixedDepthResult* result));
