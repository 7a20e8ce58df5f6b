#include "eval/eval.h"

#include <array>
#include <atomic>
#include <cstdint>

#include "board/move.h"
#include "board/see.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "eval/recog.h"
#include "shell/measure.h"
#include "shell/option.h"

int passed_pawns_weight = 256;
int piece_activity_weight = 256;
int king_attack_weight = 256;
int piece_invasion_weight = 256;
bool pawn_holes = false;

void eval_init_parameters() {
    passed_pawns_weight = option_weight(option_get_int("Passed Pawns"));
    piece_activity_weight = option_weight(option_get_int("Piece Activity"));
    king_safety_weight = option_weight(option_get_int("King Safety"));
    king_attack_weight = option_weight(option_get_int("King Attack"));
    piece_invasion_weight = option_weight(option_get_int("Piece Invasion"));
    pawn_holes = option_get_bool("Pawn Holes");
    measure_set_parameters();  // the evaluation's own switches, outside a search too
    eval_cache_new_search();
}

// ---- Constant tables ----

// Relative 16x16 rank indexes.
constexpr int ROW_RANK1 = 4, ROW_RANK2 = 5, ROW_RANK7 = 10;

constexpr int sq(int file, int rank) { return (rank + 4) * 16 + file + 4; }
constexpr int row_of(int s) { return s >> 4; }
constexpr int col_of(int s) { return s & 15; }
// Rank index counted from `colour`'s own side (4 = its first rank).
constexpr int relative_row(int s, int colour) { return colour == WHITE ? s >> 4 : 15 - (s >> 4); }
constexpr int square_colour(int s) { return ((s & 15) + (s >> 4)) & 1; }
// King steps between two squares (0 from a square to itself).
static inline int dist(int a, int b) { return king_distance(a - b); }

// Mobility by count of reachable squares.
static constexpr std::array<int, 9> knight_mobility = {-16, -12, -8, -4, 0, 4, 8, 12, 16};
static constexpr std::array<int, 14> bishop_mobility = {-30, -25, -20, -15, -10, -5, 0,
                                                        5,   10,  15,  20,  25,  30, 35};
static constexpr std::array<int, 15> rook_mobility_opening = {-14, -12, -10, -8, -6, -4, -2, 0,
                                                              2,   4,   6,   8,  10, 12, 14};
static constexpr std::array<int, 15> rook_mobility_endgame = {-28, -24, -20, -16, -12, -8, -4, 0,
                                                              4,   8,   12,  16,  20,  24, 28};

// Attack and invasion weights by piece type (pawn, knight, bishop, rook, queen, king).
static constexpr std::array<int, 6> king_attack_piece_weight = {0, 1, 1, 2, 4, 0};
static constexpr std::array<int, 6> invasion_piece_weight = {0, 3, 3, 5, 9, 0};
// Share of the attack weight that counts, by number of attackers.
static constexpr std::array<int, 16> king_attack_scale = {0,   0,   128, 192, 224, 240, 248, 252,
                                                          254, 255, 256, 256, 256, 256, 256, 256};

// One entry per colour and square content: 1 where a man of that colour may go
// (empty or enemy), 0 on its own men and off the board.
static constexpr std::array<std::array<uint8_t, 256>, 2> make_mob_target() {
    std::array<std::array<uint8_t, 256>, 2> t{};
    for (int code = 0; code < 256; code++) {
        t[WHITE][code] = (code == EMPTY || (code & PIECE_BLACK_BIT)) && code != EDGE ? 1 : 0;
        t[BLACK][code] = (code == EMPTY || (code & PIECE_WHITE_BIT)) && code != EDGE ? 1 : 0;
    }
    return t;
}
static constexpr auto mob_target = make_mob_target();

// Knight outpost value by colour and mailbox square (ranks 4 to 6 seen from that colour).
static constexpr std::array<std::array<int8_t, 256>, 2> make_outpost() {
    constexpr int rank45[8] = {0, 2, 5, 10, 10, 5, 2, 0};
    constexpr int rank6[8] = {0, 0, 4, 5, 5, 4, 0, 0};
    std::array<std::array<int8_t, 256>, 2> t{};
    for (int f = 0; f < 8; f++) {
        for (int colour = 0; colour < 2; colour++) {
            auto at = [&](int rank) { return colour == WHITE ? sq(f, rank) : sq(f, 7 - rank); };
            t[colour][at(3)] = (int8_t)rank45[f];
            t[colour][at(4)] = (int8_t)rank45[f];
            t[colour][at(5)] = (int8_t)rank6[f];
        }
    }
    return t;
}
static constexpr auto outpost_value = make_outpost();

constexpr int chebyshev(int dr, int df) {
    int a = dr < 0 ? -dr : dr, b = df < 0 ? -df : df;
    return a > b ? a : b;
}

