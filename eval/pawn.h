// Pawn structure: everything that depends on the pawns alone, computed once per
// pawn configuration and cached per search thread under the pawn key.
#pragma once

#include <cstdint>

#include "board/board.h"

// PawnInfo flags, per colour.
enum { PAWN_FLAG_ON_SECOND_RANK = 1 };

struct PawnInfo {
    uint32_t lock;        // high half of the pawn key; 0 marks an empty slot
    int16_t opening;      // white minus black, after the "Pawn Structure" weight
    int16_t endgame;
    uint8_t flags[2];
    uint8_t passed_files[2];  // bit f: a passed pawn on file f (bit 0 = a-file)
    // All pawns on one file whose rearmost pawn has no enemy pawn ahead on the
    // neighbouring files: (relative rank index of the most advanced) * 16 + column; else 0.
    uint8_t single_file[2];
    uint8_t spare[2];
};
static_assert(sizeof(PawnInfo) == 16, "PawnInfo is one 16-byte slot");

constexpr int PAWN_TABLE_SIZE = 0x10000;
constexpr int PAWN_THREADS = 16;

// One per thread, each on its own cache lines: the counters are raised at every
// probe, and a neighbour's row sharing the line would bounce it between cores.
struct alignas(64) PawnTable {
    PawnInfo* table;
    uint32_t size;
    uint32_t mask;
    int32_t used;  // slots filled for the first time
    uint64_t probes;
    uint64_t hits;
    uint64_t computations;
    uint64_t overwrites;
};

extern PawnTable pawn_tables[PAWN_THREADS];

// Passed-pawn bonus by relative 16x16 rank index (4th rank = 7 .. 7th rank = 10), out of 256.
extern int passer_bonus[16];

// Refreshes the "Pawn Structure" weight; the shell calls it after every setoption.
void pawn_read_options();
// Reads the weight, sets passer_bonus and forgets every thread's table (releasing what was allocated).
void pawn_init();
// Gives threads 0..threads-1 (clamped to 1..16) an empty table of 65536 slots; fatal when memory runs out.
void pawn_alloc(int threads);
// Empties one thread's table and its counters.
void pawn_clear(int thread);
// The PawnInfo of the board's pawns, a pure function of the pawns and the weight.
void pawn_comp_info(PawnInfo* info, const Board* board);

// Probe of the thread's table; computes and stores on a miss. The table must be allocated.
inline void pawn_get(PawnInfo* info, const Board* board, int thread) {
    PawnTable* t = &pawn_tables[thread];
    const uint64_t key = board->pawn_key;
    const uint32_t lock = (uint32_t)(key >> 32);
    PawnInfo* entry = &t->table[(uint32_t)key & t->mask];
    t->probes++;
    if (entry->lock == lock && lock != 0) {
        t->hits++;
        *info = *entry;
        return;
    }
    pawn_comp_info(info, board);
    t->computations++;
    if (entry->lock == 0) {
        t->used++;
    } else {
        t->overwrites++;
    }
    info->lock = lock;
    *entry = *info;
}
