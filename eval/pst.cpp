// Piece-square tables built by rule from short per-file and per-rank profiles.
#include "eval/pst.h"

#include <cstring>

#include "board/board.h"
#include "shell/option.h"

int16_t pst[12][64][2];
int16_t pst_base[12][64][2];
int16_t pst_learn[12][64][2];

int pst_weight = 256;
int pawn_structure_weight = 256;
int king_safety_weight = 256;

namespace {

// Index 0..7 = file a..h or rank 1..8.
constexpr int pawn_file[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int knight_line[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
constexpr int knight_rank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr int bishop_line[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int rook_file[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr int queen_line[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int king_file[8] = {3, 4, 2, 0, 0, 2, 4, 3};
constexpr int king_rank[8] = {1, 0, -2, -3, -3, -2, -1, -2};

// Endgame king tables by [rank][file].
constexpr int king_centre_row[4][8] = {
    {-3, -2, -1, 0, 0, -1, -2, -3},
    {-2, -1, 0, 1, 1, 0, -1, -2},
    {-1, 0, 1, 2, 2, 1, 0, -1},
    {0, 1, 2, 3, 3, 2, 1, 0},
};
constexpr int king_corner_row[2][8] = {
    {-2, -1, 0, 0, 0, 0, -1, -2},
    {-1, 0, 0, 0, 0, 0, 0, -1},
};

int king_centre(int rank, int file) { return king_centre_row[rank < 4 ? rank : 7 - rank][file]; }

// -4 on the edge, 0 on the next ring, 4 on the ring c3..f6, 5 in the centre four.
int king_edge(int rank, int file) {
    // The ring is the distance to the nearest edge, by rank or by file: b3 has 2 and 1, so ring 1
    // and value 0.
    int ring = rank < 7 - rank ? rank : 7 - rank;
    int f = file < 7 - file ? file : 7 - file;
    if (f < ring) ring = f;
    static constexpr int by_ring[4] = {-4, 0, 4, 5};
    return by_ring[ring];
}

int king_corner(int rank, int file) {
    int r = rank < 4 ? rank : 7 - rank;
    return r < 2 ? king_corner_row[r][file] : 0;
}

// Division truncates toward zero, so signs are treated alike: at weight 128, 15 gives 7 and -15
// gives -7.
int scaled(int v, int weight) { return v * weight / 256; }

// Works in place, so a second call for the same kind would compound the weights; pst_build calls
// it once per white kind on fresh values.
void scale_kind(int kind, int opening_weight, int endgame_weight) {
    for (int sq = 0; sq < 64; sq++) {
        pst[kind][sq][0] = (int16_t)scaled(pst[kind][sq][0], opening_weight);
        pst[kind][sq][1] = (int16_t)scaled(pst[kind][sq][1], endgame_weight);
    }
}

bool on_long_diagonal(int rank, int file) { return rank == file || rank + file == 7; }

}  // namespace

void pst_build(int pst_w, int pawn_w, int king_w) {
    memset(pst, 0, sizeof pst);
    for (int sq = 0; sq < 64; sq++) {
        int r = sq / 8, f = sq % 8;

        int16_t* p = pst[KIND_WP][sq];
        // The endgame half stays 0 from the memset. With the centre bonus below, d4 gets 5 + 20 =
        // 25, d3 and d5 get 15.
        p[0] = (int16_t)(5 * pawn_file[f]);
        if (f == 3 || f == 4) {
            if (r == 2 || r == 4) p[0] += 10;
            if (r == 3) p[0] += 20;
        }

        int16_t* n = pst[KIND_WN][sq];
        n[0] = n[1] = (int16_t)(5 * knight_line[f] + 5 * knight_line[r]);
        n[0] += (int16_t)(5 * knight_rank[r]);
        // Opening only: a knight on a8 gets -40 + 5 - 100 = -135, while its endgame value stays
        // -40.
        if (sq == 56 || sq == 63) n[0] -= 100;

        int16_t* b = pst[KIND_WB][sq];
        b[0] = (int16_t)(2 * bishop_line[f] + 2 * bishop_line[r]);
        b[1] = (int16_t)(3 * bishop_line[f] + 3 * bishop_line[r]);
        if (r == 0) b[0] -= 10;
        if (on_long_diagonal(r, f)) b[0] += 4;

        pst[KIND_WR][sq][0] = (int16_t)(3 * rook_file[f]);

        int16_t* q = pst[KIND_WQ][sq];
        q[1] = (int16_t)(4 * queen_line[f] + 4 * queen_line[r]);
        if (r == 0) q[0] -= 5;

        int16_t* k = pst[KIND_WK][sq];
        // Draws the king to the centre: e4 gets 15 + 25 + 0 = 40, a1 gets -15 - 20 - 2 = -37.
        k[1] = (int16_t)(5 * king_centre(r, f) + 5 * king_edge(r, f) + king_corner(r, f));
        // Prefers the b- and g-files on the first rank: g1 gets 40 + 10 = 50, e1 only 10.
        k[0] = (int16_t)(10 * king_file[f] + 10 * king_rank[r]);
    }
    scale_kind(KIND_WP, pawn_w, pawn_w);
    scale_kind(KIND_WN, pst_w, pst_w);
    scale_kind(KIND_WB, pst_w, pst_w);
    scale_kind(KIND_WR, pst_w, pst_w);
    scale_kind(KIND_WQ, pst_w, pst_w);
    // The king weight touches the opening half alone; the endgame half follows the piece-square
    // weight.
    scale_kind(KIND_WK, king_w, pst_w);

    // Black rows: the rank mirror of white's, negated.
    for (int kind = KIND_WP; kind <= KIND_WK; kind += 2) {
        for (int sq = 0; sq < 64; sq++) {
            // sq ^ 56 flips the rank and keeps the file: a black pawn on d5 (35) reads white's d4
            // (27), so -25 at full weight. This must follow the scaling, which covers the white
            // kinds only.
            pst[kind + 1][sq][0] = (int16_t)-pst[kind][sq ^ 56][0];
            pst[kind + 1][sq][1] = (int16_t)-pst[kind][sq ^ 56][1];
        }
    }
    // Taken once both colours are filled and weighted, since pst_restore copies this back over the
    // whole of pst.
    memcpy(pst_base, pst, sizeof pst);
    memset(pst_learn, 0, sizeof pst_learn);
}

void pst_init() {
    pst_weight = option_weight(option_get_int("Piece Square Tables"));
    pawn_structure_weight = option_weight(option_get_int("Pawn Structure"));
    king_safety_weight = option_weight(option_get_int("King Safety"));
    pst_build(pst_weight, pawn_structure_weight, king_safety_weight);
}

void pst_restore() { memcpy(pst, pst_base, sizeof pst); }