// King-zone lookups by the difference king - piece (offset 119), zero-terminated:
// [0] the knight jumps that land next to the king, [1..3] the bishop, rook and
// queen directions whose walk on an empty board meets a square next to the king.
// Every direction is kept, so the answer does not depend on the order of steps.
struct ZoneTable {
    int8_t steps[4][239][9];
};
static constexpr ZoneTable make_zone_table() {
    ZoneTable z{};
    constexpr int knight[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}};
    constexpr int diag[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    constexpr int line[4][2] = {{-1, 0}, {0, -1}, {0, 1}, {1, 0}};
    for (int dr = -7; dr <= 7; dr++) {
        for (int df = -7; df <= 7; df++) {
            const int d = dr * 16 + df + 119;
            int n = 0;
            for (auto& j : knight) {
                if (chebyshev(dr - j[0], df - j[1]) == 1) z.steps[0][d][n++] = (int8_t)(j[0] * 16 + j[1]);
            }
            for (int type = 1; type <= 3; type++) {
                n = 0;
                for (int k = 0; k < 8; k++) {
                    const int* s = k < 4 ? diag[k] : line[k - 4];
                    if ((type == 1 && k >= 4) || (type == 2 && k < 4)) continue;
                    for (int step = 1; step <= 8; step++) {
                        if (chebyshev(dr - step * s[0], df - step * s[1]) == 1) {
                            z.steps[type][d][n++] = (int8_t)(s[0] * 16 + s[1]);
                            break;
                        }
                    }
                }
            }
        }
    }
    return z;
}
static constexpr ZoneTable zone_table = make_zone_table();
inline const int8_t* zone_steps(int nbrq, int d) { return zone_table.steps[nbrq][d + 119]; }

static inline bool within_two(int a, int b) { return king_distance(a - b) <= 2; }

// By the king's 64-square index: bit i set where a knight on square i has a
// jump landing on a board square next to the king. This is the knight's zone
// test, read off once instead of trying its jumps.
static constexpr std::array<uint64_t, 64> make_knight_zone() {
    std::array<uint64_t, 64> t{};
    constexpr int knight[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}};
    for (int k = 0; k < 64; k++) {
        for (int from = 0; from < 64; from++) {
            for (auto& j : knight) {
                const int r = from / 8 + j[0], f = from % 8 + j[1];
                if (r >= 0 && r <= 7 && f >= 0 && f <= 7 && chebyshev(r - k / 8, f - k % 8) == 1)
                    t[k] |= 1ull << from;
            }
        }
    }
    return t;
}
static constexpr auto knight_zone = make_knight_zone();
// It agrees with the knight's row of the zone table, tried jump by jump.
static constexpr bool knight_zone_agrees() {
    for (int k = 0; k < 64; k++) {
        for (int from = 0; from < 64; from++) {
            const int d = (k / 8 - from / 8) * 16 + (k % 8 - from % 8);
            bool reached = false;
            for (const int8_t* j = zone_table.steps[0][d + 119]; *j != 0; j++) {
                const int s = (from / 8 + 4) * 16 + from % 8 + 4 + *j;  // mailbox square
                if ((s >> 4) >= 4 && (s >> 4) <= 11 && (s & 15) >= 4 && (s & 15) <= 11) reached = true;
            }
            if (reached != (((knight_zone[k] >> from) & 1) != 0)) return false;
        }
    }
    return true;
}
static_assert(knight_zone_agrees(), "the knight zone table and the zone table agree");
// The 64-square index of a board square of the mailbox.
static inline int index64(int s) { return (s >> 4) * 8 + (s & 15) - 36; }
static inline bool knight_reaches_zone(int from, int king) { return (knight_zone[index64(king)] >> index64(from)) & 1; }

// The knight's steps; the mobility count is a sum, so their order does not matter.
static constexpr int knight_jumps[8] = {-33, -31, -18, -14, 14, 18, 31, 33};

// ---- Terms (white's point of view, added to op and eg) ----

static bool colour_has_pieces(const Board* b, int colour) { return b->piece_count[colour] > 1; }

static int passer_square(int column, int relative, int colour) {
    return (colour == WHITE ? relative : 15 - relative) * 16 + column;
}

