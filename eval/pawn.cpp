/*
 * Scores doubled, isolated, backward and candidate pawns and pawn islands, and records facts such
 * as passed files. pawn_comp_info runs pawn_side once per colour, takes black from white and
 * applies the weight; the inline pawn_get calls it on a miss and stores the result in the thread's
 * table. pawn_init leaves the tables without memory, so pawn_alloc must follow it before the first
 * probe. The weight and passer_bonus are shared by all threads.
 */
#include "eval/pawn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "eval/pst.h"
#include "shell/option.h"
#include "shell/output.h"

PawnTable pawn_tables[PAWN_THREADS];
int passer_bonus[16];

// Relative 16x16 rank indexes.
constexpr int RANK2 = 5, RANK3 = 6, RANK4 = 7, RANK5 = 8;

// Stored slots hold scores that are already weighted, so those filled before a change keep the old
// weight until their table is cleared.
void pawn_read_options() {
    // The same factor the piece-square tables read; both follow the one option.
    pawn_structure_weight = option_weight(option_get_int("Pawn Structure"));
}

void pawn_init() {
    pawn_read_options();
    for (int i = 0; i < 16; i++) passer_bonus[i] = 0;
    passer_bonus[7] = 26;
    passer_bonus[8] = 77;
    passer_bonus[9] = 154;
    passer_bonus[10] = 256;
    for (int i = 0; i < PAWN_THREADS; i++) {
        // Only a change of thread count brings us here again; the old memory is not reused.
        free(pawn_tables[i].table);
        // Keeps the next pawn_alloc from freeing the same block twice, and makes pawn_clear skip
        // its memset.
        pawn_tables[i].table = nullptr;
        pawn_tables[i].size = 0;
        pawn_tables[i].mask = 0;
        pawn_tables[i].used = 0;
    }
}

void pawn_alloc(int threads) {
    if (threads < 1) threads = 1;
    if (threads > PAWN_THREADS) threads = PAWN_THREADS;
    for (int i = 0; i < threads; i++) {
        PawnTable* t = &pawn_tables[i];
        free(t->table);
        t->size = PAWN_TABLE_SIZE;
        // Works as a modulus only while the size is a power of two: 0x10000 gives 0xFFFF, the low
        // 16 bits of the key.
        t->mask = PAWN_TABLE_SIZE - 1;
        t->table = (PawnInfo*)malloc(sizeof(PawnInfo) * PAWN_TABLE_SIZE);
        if (t->table == nullptr) {
            error_send("my_malloc(): malloc(): %s\n", strerror(errno));
            exit(EXIT_FAILURE);
        }
        // malloc leaves the slots undefined, and a stray lock could match a key; zeroing marks
        // each slot empty.
        pawn_clear(i);
    }
}

void pawn_clear(int thread) {
    PawnTable* t = &pawn_tables[thread];
    if (t->table != nullptr) memset(t->table, 0, sizeof(PawnInfo) * t->size);
    t->used = 0;
    t->probes = 0;
    t->hits = 0;
    t->computations = 0;
    t->overwrites = 0;
}

// Runs of pawnless columns over the 16-wide board, an empty a- or h-file counting
// as holding a pawn: 2 for pawns on every file, one more per gap.
static int pawn_islands(int file_set) {
    const int present = file_set | (1 << 4) | (1 << 11);
    const int empty = ~present & 0xFFFF;
    // Keeps the lowest bit of each gap. With pawns on the d-file alone the gaps are columns 0-3,
    // b-c, e-g and 12-15, so 4.
    return __builtin_popcount(empty & ~(empty << 1) & 0xFFFF);
}

