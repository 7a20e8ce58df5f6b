// Transposition table: sizing, replacement, store rules, value conversion, aging.
#include <gtest/gtest.h>

#include <cstdio>

#include "search/sort.h"
#include "search/trans.h"
#include "shell/loop.h"
#include "shell/option.h"
#include "shell/read_line.h"
#include "tests/search/search_test_util.h"

namespace {

class TransTest : public ::testing::Test {
protected:
    void SetUp() override {
        search_test_setup();
        trans_clear();
    }
    // Keys that share the cluster of index `index`, told apart by the high half.
    static uint64_t key_at(uint32_t index, uint32_t high) { return (uint64_t)high << 32 | index; }
    static TransEntry* entry(uint32_t index, int i) { return &trans.table[index + i]; }
    static void put(TransEntry* e, uint64_t key, int depth, int date, int flags, int hits) {
        e->key_lo = (uint32_t)key;
        e->key_hi = (uint32_t)(key >> 32);
        e->move = 0;
        e->depth = (uint8_t)depth;
        e->date_flags = (uint8_t)(date << 4 | flags);
        e->value = 0;
        e->hits = (uint16_t)hits;
    }
};

TEST_F(TransTest, SizeAndClusterFollowHash) {
    struct Case { int mb; int cluster; uint64_t slots; };
    const Case cases[] = {
        {4096, 1, 1ull << 28}, {2048, 2, 1ull << 27}, {1000, 4, 1ull << 25},
        {100, 4, 1ull << 22},  {64, 4, 1ull << 22},   {16, 4, 1ull << 20}, {15, 4, 1ull << 20}, {1, 4, 1ull << 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trans_cluster_size_of(c.mb), c.cluster) << c.mb;
        EXPECT_EQ(trans_slots_of(c.mb), c.slots) << c.mb;
    }
    // The 16 MB table of the tests: a cluster starting at the last slot stays inside.
    EXPECT_EQ(trans.mask, (1u << 20) - 1);
    EXPECT_EQ(trans.size, trans.mask + 4);
    EXPECT_EQ(trans.table[trans.size - 1].depth.load(), TRANS_CLEARED_DEPTH);
    trans_store(key_at(trans.mask, 7), 0x123, 5, TRANS_EXACT, 1);
    EXPECT_TRUE(trans_probe(key_at(trans.mask, 7)).found);
}

TEST_F(TransTest, VictimIsFirstOfTheHighestScore) {
    const uint32_t index = 0x1230;
    // Four equal entries of an older date: the first goes.
    trans_inc_date();
    for (int i = 0; i < 4; i++) put(entry(index, i), key_at(index, 100 + i), 6, 0, TRANS_LOWER, 0);
    trans_store(key_at(index, 9), 0x222, 3, TRANS_LOWER, 10);
    EXPECT_EQ(entry(index, 0)->key_hi.load(), 9u);
    for (int i = 1; i < 4; i++) EXPECT_EQ(entry(index, i)->key_hi.load(), 100u + i);

    // Shallower, more used and exact entries are kept in that order of preference.
    put(entry(index, 0), key_at(index, 100), 6, 0, TRANS_LOWER, 0);
    put(entry(index, 1), key_at(index, 101), 6, 0, TRANS_LOWER, 3);   // used more: kept
    put(entry(index, 2), key_at(index, 102), 5, 0, TRANS_LOWER, 0);   // shallower: the victim
    put(entry(index, 3), key_at(index, 103), 5, 0, TRANS_EXACT, 0);   // exact: kept
    trans_store(key_at(index, 10), 0x222, 3, TRANS_LOWER, 10);
    EXPECT_EQ(entry(index, 2)->key_hi.load(), 10u);
    EXPECT_EQ(entry(index, 2)->hits.load(), 0);

    // An entry of the current date is kept over an old one however deep.
    put(entry(index, 0), key_at(index, 100), 1, trans.date, TRANS_LOWER, 0);
    put(entry(index, 3), key_at(index, 103), 60, 0, TRANS_EXACT, 0);
    trans_store(key_at(index, 11), 0x222, 3, TRANS_LOWER, 10);
    EXPECT_EQ(entry(index, 0)->key_hi.load(), 100u);
}

TEST_F(TransTest, MatchingStoreKeepsDeeperResultAndMove) {
    const uint64_t key = key_at(0x4444, 1);
    trans_store(key, 0x0101, 8, TRANS_EXACT, 100);
    trans_store(key, 0x0202, 4, TRANS_LOWER, 200);  // shallower: nothing but a missing move
    TransProbe p = trans_probe(key);
    ASSERT_TRUE(p.found);
    EXPECT_EQ(p.move, 0x0101);
    EXPECT_EQ(p.depth, 8);
    EXPECT_EQ(p.flags, TRANS_EXACT);
    EXPECT_EQ(p.value, 100);

    trans_store(key, 0, 9, TRANS_UPPER, -50);  // deeper without a move: the old move stays
    p = trans_probe(key);
    EXPECT_EQ(p.move, 0x0101);
    EXPECT_EQ(p.depth, 9);
    EXPECT_EQ(p.flags, TRANS_UPPER);
    EXPECT_EQ(p.value, -50);

    const uint64_t other = key_at(0x5555, 2);
    trans_store(other, 0, 8, TRANS_LOWER, 30);
    trans_store(other, 0x0303, 2, TRANS_EXACT, 99);  // supplies the missing move only
    p = trans_probe(other);
    EXPECT_EQ(p.move, 0x0303);
    EXPECT_EQ(p.depth, 8);
    EXPECT_EQ(p.value, 30);
    EXPECT_EQ(p.flags, TRANS_LOWER);
}

TEST_F(TransTest, ValuesAreStoredRelativeToThePly) {
    EXPECT_EQ(trans_value_to_table(3500, 5), 3700);
    EXPECT_EQ(trans_value_from_table(3700, 2), 3620);
    EXPECT_EQ(trans_value_to_table(-3500, 5), -3700);
    EXPECT_EQ(trans_value_from_table(-3700, 2), -3620);
    EXPECT_EQ(trans_value_to_table(2999, 9), 2999);
    // Mates keep their distance from the root: mate in 7 plies from a node at ply 3.
    EXPECT_EQ(trans_value_to_table(29990, 3), 29993);
    EXPECT_EQ(trans_value_from_table(29993, 1), 29992);
    EXPECT_EQ(trans_value_to_table(-29990, 3), -29993);
    EXPECT_EQ(trans_value_from_table(-29993, 1), -29992);

    const uint64_t key = key_at(0x777, 3);
    trans_store(key, 0, 4, TRANS_EXACT, trans_value_to_table(3500, 5));
    EXPECT_EQ(trans_probe(key).value, 3700);
    EXPECT_EQ(trans_value_from_table(trans_probe(key).value, 2), 3620);
}

TEST_F(TransTest, HitsUsedAndDateWrap) {
    trans_inc_date();  // as every search does first: cleared entries then count as old
    const uint64_t key = key_at(0x999, 4);
    trans_store(key, 0x0404, 5, TRANS_LOWER, 10);
    EXPECT_EQ(trans.used.load(), 1u);
    trans_probe(key);
    trans_probe(key);
    EXPECT_EQ(trans.table[0x999].hits.load(), 2);
    trans_store(key, 0, 6, TRANS_LOWER, 10);  // same date: one more use, not a new one
    EXPECT_EQ(trans.table[0x999].hits.load(), 3);
    EXPECT_EQ(trans.used.load(), 1u);
    EXPECT_NEAR(trans_hashfull(), 1000.0 / trans.size, 1e-9);

    trans_inc_date();
    EXPECT_EQ(trans.used.load(), 0u);
    trans_probe(key);  // a later search halves the uses and takes the entry into its date
    EXPECT_EQ(trans.table[0x999].hits.load(), 1);
    EXPECT_EQ(trans.table[0x999].date_flags.load() >> 4, trans.date);
    EXPECT_EQ(trans.table[0x999].date_flags.load() & 3, TRANS_LOWER);

    for (int i = 0; i < 16; i++) trans_inc_date();  // 16 dates on: back to the same number
    EXPECT_EQ(trans.date, 2);
    for (int d = 0; d < 16; d++) EXPECT_EQ(trans.age[d], (trans.date - d + 16) % 16);
    EXPECT_EQ(trans.age[2], 0);
    trans_store(key, 0, 6, TRANS_LOWER, 10);  // the wrapped date counts as current
    EXPECT_EQ(trans.used.load(), 0u);
    EXPECT_EQ(trans.table[0x999].hits.load(), 2);

    trans_inc_date();
    trans_store(key, 0, 6, TRANS_LOWER, 10);  // first touch in a new date: counted, uses / 4
    EXPECT_EQ(trans.used.load(), 1u);
    EXPECT_EQ(trans.table[0x999].hits.load(), 0);
}

TEST_F(TransTest, CutoffRule) {
    struct Case {
        int depth_stored, flags, value, depth, alpha, beta;
        bool strict, cut;
    };
    const Case cases[] = {
        {5, TRANS_EXACT, 40, 5, 0, 100, false, true},
        {4, TRANS_EXACT, 40, 5, 0, 100, false, false},    // too shallow
        {5, TRANS_EXACT, 40, 5, 0, 100, true, false},     // positional threads of the mixed style want deeper
        {6, TRANS_EXACT, 40, 5, 0, 100, true, true},
        {5, TRANS_LOWER, 150, 5, 0, 100, false, true},
        {5, TRANS_LOWER, 50, 5, 0, 100, false, false},
        {5, TRANS_UPPER, -10, 5, 0, 100, false, true},
        {5, TRANS_UPPER, 50, 5, 0, 100, false, false},
        {1, TRANS_LOWER, 29900, 9, 0, 100, false, true},  // a mating lower bound holds at any depth
        {1, TRANS_UPPER, -29900, 9, 0, 100, false, true}, // and a mated upper bound
        {1, TRANS_UPPER, 29900, 9, 0, 100, false, false},
    };
    for (const Case& c : cases) {
        TransProbe p = {true, 0, c.depth_stored, c.flags, c.value};
        int v = 12345;
        EXPECT_EQ(trans_cutoff(&p, c.depth, 0, c.alpha, c.beta, c.strict, &v), c.cut)
            << c.depth_stored << " " << c.flags << " " << c.value;
        if (c.cut) {
            EXPECT_EQ(v, c.value);
        }
    }
}

}  // namespace