// The terms marked always_inline run once per evaluation: inlined, they spare the calls.
[[gnu::always_inline]]
static inline void eval_passer(const Board* b, const PawnInfo* pi, int qsearch, int* op, int* eg) {
    int opening[2] = {0, 0}, endgame[2] = {0, 0};
    for (int c = 0; c < 2; c++) {
        const int o = c ^ 1;
        const int step = pawn_step(c);
        const int my_king = king_square(b, c);
        const int their_king = king_square(b, o);
        for (int files = pi->passed_files[c]; files != 0; files &= files - 1) {
            const int column = __builtin_ctz(files) + 4;
            const int r = bit_highest[b->pawn_file_bits[c][column]];
            const int s = passer_square(column, r, c);
            const int bonus = passer_bonus[r];
            const int front = s + step;
            const int promo = passer_square(column, 11, c);
            const bool escorted = dist(my_king, promo) <= 1 && dist(my_king, s) <= 1;

            opening[c] += 10 + (60 * bonus + 128) / 256;
            // Without a rank bonus the base below scales to nothing, so its
            // exchange and race tests would be wasted work.
            if (bonus == 0) {
                endgame[c] += 20;
                continue;
            }

            int base = 0;
            bool unstoppable = false;
            if (!colour_has_pieces(b, o)) {
                bool path_free = true;
                for (int t = front; t != promo + step; t += step) {
                    if (b->squares[t] & colour_bit(c)) path_free = false;
                }
                if (path_free) {
                    int d = dist(promo, r == ROW_RANK2 ? front : s);
                    if (b->side_to_move == o) d++;
                    unstoppable = d < dist(promo, their_king);
                }
                if (!unstoppable && escorted && (col_of(my_king) != column || (column != 4 && column != 11)))
                    unstoppable = true;
                if (unstoppable) base = 920 - 5 * dist(front, my_king) + 20 * dist(front, their_king);
            }
            if (!unstoppable) {
                base = 120;
                if (b->squares[front] == EMPTY) {
                    int push = move_make(s, front);
                    if (on_back_rank[front]) push |= MOVE_PROMOTE | (3 << 12);
                    if (see_move(push, b) >= 0) base = 180;
                }
                if (escorted && col_of(my_king) != column) {
                    base += 175;
                } else {
                    base += -5 * dist(front, my_king) + 20 * dist(front, their_king);
                }
            }
            if (qsearch && r == ROW_RANK7 && b->side_to_move == c && base < 800) {
                // The search is about to try the promotion itself.
                const int code = b->squares[promo];
                if (code == EMPTY || (b->squares[promo - 1] & colour_bit(o)) || (b->squares[promo + 1] & colour_bit(o)))
                    base /= 2;
            }
            endgame[c] += 20 + (bonus * base + 128) / 256;
        }
    }
    *op += (opening[WHITE] - opening[BLACK]) * passed_pawns_weight / 256;
    *eg += (endgame[WHITE] - endgame[BLACK]) * passed_pawns_weight / 256;
}

[[gnu::always_inline]]
static inline void eval_patterns(const Board* b, int* op, int* eg) {
    const uint8_t* s = b->squares;
    int both = 0, opening = 0;
    // Bishops shut in by a pawn.
    if ((s[sq(0, 6)] == WB && s[sq(1, 5)] == BP) || (s[sq(1, 7)] == WB && s[sq(2, 6)] == BP)) both -= 100;
    if ((s[sq(7, 6)] == WB && s[sq(6, 5)] == BP) || (s[sq(6, 7)] == WB && s[sq(5, 6)] == BP)) both -= 100;
    if ((s[sq(0, 1)] == BB && s[sq(1, 2)] == WP) || (s[sq(1, 0)] == BB && s[sq(2, 1)] == WP)) both += 100;
    if ((s[sq(7, 1)] == BB && s[sq(6, 2)] == WP) || (s[sq(6, 0)] == BB && s[sq(5, 1)] == WP)) both += 100;
    if (s[sq(0, 5)] == WB && s[sq(1, 4)] == BP) both -= 50;
    if (s[sq(7, 5)] == WB && s[sq(6, 4)] == BP) both -= 50;
    if (s[sq(0, 2)] == BB && s[sq(1, 3)] == WP) both += 50;
    if (s[sq(7, 2)] == BB && s[sq(6, 3)] == WP) both += 50;
    // Centre pawns held back in front of their own bishop.
    if (s[sq(3, 1)] == WP && s[sq(3, 2)] != EMPTY && s[sq(2, 0)] == WB) opening -= 50;
    if (s[sq(4, 1)] == WP && s[sq(4, 2)] != EMPTY && s[sq(5, 0)] == WB) opening -= 50;
    if (s[sq(3, 6)] == BP && s[sq(3, 5)] != EMPTY && s[sq(2, 7)] == BB) opening += 50;
    if (s[sq(4, 6)] == BP && s[sq(4, 5)] != EMPTY && s[sq(5, 7)] == BB) opening += 50;
    // A rook trapped by its own uncastled king; not while castling that way
    // can still free it (a Chess960 start).
    const int rights = b->castle_rights;
    if ((s[sq(2, 0)] == WK || s[sq(1, 0)] == WK) && (s[sq(0, 0)] == WR || s[sq(0, 1)] == WR || s[sq(1, 0)] == WR) &&
        !(rights & CASTLE_WHITE_LONG))
        opening -= 50;
    if ((s[sq(5, 0)] == WK || s[sq(6, 0)] == WK) && (s[sq(7, 0)] == WR || s[sq(7, 1)] == WR || s[sq(6, 0)] == WR) &&
        !(rights & CASTLE_WHITE_SHORT))
        opening -= 50;
    if ((s[sq(2, 7)] == BK || s[sq(1, 7)] == BK) && (s[sq(0, 7)] == BR || s[sq(0, 6)] == BR || s[sq(1, 7)] == BR) &&
        !(rights & CASTLE_BLACK_LONG))
        opening += 50;
    if ((s[sq(5, 7)] == BK || s[sq(6, 7)] == BK) && (s[sq(7, 7)] == BR || s[sq(7, 6)] == BR || s[sq(6, 7)] == BR) &&
        !(rights & CASTLE_BLACK_SHORT))
        opening += 50;
    *op += both + opening;
    *eg += both;
}

