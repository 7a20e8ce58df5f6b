// Sweeps over every configuration of an imbalance table: does the corrected
// material balance (linear balance plus the table's correction, "Material" at
// 100) behave like material? Run by the tests on the built table, by
// `orvtool imbalancecheck` and by anything that fits the model, on a table of
// candidate entries.
#pragma once

#include <cstdint>

#include "imbalance/model.h"

enum { IMB_PAWN, IMB_KNIGHT, IMB_BISHOP, IMB_ROOK, IMB_QUEEN, IMB_KINDS };

// What a man of each kind adds to the linear balance, opening and endgame.
constexpr int IMBALANCE_LINEAR[2][IMB_KINDS] = {{70, 325, 325, 500, 975}, {90, 315, 315, 500, 975}};

struct ImbalanceBalance {
    int half[2];  // opening, endgame; white minus black
};

// The corrected balance of a configuration under the table (weight a factor
// of 256, as in imbalance_lookup). Counts must fit the index's digits.
ImbalanceBalance imbalance_balance(const int32_t* table, const ImbalanceSide& w, const ImbalanceSide& b, int weight);

// The limits the balance is held to.
struct ImbalanceLimits {
    // Adding a man raises its side's balance by at least this many thousandths
    // of the man's linear value, in both halves.
    int add_permille;
    // Taking one man of a kind from each side moves the balance by at most
    // this many centipawns, in either half...
    int trade_cp[IMB_KINDS];
    // ... or by this many where the trade leaves a bare king: the model gives
    // the side with mating material a bonus there on purpose.
    int bare_trade_cp;
};

// The limits the built table is held to at "Material Imbalance" 100 and 200
// (smaller weights are held to those of 100, larger ones to those of 200),
// and that the fit (tools/imbalance/fit.py) holds its parameters to:
//  - a man added is worth at least half its linear value at 100, in any
//    company (at 200, where the correction is twice as large, that leaves
//    only "never less than nothing", held with a little room);
//  - a pawn traded off each side moves the balance by at most 70 cp, so that
//    no pawn trade is worth as much as a pawn;
//  - a piece traded off each side by at most about half a minor piece (the
//    side ahead in lopsided material gains from trading down), and a trade
//    that leaves a bare king by at most 500 cp, where the bare-king bonus
//    comes in on purpose.
// At 200 the trade limits are twice those of 100.
constexpr ImbalanceLimits IMBALANCE_LIMITS_100 = {500, {70, 150, 155, 180, 170}, 500};
constexpr ImbalanceLimits IMBALANCE_LIMITS_200 = {50, {140, 300, 310, 360, 340}, 1000};
inline ImbalanceLimits imbalance_limits_of(int weight) {
    return weight <= 256 ? IMBALANCE_LIMITS_100 : IMBALANCE_LIMITS_200;
}

// One change of material and what it did.
struct ImbalanceCase {
    bool found;
    uint32_t index;  // the configuration before the change
    int side;        // WHITE or BLACK: who gains a man (additions)
    int half;        // 0 opening, 1 endgame
    int before, after;  // balance of the side that gains (additions) or white's (trades)
    int permille;       // additions: the gain in thousandths of the man's linear value
};

struct ImbalanceCheck {
    int weight;
    ImbalanceLimits limits;
    int64_t additions;  // (configuration, side, kind) changes looked at, both halves each
    int64_t trades;
    ImbalanceCase add_worst[IMB_KINDS];    // the smallest gain for its man's value
    ImbalanceCase trade_worst[IMB_KINDS];  // the largest move either way, no bare king left
    ImbalanceCase bare_trade_worst;        // the largest move of a trade that leaves a bare king
    int64_t add_drops;      // additions that lowered the side's balance (either half)
    int64_t add_short;      // additions below the limit (either half)
    int64_t trade_over;     // trades beyond their limit (either half)
    int64_t antisymmetry_faults;  // entries not the negation of their mirror's, or equal material not 0
    uint32_t first_antisymmetry_fault;
    int fixed_faults;       // fixed rows (and mirrors) whose entry differs
    bool passed;
};

// Sweeps every valid index of `table` (IMBALANCE_SIZE entries) at the weight.
void imbalance_check(const int32_t* table, int weight, const ImbalanceLimits& limits, ImbalanceCheck* out);

// The colour mirror of a valid index.
uint32_t imbalance_mirror_index(uint32_t index);

// "KQRRBBNNPPPPPPPP v KQRRBBNNPPPPPPPP" for a valid index; text holds at least 40 chars.
void imbalance_config_text(uint32_t index, char* text, int size);