namespace {

TEST_F(TransTest, SetoptionResizesAndNewGameClears) {
    bool prepared = loop_state.prepared;
    loop_state.prepared = true;
    parse_setoption("setoption name Hash value 32");
    EXPECT_EQ(trans.mask, (1u << 21) - 1);
    parse_setoption("setoption name Hash value 8");  // below the smallest size: no change
    EXPECT_EQ(trans.mask, (1u << 21) - 1);
    parse_setoption("setoption name Hash value 16");
    EXPECT_EQ(trans.mask, (1u << 20) - 1);

    trans_inc_date();
    trans_store(0x123456789ull, 0x0101, 5, TRANS_EXACT, 7);
    killers[0][3][0] = 0x0202;
    history[5] = 99;
    // "ucinewgame" read by the command loop from its input. The loop reads
    // through its own reader, so the reader is pointed at the file: a read of
    // the test's real input would meet its end and quit the test as a pass.
    FILE* input = tmpfile();
    ASSERT_NE(input, nullptr);
    fputs("ucinewgame\n", input);
    fflush(input);
    rewind(input);
    LineReader saved = stdin_reader;
    line_reader_init(&stdin_reader, fileno(input));
    loop_step();
    stdin_reader = saved;
    fclose(input);
    EXPECT_FALSE(trans_probe(0x123456789ull).found);
    EXPECT_EQ(trans.date, 0);
    EXPECT_EQ(killers[0][3][0], 0);
    EXPECT_EQ(history[5].load(), 0u);
    loop_state.prepared = prepared;
}

}  // namespace