// Both terms below depend on one byte of file bits (bit i: relative rank i);
// they are read from tables over the 256 byte values.
static constexpr std::array<int8_t, 256> make_shelter_value() {
    std::array<int8_t, 256> t{};
    for (int bits = 0; bits < 256; bits++) {
        if (bits == 0) {
            t[bits] = 40;
            continue;
        }
        int low = 0;
        while (!(bits & (1 << low))) low++;
        const int r = 7 - low;  // 11 - rank index of the rearmost pawn
        t[bits] = (int8_t)(36 - r * r);
    }
    return t;
}
static constexpr auto shelter_value = make_shelter_value();

// By the enemy's file bits: the row of its most advanced pawn seen from us.
static constexpr std::array<int8_t, 256> make_storm_value() {
    std::array<int8_t, 256> t{};
    for (int bits = 1; bits < 256; bits++) {
        int high = 7;
        while (!(bits & (1 << high))) high--;
        const int row = 11 - high;
        t[bits] = (int8_t)(row == 8 ? 10 : row == 7 ? 20 : row == 6 ? 30 : 0);
    }
    return t;
}
static constexpr auto storm_value = make_storm_value();

// Shelter of `colour`'s pawn on a column, looking from rank index `from` up.
static inline int shelter(const Board* b, int colour, int column, int from) {
    return shelter_value[b->pawn_file_bits[colour][column] & bits_from[from]];
}

// Enemy pawn storm on a column: the closer the enemy's most advanced pawn, the more.
static inline int storm(const Board* b, int colour, int column) {
    return storm_value[b->pawn_file_bits[colour ^ 1][column]];
}

// Shelter of the three columns around `centre` (edge columns dropped), doubled in the middle.
static int shelter_group(const Board* b, int colour, int centre, int from, int* storms) {
    int g = 2 * shelter(b, colour, centre, from);
    int st = storm(b, colour, centre);
    if (centre > 4) {
        g += shelter(b, colour, centre - 1, from);
        st += storm(b, colour, centre - 1);
    }
    if (centre < 11) {
        g += shelter(b, colour, centre + 1, from);
        st += storm(b, colour, centre + 1);
    }
    if (g == 0) g = 11;
    *storms = st;
    return g + st;
}

[[gnu::always_inline]]
static inline void eval_king_shelter(const Board* b, const MaterialInfo* mi, int* op) {
    for (int c = 0; c < 2; c++) {
        if ((mi->cflags[c] & CFLAG_KING_DANGER) == 0) continue;
        const int k = king_square(b, c);
        int storms = 0, unused = 0;
        const int g = shelter_group(b, c, col_of(k), relative_row(k, c), &storms);
        int h = g;
        const int short_right = c == WHITE ? CASTLE_WHITE_SHORT : CASTLE_BLACK_SHORT;
        const int long_right = c == WHITE ? CASTLE_WHITE_LONG : CASTLE_BLACK_LONG;
        if (b->castle_rights & short_right) {
            const int s = shelter_group(b, c, 10, ROW_RANK1, &unused);
            if (s < h) h = s;
        }
        if (b->castle_rights & long_right) {
            const int s = shelter_group(b, c, 5, ROW_RANK1, &unused);
            if (s < h) h = s;
        }
        int penalty = (g + h) / 2 + storms;
        if (king_safety_weight != 256) penalty = penalty * king_safety_weight / 256;
        *op += c == WHITE ? -penalty : penalty;
    }
}

