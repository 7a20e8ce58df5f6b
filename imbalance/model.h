// The model behind Orvane's material-imbalance table. Every entry of the table
// is f(white, black) - f(black, white), blended near six fixed configurations
// toward their fixed values (see IMBALANCE_BLEND_REACH), so a configuration
// and its colour mirror get opposite values and equal material gets 0. Values
// are in table units: the lookup scales an entry by about 0.9 and halves it,
// so one unit is a little under half a centipawn.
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
//   knight pair     me.n >= 2: - knight_pair (two knights overlap)
//   lone pair       me.b >= 2 and opp has no bishop: + lone_pair
//   bishops         + bishop_per_pawn * me.b * (me.p - 5)
//   queen           + queen_per_pawn * me.q * (me.p - 5)
//   pieces, pawns   more pieces than opp and fewer pawns: + pieces_for_pawns
//                   * min(pieces of both sides, 12) / 12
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
    int knight_pair;
    int lone_pair;
    int bishop_per_pawn;
    int queen_per_pawn;
    int pieces_for_pawns;
};

// The values of the earlier fit to game results (800 games; the knowledge-
// based start was {110, 3, 14, 27, 35, 18, 44, 60, 44, 20, 440}), the further
// terms 0. tools/imbalance/fit.py fits all of them to the referee's scores of
// quiet positions and predicts those better, but that table played worse than
// these values (see the README), so it is not the one built.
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
    0,    // knight_pair
    0,    // lone_pair
    0,    // bishop_per_pawn
    0,    // queen_per_pawn
    0,    // pieces_for_pawns
};

// The parameters' names in their order, for the fit's tools.
constexpr const char* IMBALANCE_PARAM_NAMES[] = {"pair_base", "pair_per_pawn", "knight_per_pawn", "rook_per_pawn",
                                                  "rook_pair",  "queen_rook",    "minors_for_rook", "trade",
                                                  "no_pawns",   "last_pawn",     "bare_king",       "knight_pair",
                                                  "lone_pair",  "bishop_per_pawn", "queen_per_pawn", "pieces_for_pawns"};
static_assert(sizeof(IMBALANCE_PARAM_NAMES) / sizeof(IMBALANCE_PARAM_NAMES[0]) * sizeof(int) == sizeof(ImbalanceModel),
              "a name for every parameter");
constexpr int IMBALANCE_PARAM_COUNT = (int)(sizeof(IMBALANCE_PARAM_NAMES) / sizeof(IMBALANCE_PARAM_NAMES[0]));

// The parameters in the order of their names, for code that walks them.
constexpr int ImbalanceModel::*IMBALANCE_PARAMS[IMBALANCE_PARAM_COUNT] = {
    &ImbalanceModel::pair_base,       &ImbalanceModel::pair_per_pawn, &ImbalanceModel::knight_per_pawn,
    &ImbalanceModel::rook_per_pawn,   &ImbalanceModel::rook_pair,     &ImbalanceModel::queen_rook,
    &ImbalanceModel::minors_for_rook, &ImbalanceModel::trade,         &ImbalanceModel::no_pawns,
    &ImbalanceModel::last_pawn,       &ImbalanceModel::bare_king,     &ImbalanceModel::knight_pair,
    &ImbalanceModel::lone_pair,       &ImbalanceModel::bishop_per_pawn, &ImbalanceModel::queen_per_pawn,
    &ImbalanceModel::pieces_for_pawns};

