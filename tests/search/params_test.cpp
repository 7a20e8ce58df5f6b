// Search parameters derived from the options.
#include <gtest/gtest.h>

#include "search/params.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "tests/search/search_test_util.h"

namespace {

// Full material with queens, minor pieces and all sixteen pawns: in the cases below, none of the
// adjustments for thinner positions show on it, so it serves as the baseline.
const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override { search_test_setup(); }
    // The tests change options and thread_count, which outlive a single test, so both are put back
    // here. Hash is set after option_init so that 16 is the size left standing.
    void TearDown() override {
        option_init();
        option_set("Hash", "16");
        thread_count = 1;
    }
    // The derived parameters depend on the position as well as on the options, hence the FEN. The
    // list is thrown away; the results are read from the globals, some of them indexed by thread
    // t. An option or thread_count must be set before this call to show up in them.
    static void read(const char* fen, int t) {
        Board* board = load_board(fen);
        MoveList list;
        movegen_legal(&list, board);
        search_set_parameters(&list, board, t);
    }
};

TEST_F(ParamsTest, NumbersFromOptions) {
    struct Case { const char* history_value; int expected; };
    // The option is a percentage of 16384. 70 percent is 11468.8 and 11469 is expected, so the
    // result is rounded, not cut off.
    for (Case c : {Case{"50", 8192}, Case{"70", 11469}, Case{"100", 16384}}) {
        option_set("Positional History Value", c.history_value);
        read(START, 0);
        EXPECT_EQ(positional_history_value[0], c.expected);
    }
    struct Depth { const char* option; const char* fen; int expected; };
    // An option of 1 gives 0, the same as 0 does. Thin material adds depth: 64 stays 64 at the
    // start but becomes 69 with bare kings, and 10 becomes 12 with kings and eight pawns.
    const Depth depths[] = {
        {"1", START, 0},
        {"0", START, 0},
        {"2", START, 2},
        {"64", START, 64},
        {"64", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 69},
        {"10", "4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", 12},
    };
    for (const Depth& d : depths) {
        option_set("Tactical Depth", d.option);
        read(d.fen, 0);
        EXPECT_EQ(tactical_depth, d.expected) << d.option << " " << d.fen;
    }
}

TEST_F(ParamsTest, StylesAndWsd) {
    option_set("Playing Style", "mixed");
    option_set("WSD", "true");
    thread_count = 1;
    read(START, 0);
    EXPECT_TRUE(tactical[0]);
    EXPECT_FALSE(mixed_style);
    EXPECT_TRUE(wsd[0]);

    // Mixed style needs more than the one thread above: of four, the first two play tactically and
    // the last two positionally, and WSD goes only to the positional pair.
    thread_count = 4;
    const bool expected_tactical[4] = {true, true, false, false};
    for (int t = 0; t < 4; t++) {
        read(START, t);
        EXPECT_TRUE(mixed_style);
        EXPECT_EQ(tactical[t], expected_tactical[t]) << t;
        EXPECT_EQ(wsd[t], !expected_tactical[t]) << t;
    }
    // Capitals must work as well as the lower case above. Four threads are still set, so
    // mixed_style turns false because of the style and not the thread count.
    option_set("Playing Style", "POSITIONAL");
    read(START, 0);
    EXPECT_FALSE(tactical[0]);
    EXPECT_FALSE(mixed_style);
    EXPECT_TRUE(wsd[0]);
    option_set("WSD", "false");
    read(START, 0);
    EXPECT_FALSE(wsd[0]);
}

TEST_F(ParamsTest, QueenlessPositionsTightenFutility) {
    option_set("Futility Margin 2", "600");
    option_set("Futility Depth", "2");
    // No queens, but a rook and a knight each: the margin falls from 600 to 240 and the depth
    // rises from 2 to 5. The later reads must bring the option values back, so nothing may linger
    // from this one.
    read("r3k3/8/2n5/8/8/5N2/8/R3K3 w - - 0 1", 0);
    EXPECT_EQ(futility_margin[2], 240);
    EXPECT_EQ(futility_depth, 5);
    // With a queen, or without minor pieces, the options stand.
    read(START, 0);
    EXPECT_EQ(futility_margin[2], 600);
    EXPECT_EQ(futility_depth, 2);
    read("r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0);
    EXPECT_EQ(futility_margin[2], 600);
}

TEST_F(ParamsTest, RootListStartsWithTableMoveThenScores) {
    Board* board = load_board("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    trans_clear();
    sort_reset();
    // A quiet pawn move, so its first place in the list has to come from the table entry. The
    // table and the sort history are cleared first to keep earlier tests out of the order.
    int hash_move = move_of_text(board, "a2a3");
    trans_store(board->hash_key, hash_move, 3, TRANS_EXACT, 0);
    MoveList list;
    movegen_legal(&list, board);
    int count = list.size;
    search_set_parameters(&list, board, 0);
    ASSERT_EQ(list.size, count);
    EXPECT_EQ(list.move[0], hash_move);
    // Good captures next, bad ones at the end, values never rising.
    EXPECT_GT(list.value[1], 4000);
    for (int i = 1; i < list.size; i++) EXPECT_GE(list.value[i - 1], list.value[i]);
    // Equal values keep the order of origin and destination squares.
    for (int i = 2; i < list.size; i++) {
        // The loop starts at 2 because the table move at index 0 is placed regardless of its
        // squares. The mask keeps the low 12 bits, six for each square.
        if (list.value[i - 1] == list.value[i]) {
            EXPECT_LE(list.move[i - 1] & 0xFFF, list.move[i] & 0xFFF);
        }
    }
}

}  // namespace