// Does the bishop, rook or queen on `from` reach the zone around the king on
// `king`? (Knights read knight_reaches_zone.)
static bool attacks_king_zone(const Board* b, int code, int from, int king) {
    const int d = king - from;
    const int8_t* steps = zone_steps(nbrq_index[code], d);
    // The measured alternative: the walk must reach a square next to the king.
    const bool next_to_king = measure_alt(MEASURE_ALT_KING_ZONE);
    for (; *steps != 0; steps++) {
        int s = from + *steps;
        while (true) {
            if (next_to_king ? king_distance(s - king) <= 1 && b->squares[s] != EDGE : within_two(s, king)) {
                return true;
            }
            if (b->squares[s] != EMPTY) break;
            s += *steps;
        }
    }
    return false;
}

[[gnu::always_inline]]
static inline void eval_king_attack(const Board* b, const MaterialInfo* mi, const PawnInfo* pi, int* op, int* eg) {
    const int pawns = b->pawn_count[WHITE] + b->pawn_count[BLACK];
    for (int c = 0; c < 2; c++) {
        const int o = c ^ 1;
        const int sign = o == WHITE ? 1 : -1;  // the attacker's gains
        const int k = king_square(b, c);
        const bool danger = (mi->cflags[c] & CFLAG_KING_DANGER) != 0;
        const bool seventh_matters = (pi->flags[c] & PAWN_FLAG_ON_SECOND_RANK) || relative_row(k, c) == ROW_RANK1;
        int attackers = 0, attack_weight = 0, invaders = 0, invasion_weight = 0;
        int seventh_op = 0, seventh_eg = 0;
        for (const int* p = b->piece_list[o] + 1; *p != 0; p++) {
            const int s = *p;
            const int code = b->squares[s];
            const int type = type_of_piece[code];
            if (danger && (type == TYPE_KNIGHT ? knight_reaches_zone(s, k) : attacks_king_zone(b, code, s, k))) {
                attackers++;
                attack_weight += king_attack_piece_weight[type];
            }
            const int row = relative_row(s, o);
            if (row >= 8) {
                invaders++;
                invasion_weight += invasion_piece_weight[type];
            }
            if (row == ROW_RANK7 && seventh_matters) {
                if (type == TYPE_ROOK) {
                    seventh_op += 20;
                    seventh_eg += 40;
                } else if (type == TYPE_QUEEN) {
                    seventh_op += 10;
                    seventh_eg += 20;
                }
            }
        }
        *op += sign * seventh_op;
        *eg += sign * seventh_eg;
        int invasion = invasion_weight * invaders * pawns / 16;
        if (piece_invasion_weight != 256) invasion = invasion * piece_invasion_weight / 256;
        *op += sign * invasion;
        if (attackers >= 2) {
            int a = attack_weight * 20 * king_attack_scale[attackers] / 256;
            const int limit = 256 - 16 * pawns;
            if (mi->phase < limit) a += (limit - mi->phase) * a / 1280;
            if (king_attack_weight != 256) a = a * king_attack_weight / 256;
            *op += sign * a;
        }
    }
}

// Is the empty square `s` attacked by a pawn of `enemy`?
static inline bool pawn_guarded(const Board* b, int s, int enemy) {
    const int pawn = enemy == WHITE ? WP : BP;
    const int back = -pawn_step(enemy);
    return b->squares[s + back - 1] == pawn || b->squares[s + back + 1] == pawn;
}

// Mobility count along one slider direction; with Holes, empty squares guarded
// by enemy pawns do not count.
template <bool Holes>
static inline int ray_count(const Board* b, int from, int step, int colour) {
    if (!Holes) {
        // Without holes every empty square counts: the count is the distance
        // to the first man (or the edge), read off the occupancy.
        const int f64 = sq64_of_square[from];
        const int t64 = board_first_blocker(b, f64, step);
        if (t64 < 0) return ray_length(f64, step);
        const int t = square_of_sq64[t64];
        return king_distance(t - from) - 1 + mob_target[colour][b->squares[t]];
    }
    int n = 0;
    int s = from + step;
    while (b->squares[s] == EMPTY) {
        if (!Holes || !pawn_guarded(b, s, colour ^ 1)) n++;
        s += step;
    }
    return n + mob_target[colour][b->squares[s]];
}

template <bool Holes>
static inline int square_count(const Board* b, int s, int colour) {
    const int code = b->squares[s];
    if (Holes && code == EMPTY) return pawn_guarded(b, s, colour ^ 1) ? 0 : 1;
    return mob_target[colour][code];
}