// The box each parameter is searched in by the tools that fit or tune the
// model (the tuning build's options announce it as their range). It only keeps
// a search from wandering into nonsense: the table's own limits are those of
// imbalance_check, which every candidate must pass as well.
struct ImbalanceParamRange {
    int lo, hi;
};
constexpr ImbalanceParamRange IMBALANCE_PARAM_RANGES[IMBALANCE_PARAM_COUNT] = {
    {0, 300},     // pair_base
    {-20, 20},    // pair_per_pawn
    {-50, 50},    // knight_per_pawn
    {-50, 50},    // rook_per_pawn
    {-100, 200},  // rook_pair
    {-100, 200},  // queen_rook
    {-150, 150},  // minors_for_rook
    {-100, 200},  // trade
    {-100, 200},  // no_pawns
    {-100, 100},  // last_pawn
    {0, 1000},    // bare_king
    {-100, 100},  // knight_pair
    {-100, 200},  // lone_pair
    {-50, 50},    // bishop_per_pawn
    {-50, 50},    // queen_per_pawn
    {-150, 150},  // pieces_for_pawns
};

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
    if (me.n >= 2) v -= m.knight_pair;
    if (me.b >= 2 && opp.b == 0) v += m.lone_pair;
    v += m.bishop_per_pawn * me.b * (me.p - 5);
    v += m.queen_per_pawn * me.q * (me.p - 5);
    const int pieces = me.n + me.b + me.r + me.q, opp_pieces = opp.n + opp.b + opp.r + opp.q;
    const int all_pieces = pieces + opp_pieces;
    if (pieces > opp_pieces && me.p < opp.p) v += m.pieces_for_pawns * (all_pieces < 12 ? all_pieces : 12) / 12;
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

// How far apart two configurations are: the men added or removed, a piece
// counting three steps and a pawn one, queens counted as the index counts
// them (none or one).
inline int imbalance_distance(const ImbalanceSide& w1, const ImbalanceSide& b1, const ImbalanceSide& w2,
                              const ImbalanceSide& b2) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    auto side = [&](const ImbalanceSide& s, const ImbalanceSide& t) {
        return d(s.p, t.p) + 3 * (d(s.n, t.n) + d(s.b, t.b) + d(s.r, t.r) + d(s.q > 0, t.q > 0));
    };
    return side(w1, w2) + side(b1, b2);
}

// How a fixed row reaches its neighbours. A fixed row pulls each entry toward
// its value, and its mirror pulls the other way, so the entries stay
// antisymmetric and equal material stays 0. Where a configuration is nearer
// the row than the mirror (in the men that tell the two apart), the pull is
// the row's whole difference from the model at the row itself, less
// 1/IMBALANCE_BLEND_REACH of it for each step of distance: it is gone three
// pieces or nine pawns away. A fixed value far from the model then leaves a
// slope instead of a cliff, gentle where a pawn is added or traded, since a
// pawn is worth too little to carry a steep one: adding a man still gains
// most of its value. The kernel of one row, 1 at 0 and 0 from the reach on,
// is g(d) + g(d + D) + g(d + 2D) ..., g(d) = 1 - d / reach and D the row's
// distance to its mirror, so that the row's kernel less the mirror's is g(d)
// itself.
constexpr int IMBALANCE_BLEND_REACH = 9;
constexpr int IMBALANCE_FIXED_COUNT = (int)(sizeof IMBALANCE_FIXED / sizeof IMBALANCE_FIXED[0]);

inline double imbalance_fade(int distance) {
    return distance >= IMBALANCE_BLEND_REACH ? 0.0 : 1.0 - (double)distance / IMBALANCE_BLEND_REACH;
}

// The kernel of a row whose mirror is `apart` steps away (apart > 0).
inline double imbalance_kernel(int distance, int apart) {
    double k = 0.0;
    for (int d = distance; d < IMBALANCE_BLEND_REACH; d += apart) k += imbalance_fade(d);
    return k;
}

// A fixed row's pull on one configuration: its kernel less its mirror's; 0
// for a row that is its own mirror.
inline double imbalance_pull(const ImbalanceFixed& f, const ImbalanceSide& w, const ImbalanceSide& b) {
    const int apart = imbalance_distance(f.white, f.black, f.black, f.white);
    if (apart == 0) return 0.0;
    return imbalance_kernel(imbalance_distance(w, b, f.white, f.black), apart) -
           imbalance_kernel(imbalance_distance(w, b, f.black, f.white), apart);
}

// The strength of each fixed row's pull, chosen so that the blended table
// meets every fixed value exactly even where the pulls overlap: the small
// linear system (pull of row j at row i) * c = (fixed - model at row i).
// A row that is its own mirror (equal material) pulls nothing; its value is 0
// by antisymmetry.
struct ImbalanceBlend {
    double coeff[IMBALANCE_FIXED_COUNT];
    bool ok;  // false when the system has no unique solution
};

