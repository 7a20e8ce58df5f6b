// The material table: what the bare material of a position means (balance,
// phase, small-endgame codes, draw flags and per-side scale factors), computed
// once per material configuration and cached per search thread.
#pragma once

#include <cstdint>

#include "board/board.h"

// Recogniser codes: the exact configuration, kings always present, white's men first.
enum {
    MAT_NONE, MAT_KK,
    MAT_KBK, MAT_KKB, MAT_KNK, MAT_KKN, MAT_KPK, MAT_KKP,
    MAT_KQKQ, MAT_KQKP, MAT_KPKQ, MAT_KRKR, MAT_KRKP, MAT_KPKR,
    MAT_KBKB, MAT_KBKP, MAT_KPKB, MAT_KBPK, MAT_KKBP,
    MAT_KNKN, MAT_KNKP, MAT_KPKN, MAT_KNPK, MAT_KKNP,
    MAT_KRPKR, MAT_KRKRP, MAT_KBPKB, MAT_KBKBP,
    MAT_CODE_COUNT
};

// MaterialInfo flags.
enum {
    MAT_FLAG_RECOG_DRAW = 1,   // the recogniser may answer a dead draw
    MAT_FLAG_OPP_BISHOPS = 2,  // a lone bishop each (colours not yet known) and pawns close in number
};

// Per-colour flags.
enum {
    CFLAG_BISHOPS_ONLY = 1,  // no knight, rook or queen, at least one pawn
    CFLAG_ONE_BISHOP = 2,    // the above with at most one bishop, the opponent having a piece
    CFLAG_KNP = 4,           // exactly a knight and a pawn, the opponent having a piece
    CFLAG_KING_DANGER = 8,   // the opponent has a queen and another piece
};

// A factor of 16 means full winning chances, 0 none.
constexpr int MUL_FULL = 16;

struct MaterialInfo {
    uint32_t lock;  // high half of the material key; 0 marks an empty slot
    uint8_t recog;
    uint8_t flags;
    uint8_t cflags[2];
    uint8_t mul[2];
    int16_t phase;   // 0 with all pieces on the board .. 256 with none
    int16_t opening; // white minus black, after every bonus and the "Material" weight
    int16_t endgame;
    int32_t combined_phase;  // piece phase blended with the pawn count, 0..256
};
static_assert(sizeof(MaterialInfo) == 20, "MaterialInfo is one 20-byte slot");

constexpr int MATERIAL_TABLE_SIZE = 16384;
constexpr int MATERIAL_THREADS = 16;

// One per thread, each on its own cache lines: the counters are raised at every
// probe, and a neighbour's row sharing the line would bounce it between cores.
struct alignas(64) MaterialTable {
    MaterialInfo* table;
    uint32_t size;
    uint32_t mask;
    int32_t used;  // slots filled for the first time
    uint64_t probes;
    uint64_t hits;
    uint64_t computations;
    uint64_t overwrites;
};

extern MaterialTable material_tables[MATERIAL_THREADS];

// Material weights as factors of 256 (or plain centipawns for the bonuses).
extern int material_weight;
extern int exchange_bonus_opening;
extern int exchange_bonus_endgame;
extern int bishop_pair_opening;
extern int bishop_pair_endgame;
extern int rook_pair_endgame;
// Weight of the imbalance table, from "Material Imbalance" where the program has it; 0 otherwise.
extern int imbalance_weight;

// Refreshes the material globals from the options; the shell calls it after every setoption.
// When any of them changes, every thread's table is emptied (see material_clear).
void material_read_options();
// Reads the options and forgets every thread's table (releasing what was allocated).
void material_init();
// Gives threads 0..threads-1 (clamped to 1..16) an empty table of 16384 slots; fatal when memory runs out.
void material_alloc(int threads);
// Empties one thread's table and its counters.
void material_clear(int thread);
// The MaterialInfo of the board's material, a pure function of kind_count and the globals.
void material_comp_info(MaterialInfo* info, const Board* board);
// The classic bonuses of a configuration as signed counts (white's minus
// black's), for tools that refit their values: a bishop pair, the endgame rook
// pair, the queen difference (times half the rook pair value), and the side
// ahead in the exchange rules with its bare-king (200) or no-pieces (35) extra.
struct MaterialClassicTerms {
    int bishop_pair, rook_pair, queens, exchange, bare_king, no_pieces;
};
void material_classic_terms(const int kind_count[12], MaterialClassicTerms* out);

// Narrow hook to the imbalance table, implemented by each program: when the table
// applies it adds its correction to both halves of the linear balance and returns
// true, and the classic bonuses (bishop pair, rook pair, queen term, exchange) are
// skipped; false leaves the halves alone.
bool material_imbalance(const int kind_count[12], int* opening, int* endgame);

// Probe of the thread's table; computes and stores on a miss. The table must be allocated.
inline void material_get(MaterialInfo* info, const Board* board, int thread) {
    MaterialTable* t = &material_tables[thread];
    const uint64_t key = board->material_key;
    const uint32_t lock = (uint32_t)(key >> 32);
    MaterialInfo* entry = &t->table[(uint32_t)key & t->mask];
    t->probes++;
    if (entry->lock == lock && lock != 0) {
        t->hits++;
        *info = *entry;
        return;
    }
    material_comp_info(info, board);
    t->computations++;
    if (entry->lock == 0) {
        t->used++;
    } else {
        t->overwrites++;
    }
    info->lock = lock;
    *entry = *info;
}