// Knight outpost: with Holes, a square no enemy pawn can ever attack (no enemy
// pawn ahead on the neighbouring files); otherwise no enemy pawn on the two
// squares that attack it nor on the two from which a pawn could step there.
template <bool Holes>
static inline int knight_outpost(const Board* b, int s, int colour) {
    const int value = outpost_value[colour][s];
    if (value == 0) return 0;
    const int enemy = colour ^ 1;
    const int fwd = pawn_step(colour);
    const int enemy_pawn = enemy == WHITE ? WP : BP;
    if (Holes) {
        const int col = col_of(s);
        const int ahead = bit_reverse[b->pawn_file_bits[enemy][col - 1]] | bit_reverse[b->pawn_file_bits[enemy][col + 1]];
        if (ahead & bits_above[relative_row(s, colour)]) return 0;
    } else {
        const uint8_t* q = b->squares;
        if (q[s + fwd - 1] == enemy_pawn || q[s + fwd + 1] == enemy_pawn || q[s + 2 * fwd - 1] == enemy_pawn ||
            q[s + 2 * fwd + 1] == enemy_pawn)
            return 0;
    }
    const int own_pawn = colour == WHITE ? WP : BP;
    const int defenders = (b->squares[s - fwd - 1] == own_pawn) + (b->squares[s - fwd + 1] == own_pawn);
    return value * defenders;
}

template <bool Holes>
static void piece_activity(const Board* b, const MaterialInfo* mi, int* op, int* eg) {
    int opening[2] = {0, 0}, endgame[2] = {0, 0};
    for (int c = 0; c < 2; c++) {
        const int o = c ^ 1;
        const int their_king = king_square(b, o);
        const bool their_danger = (mi->cflags[o] & CFLAG_KING_DANGER) != 0;
        int po = 0, pe = 0;
        for (const int* p = b->piece_list[c] + 1; *p != 0; p++) {
            const int s = *p;
            switch (type_of_piece[b->squares[s]]) {
            case TYPE_KNIGHT: {
                int n = 0;
                for (int j : knight_jumps) n += square_count<Holes>(b, s + j, c);
                po += knight_mobility[n];
                pe += knight_mobility[n];
                po += knight_outpost<Holes>(b, s, c);
                break;
            }
            case TYPE_BISHOP: {
                const int n = ray_count<Holes>(b, s, -17, c) + ray_count<Holes>(b, s, -15, c) +
                              ray_count<Holes>(b, s, 15, c) + ray_count<Holes>(b, s, 17, c);
                po += bishop_mobility[n];
                pe += bishop_mobility[n];
                break;
            }
            case TYPE_ROOK: {
                const int n = ray_count<Holes>(b, s, -16, c) + ray_count<Holes>(b, s, -1, c) +
                              ray_count<Holes>(b, s, 1, c) + ray_count<Holes>(b, s, 16, c);
                po += rook_mobility_opening[n] - 10;
                pe += rook_mobility_endgame[n] - 10;
                const int col = col_of(s);
                if (b->pawn_file_bits[c][col] == 0) {
                    const int bonus = b->pawn_file_bits[o][col] == 0 ? 20 : 10;
                    po += bonus;
                    pe += bonus;
                    if (their_danger) {
                        const int kc = col_of(their_king);
                        if (kc == col) {
                            po += 20;
                        } else if (kc == col - 1 || kc == col + 1) {
                            po += 10;
                        }
                    }
                }
                break;
            }
            case TYPE_QUEEN: {
                const int d = taxi_distance(their_king - s);
                po += 10 - d;
                pe += 10 - d;
                break;
            }
            }
        }
        opening[c] = po;
        endgame[c] = pe;
    }
    *op += (opening[WHITE] - opening[BLACK]) * piece_activity_weight / 256;
    *eg += (endgame[WHITE] - endgame[BLACK]) * piece_activity_weight / 285;
}

static void eval_piece_activity(const Board* b, const MaterialInfo* mi, int* op, int* eg) {
    piece_activity<false>(b, mi, op, eg);
}

// The "Pawn Holes" variant: squares an enemy pawn attacks give no mobility.
static void eval_piece_activity_holes(const Board* b, const MaterialInfo* mi, int* op, int* eg) {
    piece_activity<true>(b, mi, op, eg);
}

static inline int blend(int opening, int endgame, int phase) {
    return (opening * (256 - phase) + endgame * phase) / 256;
}

// The window-free values an evaluation passes through, for the cache: the
// side to move's values at the two lazy exits, whether those exits apply, and
// white's final value before the fifty-move fade. `reached` counts the values
// found (1 to 3): an evaluation that left at an exit never computed the rest.
struct EvalStages {
    bool lazy;
    int reached;
    int first_exit;
    int second_exit;
    int scaled;
};

static inline int lazy_margin_first(bool wide) { return wide ? 400 : 340; }
static inline int lazy_margin_second(bool wide) { return wide ? 200 : 135; }

// The last step but one of every full evaluation: the fade towards the
// fifty-move draw (the side to move's view follows).
static inline int fifty_fade(const Board* b, int v) {
    const int n = 100 - b->fifty_count;
    if (n < 32) v = n < 0 ? 0 : n * v / 32;
    return v;
}