inline ImbalanceBlend imbalance_blend_of(const ImbalanceModel& m) {
    ImbalanceBlend out = {};
    constexpr int n = IMBALANCE_FIXED_COUNT;
    double a[n][n + 1] = {};
    bool used[n] = {};
    for (int i = 0; i < n; i++) {
        const ImbalanceFixed& fi = IMBALANCE_FIXED[i];
        used[i] = imbalance_distance(fi.white, fi.black, fi.black, fi.white) != 0;
        for (int j = 0; j < n; j++) a[i][j] = imbalance_pull(IMBALANCE_FIXED[j], fi.white, fi.black);
        a[i][n] = fi.entry - imbalance_model_entry(m, fi.white, fi.black);
    }
    // A self-mirrored row pulls nothing and is pulled by nothing (its row and
    // column are zero): it takes no part.
    for (int i = 0; i < n; i++) {
        if (used[i]) continue;
        if (IMBALANCE_FIXED[i].entry != 0) return out;
        a[i][i] = 1.0;
    }
    // Gaussian elimination with partial pivoting.
    auto size = [](double x) { return x < 0 ? -x : x; };
    for (int c = 0; c < n; c++) {
        int pivot = c;
        for (int r = c + 1; r < n; r++)
            if (size(a[r][c]) > size(a[pivot][c])) pivot = r;
        if (size(a[pivot][c]) < 1e-9) return out;
        for (int j = 0; j <= n; j++) {
            const double t = a[c][j];
            a[c][j] = a[pivot][j], a[pivot][j] = t;
        }
        for (int r = 0; r < n; r++) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (int j = c; j <= n; j++) a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < n; i++) out.coeff[i] = a[i][n] / a[i][i];
    out.ok = true;
    return out;
}

// The fixed value of a valid index, if it has one.
inline bool imbalance_fixed_entry(uint32_t index, int* entry) {
    for (const ImbalanceFixed& f : IMBALANCE_FIXED) {
        if (index == imbalance_index_of(f.white, f.black)) return *entry = f.entry, true;
        if (index == imbalance_index_of(f.black, f.white)) return *entry = -f.entry, true;
    }
    return false;
}

// The model with the fixed values set into it and nothing blended: the table
// as it was before the blend, kept to compare against.
inline int imbalance_raw_entry(const ImbalanceModel& m, uint32_t index) {
    int fixed = 0;
    if (imbalance_fixed_entry(index, &fixed)) return fixed;
    ImbalanceSide w, b;
    imbalance_decode(index, &w, &b);
    return imbalance_model_entry(m, w, b);
}

// The table entry of a valid index: the model blended toward the fixed rows.
// The pulls of a configuration and of its mirror are exact negations summed in
// the same order, and rounding treats both signs alike, so the entries stay
// antisymmetric; the fixed rows are set exactly, whatever the rounding.
inline int imbalance_build_entry(const ImbalanceModel& m, const ImbalanceBlend& blend, uint32_t index) {
    int fixed = 0;
    if (imbalance_fixed_entry(index, &fixed)) return fixed;
    ImbalanceSide w, b;
    imbalance_decode(index, &w, &b);
    double pull = 0.0;
    for (int j = 0; j < IMBALANCE_FIXED_COUNT; j++) {
        if (blend.coeff[j] != 0.0) pull += blend.coeff[j] * imbalance_pull(IMBALANCE_FIXED[j], w, b);
    }
    const long rounded = pull >= 0 ? (long)(pull + 0.5) : -(long)(-pull + 0.5);
    return imbalance_model_entry(m, w, b) + (int)rounded;
}

// Every entry of the table of a model (IMBALANCE_SIZE of them), as the build
// writes it; false, with nothing written, when the fixed rows cannot all be met.
inline bool imbalance_build_table(const ImbalanceModel& m, int32_t* table) {
    const ImbalanceBlend blend = imbalance_blend_of(m);
    if (!blend.ok) return false;
    for (uint32_t i = 0; i < (uint32_t)IMBALANCE_SIZE; i++) table[i] = imbalance_build_entry(m, blend, i);
    return true;
}

// The same for one entry; it solves the pulls again, so for many entries take
// imbalance_blend_of once.
inline int imbalance_build_entry(const ImbalanceModel& m, uint32_t index) {
    return imbalance_build_entry(m, imbalance_blend_of(m), index);
}
