// Transposition table: allocation, aging, probe, store and the cut-off rule.
#include "search/trans.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "shell/option.h"
#include "shell/output.h"

TransTable trans;
int cluster_size = 4;

static constexpr int HASH_MIN_MB = 16;
static constexpr uint64_t BYTES_PER_MB = 1u << 20;
// The replacement score never goes below this, so the first entry always wins it.
static constexpr int REPLACE_SCORE_MIN = -33554432;

static constexpr uint32_t key_low(uint64_t key) { return (uint32_t)key; }
static constexpr uint32_t key_high(uint64_t key) { return (uint32_t)(key >> 32); }

static void trans_set_age() {
    // Adding 16 keeps the remainder from going negative: with date 3, age[3] is 0, age[2] is 1 and
    // age[4] is 15.
    for (int d = 0; d < 16; d++) trans.age[d] = (trans.date - d + 16) % 16;
}

static void trans_reset_used() { trans.used.store(0, std::memory_order_relaxed); }

// `used` is a plain count: a lost increment between threads is accepted.
static inline void bump_used() {
    trans.used.store(trans.used.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Call this before the first trans_alloc: the pointer is overwritten without being freed, and size
// 0 makes the trans_clear below touch no entry.
void trans_init() {
    trans.table = nullptr;
    trans.size = 0;
    trans.mask = 0;
    trans.date = 0;
    trans_clear();
}

void trans_clear() {
    trans.date = 0;
    trans_set_age();
    trans_reset_used();
    for (uint32_t i = 0; i < trans.size; i++) {
        TransEntry* e = &trans.table[i];
        e->key_lo.store(0, std::memory_order_relaxed);
        e->key_hi.store(0, std::memory_order_relaxed);
        e->move.store(0, std::memory_order_relaxed);
        e->depth.store(TRANS_CLEARED_DEPTH, std::memory_order_relaxed);
        e->date_flags.store(0, std::memory_order_relaxed);
        e->value.store(0, std::memory_order_relaxed);
        e->hits.store(0, std::memory_order_relaxed);
    }
}

int trans_cluster_size_of(int mb) { return mb == 4096 ? 1 : mb == 2048 ? 2 : 4; }

uint64_t trans_slots_of(int mb) {
    if (mb < HASH_MIN_MB) mb = HASH_MIN_MB;
    // The index comes from a mask, so the count has to be a power of two: 64 MB holds 4194304
    // slots of 16 bytes, and 100 MB gives the same, since doubling needs 128 MB.
    uint64_t slots = 1;
    while (slots * 2 * sizeof(TransEntry) <= (uint64_t)mb * BYTES_PER_MB) slots *= 2;
    return slots;
}

void trans_alloc() {
    int mb = option_get_int("Hash");
    cluster_size = trans_cluster_size_of(mb);
    uint64_t slots = trans_slots_of(mb);

    // The old table goes first, so the two are never in memory together. The empty record set here
    // is also what remains if even one slot is refused; probes then miss and stores return at
    // once.
    delete[] trans.table;
    trans.table = nullptr;
    trans.size = 0;
    trans.mask = 0;
    // A refused allocation is reported and a smaller table tried, so that the
    // search always has a table to probe.
    while (trans.table == nullptr) {
        // The cluster of the last index slot runs past it: 8 slots with clusters of 4 need 11
        // entries, as slot 7 reads entries 7 to 10.
        uint64_t size = slots - 1 + (uint64_t)cluster_size;
        trans.table = new (std::nothrow) TransEntry[size];
        if (trans.table == nullptr) {
            error_send("my_malloc(): malloc(): %s\n", strerror(ENOMEM));
            if (slots == 1) return;
            slots /= 2;
            continue;
        }
        trans.mask = (uint32_t)(slots - 1);
        trans.size = (uint32_t)size;
    }
    trans_clear();
}

void trans_inc_date() {
    trans.date = (trans.date + 1) % 16;
    trans_set_age();
    trans_reset_used();
}

TransProbe trans_probe(uint64_t key) {
    TransProbe probe = {false, MOVE_NONE, 0, 0, 0};
    if (trans.table == nullptr) return probe;
    uint32_t lo = key_low(key), hi = key_high(key);
    // Neighbouring clusters overlap: with clusters of 4, index 5 covers entries 5 to 8 and index 6
    // covers 6 to 9.
    TransEntry* e = &trans.table[lo & trans.mask];
    for (int i = 0; i < cluster_size; i++, e++) {
        if (e->key_lo.load(std::memory_order_relaxed) != lo || e->key_hi.load(std::memory_order_relaxed) != hi) {
            continue;
        }
        int date_flags = e->date_flags.load(std::memory_order_relaxed);
        int hits = e->hits.load(std::memory_order_relaxed);
        // Seven hits become eight if the entry already has the current date, but three if it dates
        // from another search, so old popularity fades.
        e->hits.store((uint16_t)((date_flags >> 4) == trans.date ? hits + 1 : hits >> 1), std::memory_order_relaxed);
        e->date_flags.store((uint8_t)(trans.date << 4 | (date_flags & 3)), std::memory_order_relaxed);
        probe.found = true;
        probe.move = e->move.load(std::memory_order_relaxed);
        probe.depth = e->depth.load(std::memory_order_relaxed);
        probe.flags = date_flags & 3;
        probe.value = e->value.load(std::memory_order_relaxed);
        return probe;
    }
    return probe;
}

// A value deeper than the conversion's int16 range would wrap to the other sign.
static int16_t table_value(int value) {
    if (value > SHRT_MAX) return SHRT_MAX;
    if (value < -SHRT_MAX) return -SHRT_MAX;
    return (int16_t)value;
}

// The value must already be in table form, since here it is only clamped, and depth must fit a
// byte. The first loop updates an entry with the same key and returns; only without one does the
// second loop choose a victim.
void trans_store(uint64_t key, int move, int depth, int flags, int value) {
    if (trans.table == nullptr) return;
    uint32_t lo = key_low(key), hi = key_high(key);
    TransEntry* first = &trans.table[lo & trans.mask];
    TransEntry* e = first;
    for (int i = 0; i < cluster_size; i++, e++) {
        if (e->key_lo.load(std::memory_order_relaxed) != lo || e->key_hi.load(std::memory_order_relaxed) != hi) {
            continue;
        }
        int date_flags = e->date_flags.load(std::memory_order_relaxed);
        int hits = e->hits.load(std::memory_order_relaxed);
        if ((date_flags >> 4) == trans.date) {
            e->hits.store((uint16_t)(hits + 1), std::memory_order_relaxed);
        } else {
            bump_used();
            e->hits.store((uint16_t)(hits >> 2), std::memory_order_relaxed);
        }
        // Equal depth counts as newer information: against a stored depth of 8, a result of depth
        // 7 leaves value and bound alone, and one of depth 8 replaces them.
        if ((unsigned)depth < e->depth.load(std::memory_order_relaxed)) {
            // Shallower news never overwrites deeper information; it only supplies a missing move.
            if (e->move.load(std::memory_order_relaxed) == MOVE_NONE && move != MOVE_NONE) {
                e->move.store((uint16_t)move, std::memory_order_relaxed);
            }
            e->date_flags.store((uint8_t)(trans.date << 4 | (date_flags & 3)), std::memory_order_relaxed);
        } else {
            // A result without a move keeps the earlier one, which was stored under this same key.
            if (move != MOVE_NONE) e->move.store((uint16_t)move, std::memory_order_relaxed);
            e->depth.store((uint8_t)depth, std::memory_order_relaxed);
            e->value.store(table_value(value), std::memory_order_relaxed);
            e->date_flags.store((uint8_t)(trans.date << 4 | flags), std::memory_order_relaxed);
        }
        return;
    }

    // No match: replace the oldest, shallowest, least used entry; exact bounds are kept longest.
    TransEntry* victim = first;
    int best_score = REPLACE_SCORE_MIN;
    e = first;
    for (int i = 0; i < cluster_size; i++, e++) {
        int date_flags = e->date_flags.load(std::memory_order_relaxed);
        int d = e->depth.load(std::memory_order_relaxed);
        int entry_flags = date_flags & 3;
        // One search of age weighs 16384, as much as depth 64. An entry one search old with depth
        // 10, 3 hits and a lower bound scores 4 * (4096 - 100 - 3) - 2 = 15970; a current exact
        // one of depth 5 without hits scores -100 - 256 = -356, so the older one goes.
        int score = 4 * (4096 * trans.age[date_flags >> 4] - d * d - e->hits.load(std::memory_order_relaxed)) -
                    (entry_flags == TRANS_EXACT ? 256 : entry_flags);
        if (score > best_score) {
            best_score = score;
            victim = e;
        }
    }
    if ((victim->date_flags.load(std::memory_order_relaxed) >> 4) != trans.date) bump_used();
    victim->key_lo.store(lo, std::memory_order_relaxed);
    victim->key_hi.store(hi, std::memory_order_relaxed);
    // Stored even when it is MOVE_NONE, as the old move belongs to another key.
    victim->move.store((uint16_t)move, std::memory_order_relaxed);
    victim->depth.store((uint8_t)depth, std::memory_order_relaxed);
    victim->date_flags.store((uint8_t)(trans.date << 4 | flags), std::memory_order_relaxed);
    victim->value.store(table_value(value), std::memory_order_relaxed);
    victim->hits.store(0, std::memory_order_relaxed);
}

double trans_hashfull() {
    if (trans.size == 0) return 0.0;
    return (double)trans.used.load(std::memory_order_relaxed) / trans.size * 1000.0;
}

bool trans_cutoff(const TransProbe* probe, int depth, int ply, int alpha, int beta, bool strict_depth,
                  int* value) {
    if (!probe->found) return false;
    int d = probe->depth, f = probe->flags;
    int v = trans_value_from_table(probe->value, ply);
    if (d < depth) {
        // A mate bound stays true at any depth.
        if (v < -VALUE_MATE_BOUND && (f & TRANS_UPPER)) {
            // An exact entry carries both bits; at too small a depth only the mate side of it is
            // kept, so here it can cut only when v is at or below alpha.
            f = TRANS_UPPER;
            d = depth;
        } else if (v > VALUE_MATE_BOUND && (f & TRANS_LOWER)) {
            f = TRANS_LOWER;
            d = depth;
        }
    }
    // With a node depth of 8 a stored depth of 8 is enough, but strict_depth needs 9; a mate bound
    // raised to the node's depth above therefore fails the strict test.
    if (strict_depth ? d <= depth : d < depth) return false;
    if (f == TRANS_EXACT || ((f & TRANS_LOWER) && v >= beta) || ((f & TRANS_UPPER) && v <= alpha)) {
        *value = v;
        return true;
    }
    return false;
}