// Structure score of one side (opening, endgame) and its facts, from its own point of view.
static void pawn_side(const Board* board, int me, int* opening, int* endgame, PawnInfo* info) {
    const int opp = me ^ 1;
    const int(*bits)[16] = board->pawn_file_bits;
    int op = 0, eg = 0;
    int file_set = 0;
    int isolated_count = 0;

    for (const int* p = board->pawn_list[me]; *p != 0; p++) {
        const int sq = *p;
        const int f = sq & 15;
        const int t = me == WHITE ? sq >> 4 : 15 - (sq >> 4);
        const int own = bits[me][f];
        const int own_l = bits[me][f - 1];
        const int own_r = bits[me][f + 1];
        // Each side's bits count ranks from its own side, so the enemy's are reversed to share the
        // scale of t: bit 5, its second rank, becomes bit 10.
        const int opp_f = bit_reverse[bits[opp][f]];
        const int opp_l = bit_reverse[bits[opp][f - 1]];
        const int opp_r = bit_reverse[bits[opp][f + 1]];
        const int front = own | opp_f;
        const int nb = own_l | own_r;
        const int opp_nb = opp_l | opp_r;

        file_set |= 1 << f;
        if (t == RANK2) info->flags[me] |= PAWN_FLAG_ON_SECOND_RANK;

        if (own & bits_below[t]) {  // the front pawn of a doubled pair
            op -= 10;
            eg -= 20;
        }

        const bool isolated = nb == 0;
        bool backward = false;
        if (!isolated && (nb & bits_up_to[t]) == 0) {
            if (nb & bits_next1[t]) {
                // A neighbour one rank ahead can be joined by a single step, unless a pawn blocks
                // that square or an enemy pawn guards it.
                backward = (front & bits_next1[t]) || (opp_nb & bits_next2[t]);
            } else if (t == RANK2) {
                // A neighbour two ranks up can still be joined by the double step.
                if (nb & rank_bit[RANK4]) {
                    backward = (front & (rank_bit[RANK3] | rank_bit[RANK4])) ||
                               (opp_nb & (rank_bit[RANK3] | rank_bit[RANK4] | rank_bit[RANK5]));
                }
            } else {
                backward = true;
            }
        }

        // Pawns of both colours block, so the rear pawn of a doubled pair is never open and cannot
        // count as passed or candidate.
        const bool open = (front & bits_above[t]) == 0;
        bool candidate = false;
        if (open) {
            if ((opp_nb & bits_above[t]) == 0) {
                info->passed_files[me] |= (uint8_t)(1 << (f - 4));
            } else {
                const int helpers = bit_count[own_l & bits_up_to[t]] + bit_count[own_r & bits_up_to[t]];
                const int sentries = bit_count[opp_l & bits_above[t]] + bit_count[opp_r & bits_above[t]];
                const int support = bit_count[own_l & rank_bit[t - 1]] + bit_count[own_r & rank_bit[t - 1]];
                const int attack = bit_count[opp_l & bits_next1[t]] + bit_count[opp_r & bits_next1[t]];
                candidate = helpers - sentries >= 0 && support - attack >= 0;
            }
        }

        if (isolated) {
            isolated_count++;
            if (open) {
                op -= 20;
                eg -= 20;
            } else {
                op -= 10;
                eg -= 20;
            }
        }
        if (backward) {
            if (open) {
                op -= 16;
                eg -= 10;
            } else {
                op -= 8;
                eg -= 10;
            }
        }
        if (candidate) {
            // Adding 128 rounds to nearest. On the fourth rank b = 26 gives 5 + 1428 / 256 = 10
            // and 10 + 2728 / 256 = 20.
            const int b = passer_bonus[t];
            op += 5 + (50 * b + 128) / 256;
            eg += 10 + (100 * b + 128) / 256;
        }
    }

    // Isolated pawns have paid above, so they are taken off here. The base of 2 is in both sides'
    // counts and cancels in white minus black.
    const int islands = pawn_islands(file_set) - isolated_count;
    op -= 10 * islands;
    eg -= 20 * islands;

    info->single_file[me] = 0;
    // A single set bit means a single file; the zero test also guards __builtin_ctz, which is
    // undefined for 0.
    if (file_set != 0 && (file_set & (file_set - 1)) == 0) {
        const int f = __builtin_ctz(file_set);
        const int own = bits[me][f];
        const int rearmost = bit_lowest[own];
        const int opp_nb = bit_reverse[bits[opp][f - 1]] | bit_reverse[bits[opp][f + 1]];
        if ((opp_nb & bits_above[rearmost]) == 0) info->single_file[me] = (uint8_t)(bit_highest[own] * 16 + f);
    }

    *opening = op;
    *endgame = eg;
}

void pawn_comp_info(PawnInfo* info, const Board* board) {
    // pawn_side only ORs into flags and passed_files, so they must start at zero. The lock stays 0
    // until pawn_get sets it.
    memset(info, 0, sizeof(*info));
    int wo, we, bo, be;
    pawn_side(board, WHITE, &wo, &we, info);
    pawn_side(board, BLACK, &bo, &be, info);
    info->opening = (int16_t)((wo - bo) * pawn_structure_weight / 256);
    info->endgame = (int16_t)((we - be) * pawn_structure_weight / 256);
}
