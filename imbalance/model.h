// The model behind Orvane's material-imbalance table. Every entry of the table
// is f(white, black) - f(black, white), so a configuration and its colour
// mirror get opposite values and equal material gets 0. Values are in table
// units: the lookup scales an entry by about 0.9 and halves it, so one unit is
// a little under half a centipawn.
//
// f(me, opp) sums what the linear piece values miss for one side:
//   bishop pair     me.b >= 2: pair_base - pair_per_pawn * (all pawns - 8)
//   knights         + knight_per_pawn * me.n * (me.p - 5)
//   rooks           - rook_per_pawn * me.r * (me.p - 5)
//   major overlap   me.r >= 2: - rook_pair; + me.q * me.r * (-queen_rook)
//   minors vs rook  more minors than opp and fewer rooks: + minors_for_rook
//                   * min(pawns of both sides, 10) / 10
//   trading down    ahead in piece value by d > 0: + trade * 10 * min(d, 1000)
//                   / (1000 + piece value of both sides)
//   pawnless        no pawns of its own while not behind in pieces: - no_pawns
//   last pawn       exactly one pawn: + last_pawn
//   bare king       opp has no men at all, me a rook or queen, or minors worth
//                   at least 650 beyond its knight pairs: + bare_king
// Six configurations have fixed values (and their mirrors the negated values);
// see IMBALANCE_FIXED.
#pragma once

#include <cstdint>

struct ImbalanceSide {
    int p, n, b, r, q;
};

// The model's parameters, in table units. They start from common chess
// knowledge: a bishop pair near half a pawn that grows as pawns come off,
// knights gaining and rooks losing about 1/16 and 1/8 of a pawn for each own
// pawn above five, a redundancy charge on a second rook and on a rook beside
// the queen, two minors a little better than rook and pawn, the side ahead
// wishing to trade pieces, pawnless material being hard to convert, and a
// bare king being lost against mating material (about two pawns, so that the
// search heads for such endings).
struct ImbalanceModel {
    int pair_base;
    int pair_per_pawn;
    int knight_per_pawn;
    int rook_per_pawn;
    int rook_pair;
    int queen_rook;
    int minors_for_rook;
    int trade;
    int no_pawns;
    int last_pawn;
    int bare_king;
};

// Fitted by orvfit (tools/match/imbalance-data.sh) to 800 games; it started
// from {110, 3, 14, 27, 35, 18, 44, 60, 44, 20, 440}.
constexpr ImbalanceModel IMBALANCE_MODEL = {
    106,  // pair_base
    3,    // pair_per_pawn
    12,   // knight_per_pawn
    11,   // rook_per_pawn
    45,   // rook_pair
    20,   // queen_rook
    40,   // minors_for_rook
    80,   // trade
    38,   // no_pawns
    20,   // last_pawn
    440,  // bare_king
};

// The parameters' names in their order, for the fit's tools.
constexpr const char* IMBALANCE_PARAM_NAMES[] = {"pair_base", "pair_per_pawn", "knight_per_pawn", "rook_per_pawn",
                                                  "rook_pair",  "queen_rook",    "minors_for_rook", "trade",
                                                  "no_pawns",   "last_pawn",     "bare_king"};
static_assert(sizeof(IMBALANCE_PARAM_NAMES) / sizeof(IMBALANCE_PARAM_NAMES[0]) * sizeof(int) == sizeof(ImbalanceModel),
              "a name for every parameter");

constexpr int IMBALANCE_SIZE = 236196;
constexpr int IMBALANCE_LAST = IMBALANCE_SIZE - 1;

// The mixed-radix index: queens clamped to 1, taken modulo 2^18. Digits that
// overflow (three knights of a side) run into the next digit.
inline uint32_t imbalance_index_of(const ImbalanceSide& w, const ImbalanceSide& b) {
    const uint32_t wq = w.q > 0 ? 1 : 0, bq = b.q > 0 ? 1 : 0;
    const uint32_t index = wq + 2 * bq + 4 * (uint32_t)w.r + 12 * (uint32_t)b.r + 36 * (uint32_t)w.b +
                           108 * (uint32_t)b.b + 324 * (uint32_t)w.n + 972 * (uint32_t)b.n +
                           2916 * (uint32_t)w.p + 26244 * (uint32_t)b.p;
    return index & ((1u << 18) - 1);
}