// The one evaluation; Trace records every term and skips nothing (full window).
// With `stages` it also records what the cache keeps.
template <bool Trace>
static int evaluate_impl(Board* b, int alpha, int beta, int qsearch, int thread, EvalBreakdown* bd,
                         EvalStages* stages) {
    const int stm = b->side_to_move;
    int opening = stm == WHITE ? 20 : -20;
    int endgame = stm == WHITE ? 10 : -10;
    int mark_op = 0, mark_eg = 0;
    auto record = [&](EvalTerm* term) {
        if (Trace) {
            term->opening = opening - mark_op;
            term->endgame = endgame - mark_eg;
            mark_op = opening;
            mark_eg = endgame;
        }
    };
    record(Trace ? &bd->tempo : nullptr);

    MaterialInfo mi;
    material_get(&mi, b, thread);
    opening += mi.opening;
    endgame += mi.endgame;
    record(Trace ? &bd->material : nullptr);
    opening += b->pst_opening;
    endgame += b->pst_endgame;
    record(Trace ? &bd->pst : nullptr);

    PawnInfo pi;
    pawn_get(&pi, b, thread);
    opening += pi.opening;
    endgame += pi.endgame;
    record(Trace ? &bd->pawns : nullptr);

    int mul[2] = {mi.mul[WHITE], mi.mul[BLACK]};
    if (eval_draw_may_apply(&mi)) eval_draw(b, &mi, &pi, mul);
    if (Trace) {
        bd->phase = mi.phase;
        bd->material_mul[WHITE] = mi.mul[WHITE];
        bd->material_mul[BLACK] = mi.mul[BLACK];
        bd->draw_mul[WHITE] = mul[WHITE];
        bd->draw_mul[BLACK] = mul[BLACK];
        bd->opposite_bishops = false;
    }
    if (mul[WHITE] == 0 && mul[BLACK] == 0) {
        if (Trace) {
            bd->mul[WHITE] = bd->mul[BLACK] = 0;
            bd->blended = bd->scaled = bd->fifty_faded = bd->value = 0;
        }
        if (stages != nullptr) {
            stages->lazy = false;
            stages->reached = 3;
            stages->scaled = 0;
        }
        return 0;
    }

    eval_passer(b, &pi, qsearch, &opening, &endgame);
    record(Trace ? &bd->passers : nullptr);
    eval_patterns(b, &opening, &endgame);
    record(Trace ? &bd->patterns : nullptr);
    eval_king_shelter(b, &mi, &opening);
    record(Trace ? &bd->shelter : nullptr);

    if (mi.flags & MAT_FLAG_OPP_BISHOPS) {
        if (square_colour(b->piece_list[WHITE][1]) != square_colour(b->piece_list[BLACK][1])) {
            mul[WHITE] /= 2;
            mul[BLACK] /= 2;
            if (Trace) bd->opposite_bishops = true;
        }
    }

    const bool lazy = !Trace && b->piece_count[WHITE] > 3 && b->piece_count[BLACK] > 3 && mul[WHITE] == 16 &&
                      mul[BLACK] == 16;
    const bool wide = alpha + 1 < beta;
    if (stages != nullptr) {
        stages->lazy = lazy;
        stages->reached = 0;
    }
    if (lazy) {
        int v = blend(opening, endgame, mi.phase);
        if (stm == BLACK) v = -v;
        if (stages != nullptr) {
            stages->first_exit = v;
            stages->reached = 1;
        }
        const int margin = lazy_margin_first(wide);
        if (v - margin >= beta || v + margin <= alpha) return v;
    }

    eval_king_attack(b, &mi, &pi, &opening, &endgame);
    record(Trace ? &bd->king_attack : nullptr);

    if (lazy) {
        int v = blend(opening, endgame, mi.phase);
        if (stm == BLACK) v = -v;
        if (stages != nullptr) {
            stages->second_exit = v;
            stages->reached = 2;
        }
        const int margin = lazy_margin_second(wide);
        if (v - margin >= beta || v + margin <= alpha) return v;
    }

    if (pawn_holes) {
        eval_piece_activity_holes(b, &mi, &opening, &endgame);
    } else {
        eval_piece_activity(b, &mi, &opening, &endgame);
    }
    record(Trace ? &bd->activity : nullptr);

    int v = blend(opening, endgame, mi.phase);
    if (Trace) {
        bd->total.opening = opening;
        bd->total.endgame = endgame;
        bd->mul[WHITE] = mul[WHITE];
        bd->mul[BLACK] = mul[BLACK];
        bd->blended = v;
    }
    if (mul[WHITE] < 16 && v > 0) v = v * mul[WHITE] / 16;
    if (mul[BLACK] < 16 && v < 0) v = -((-v) * mul[BLACK] / 16);
    if (Trace) bd->scaled = v;
    if (stages != nullptr) {
        stages->scaled = v;
        stages->reached = 3;
    }

    v = fifty_fade(b, v);
    if (Trace) bd->fifty_faded = v;

    if (stm == BLACK) v = -v;
    if (Trace) bd->value = v;
    return v;
}

