// The transposition table shared by all search threads: per position key a
// best move, a depth, a bound and a value, aged by a 16-valued date.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/move.h"
#include "search/info.h"

// Bound flags of an entry; 0 only in a cleared entry.
enum {
    TRANS_UPPER = 1,
    TRANS_LOWER = 2,
    TRANS_EXACT = 3,
};

// Depth byte of a cleared entry: so far from any real depth that it is the first victim.
constexpr int TRANS_CLEARED_DEPTH = 128;

// One 16-byte entry. Every field is a relaxed atomic: threads read and write
// without locks, an entry may be torn by concurrent writers, and a probe still
// needs both key halves to match (a hash move is tested before it is played).
struct TransEntry {
    std::atomic<uint32_t> key_lo;
    std::atomic<uint32_t> key_hi;
    std::atomic<uint16_t> move;
    std::atomic<uint8_t> depth;       // remaining depth, compared unsigned
    std::atomic<uint8_t> date_flags;  // date << 4 | bound flags
    std::atomic<int16_t> value;       // in table form
    std::atomic<uint16_t> hits;       // uses in this search, shrunk in later ones
};
static_assert(sizeof(TransEntry) == 16, "a table entry is 16 bytes");

// The fields every probe reads fill the first cache line; the count that the
// threads' stores raise has a line of its own, so raising it does not take
// that line away from the other threads.
struct alignas(64) TransTable {
    TransEntry* table;
    uint32_t size;  // entries allocated: mask + cluster_size
    uint32_t mask;  // index slots - 1
    int date;       // 0..15
    int age[16];    // age[d] = (date - d) mod 16
    // Entries first written or touched in this date (for "info hashfull").
    alignas(64) std::atomic<uint32_t> used;
};

extern TransTable trans;
// Entries examined per key: 1 for "Hash" 4096, 2 for 2048, 4 otherwise.
extern int cluster_size;

// What a probe found.
struct TransProbe {
    bool found;
    Move move;
    int depth;  // unsigned byte
    int flags;
    int value;  // table form: convert with trans_value_from_table
};

// Empty record, no memory, date 0.
void trans_init();
// Sizes the table from "Hash" (MB, 16 when 15 or less) to the largest power
// of two of entries that fits, frees any old table and clears the new one.
void trans_alloc();
// Date 0, used 0, every entry empty (depth byte 128).
void trans_clear();
// Entries per cluster and index slots that a "Hash" of `mb` megabytes gives.
int trans_cluster_size_of(int mb);
uint64_t trans_slots_of(int mb);
// Once per search: the next of the 16 dates, used 0.
void trans_inc_date();
// Looks the key up; a hit refreshes the entry's date and use counter.
TransProbe trans_probe(uint64_t key);
// Starts loading the key's cluster while other work goes on.
inline void trans_prefetch(uint64_t key) {
    if (trans.table != nullptr) __builtin_prefetch(&trans.table[(uint32_t)key & trans.mask]);
}
// Stores a result, keeping deeper information and replacing by age, depth and use.
void trans_store(uint64_t key, int move, int depth, int flags, int value);
// Permille of the table used in this date.
double trans_hashfull();

// Values relative to the node, so that mate distances stay right at another ply.
inline int trans_value_to_table(int v, int ply) {
    if (v < -2999) return v < -(VALUE_MATE_BOUND - 1) ? v - ply : v - 40 * ply;
    if (v > 2999) return v < VALUE_MATE_BOUND ? v + 40 * ply : v + ply;
    return v;
}
inline int trans_value_from_table(int v, int ply) {
    if (v < -2999) return v < -(VALUE_MATE_BOUND - 1) ? v + ply : v + 40 * ply;
    if (v > 2999) return v < VALUE_MATE_BOUND ? v - 40 * ply : v - ply;
    return v;
}

// The cut-off rule for a hit: true when the entry settles the node, with the
// value (converted to this ply) in *value. `strict_depth` asks for a stored
// depth above the node's (positional threads of the mixed style).
bool trans_cutoff(const TransProbe* probe, int depth, int ply, int alpha, int beta, bool strict_depth,
                  int* value);