// The configuration of a valid index (0..IMBALANCE_LAST).
inline void imbalance_decode(uint32_t index, ImbalanceSide* w, ImbalanceSide* b) {
    w->q = index % 2, index /= 2;
    b->q = index % 2, index /= 2;
    w->r = index % 3, index /= 3;
    b->r = index % 3, index /= 3;
    w->b = index % 3, index /= 3;
    b->b = index % 3, index /= 3;
    w->n = index % 3, index /= 3;
    b->n = index % 3, index /= 3;
    w->p = index % 9, index /= 9;
    b->p = (int)index;
}

inline int imbalance_piece_value(const ImbalanceSide& s) { return 325 * (s.n + s.b) + 500 * s.r + 975 * s.q; }

// One side's share of the model.
inline int imbalance_model_side(const ImbalanceModel& m, const ImbalanceSide& me, const ImbalanceSide& opp) {
    const int pawns = me.p + opp.p;
    int v = 0;
    if (me.b >= 2) v += m.pair_base - m.pair_per_pawn * (pawns - 8);
    v += m.knight_per_pawn * me.n * (me.p - 5);
    v -= m.rook_per_pawn * me.r * (me.p - 5);
    if (me.r >= 2) v -= m.rook_pair;
    v -= m.queen_rook * me.q * me.r;
    const int minors = me.n + me.b, opp_minors = opp.n + opp.b;
    // Two minors against rook and pawn: worth more while pawns give them targets.
    if (minors > opp_minors && me.r < opp.r) v += m.minors_for_rook * (pawns < 10 ? pawns : 10) / 10;
    const int mine = imbalance_piece_value(me), theirs = imbalance_piece_value(opp);
    const int ahead = mine - theirs;
    if (ahead > 0) v += m.trade * 10 * (ahead < 1000 ? ahead : 1000) / (1000 + mine + theirs);
    if (me.p == 0 && opp.p > 0 && ahead >= 0) v -= m.no_pawns;
    if (me.p == 1) v += m.last_pawn;
    const bool opp_bare = opp.p + opp.n + opp.b + opp.r + opp.q == 0;
    if (opp_bare && (me.r + me.q > 0 || mine >= 100 * (me.n / 2) + 650)) v += m.bare_king;
    return v;
}

inline int imbalance_model_entry(const ImbalanceModel& m, const ImbalanceSide& w, const ImbalanceSide& b) {
    return imbalance_model_side(m, w, b) - imbalance_model_side(m, b, w);
}

// The six configurations whose values are fixed; their mirrors take the
// negated values.
struct ImbalanceFixed {
    ImbalanceSide white, black;
    int entry;
};

constexpr ImbalanceFixed IMBALANCE_FIXED[] = {
    {{8, 2, 2, 2, 1}, {8, 2, 2, 2, 1}, 0},    // full material, equal
    {{8, 2, 2, 2, 1}, {8, 2, 1, 2, 1}, 71},   // black short of a bishop
    {{7, 2, 2, 2, 1}, {8, 2, 2, 2, 1}, 25},   // white short of a pawn
    {{8, 2, 2, 2, 0}, {8, 2, 2, 2, 1}, 165},  // white without its queen
    {{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 62},   // king and pawn against king
    {{5, 1, 2, 1, 0}, {5, 1, 0, 1, 0}, 49},   // two bishops against none, 5 pawns, knight, rook each
};

// The table entry of a valid index: the model, or a fixed value.
inline int imbalance_build_entry(const ImbalanceModel& m, uint32_t index) {
    ImbalanceSide w, b;
    imbalance_decode(index, &w, &b);
    for (const ImbalanceFixed& f : IMBALANCE_FIXED) {
        if (index == imbalance_index_of(f.white, f.black)) return f.entry;
        if (index == imbalance_index_of(f.black, f.white)) return -f.entry;
    }
    return imbalance_model_entry(m, w, b);
}