int evaluate(Board* board, int alpha, int beta, int qsearch, int thread) {
    return evaluate_impl<false>(board, alpha, beta, qsearch, thread, nullptr, nullptr);
}

void evaluate_breakdown(Board* board, EvalBreakdown* out, int thread) {
    *out = EvalBreakdown{};
    evaluate_impl<true>(board, -32767, 32767, 0, thread, out, nullptr);
}

// ---- The evaluation cache ----

// One slot: the position key (with the stand-pat mark mixed in) and the
// stages of its evaluation. `tag` is date << 3 | lazy << 2 | reached; a slot of
// another date, or that reached nothing (a zeroed one), is empty.
struct EvalCacheEntry {
    uint64_t key;
    int16_t first_exit;
    int16_t second_exit;
    int16_t scaled;
    uint16_t tag;
};
static_assert(sizeof(EvalCacheEntry) == 16, "an evaluation cache slot is 16 bytes");

constexpr int EVAL_CACHE_SIZE = 1 << 16;
constexpr int EVAL_CACHE_DATES = 1 << 13;
// The stand-pat evaluation differs from the other by one passed-pawn rule: its key differs by this.
constexpr uint64_t EVAL_QSEARCH_KEY = 0x9E3779B97F4A7C15ull;

// Per thread, each on its own cache lines; only its own thread touches it.
struct alignas(64) EvalCache {
    EvalCacheEntry entry[EVAL_CACHE_SIZE];
    int date;         // the date of its current slots
    uint32_t search;  // the search that date belongs to
};
// As many as the pawn tables: one per search thread.
static EvalCache eval_caches[PAWN_THREADS];
// Counts the searches. Each thread moves its own cache to a new date when it
// first evaluates in a new search, so no thread writes another's cache.
static std::atomic<uint32_t> eval_cache_search{1};

void eval_cache_new_search() { eval_cache_search.fetch_add(1, std::memory_order_relaxed); }

static inline EvalCache* eval_cache_of(int thread) {
    EvalCache* cache = &eval_caches[thread];
    const uint32_t search = eval_cache_search.load(std::memory_order_relaxed);
    if (cache->search != search) {
        cache->search = search;
        if (++cache->date == EVAL_CACHE_DATES) {
            // After every date has been used, the old slots would look current again.
            for (EvalCacheEntry& e : cache->entry) e = EvalCacheEntry{};
            cache->date = 1;
        }
    }
    return cache;
}

static inline bool fits_int16(int v) { return v >= INT16_MIN && v <= INT16_MAX; }

int evaluate_cached(Board* board, int alpha, int beta, int qsearch, int thread) {
    EvalCache* cache = eval_cache_of(thread);
    const uint64_t key = board->hash_key ^ (qsearch ? EVAL_QSEARCH_KEY : 0);
    EvalCacheEntry* e = &cache->entry[key & (EVAL_CACHE_SIZE - 1)];
    if (e->key == key && (e->tag >> 3) == cache->date && (e->tag & 3) != 0) {
        // Replay the lazy exits of evaluate_impl with this window.
        const bool wide = alpha + 1 < beta;
        const int reached = e->tag & 3;
        bool known = true;
        if (e->tag & 4) {
            const int v = e->first_exit;
            const int margin = lazy_margin_first(wide);
            if (v - margin >= beta || v + margin <= alpha) return v;
            known = reached >= 2;
            if (known) {
                const int w = e->second_exit;
                const int margin2 = lazy_margin_second(wide);
                if (w - margin2 >= beta || w + margin2 <= alpha) return w;
                known = reached >= 3;
            }
        }
        if (known) {
            const int v = fifty_fade(board, e->scaled);
            return board->side_to_move == BLACK ? -v : v;
        }
    }
    EvalStages stages{};
    const int v = evaluate_impl<false>(board, alpha, beta, qsearch, thread, nullptr, &stages);
    if (stages.reached > 0 && fits_int16(stages.scaled) && fits_int16(stages.first_exit) &&
        fits_int16(stages.second_exit)) {
        e->key = key;
        e->first_exit = (int16_t)stages.first_exit;
        e->second_exit = (int16_t)stages.second_exit;
        e->scaled = (int16_t)stages.scaled;
        e->tag = (uint16_t)(cache->date << 3 | (stages.lazy ? 4 : 0) | stages.reached);
    }
    return v;
}
