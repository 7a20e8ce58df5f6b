// Piece-square tables: hand-computed entries, the colour mirror, the weights
// read from the options, and the sums a position starts with.
#include <gtest/gtest.h>

#include <vector>

#include "eval/pst.h"
#include "shell/option.h"
#include "tests/board/board_test_util.h"

namespace {

// Each test fills the global table pst itself, through pst_build with explicit weights (256 is
// full weight) or through the options and pst_init, then reads entries by kind, square and half.
// TearDown puts the default tables back, so no test's weights reach the next.
class PstTest : public testing::Test {
protected:
    void TearDown() override {
        // The options are reset first, since pst_init takes its weights from them.
        option_init();
        pst_init();
    }
};

// Squares count from a1 = 0 along the ranks, so e4 is 3 * 8 + 4 = 28.
constexpr int A8 = 56, E4 = 28, E5 = 36, D4 = 27, A1 = 0, H1 = 7, E1 = 4, G1 = 6;

TEST_F(PstTest, KnownEntriesAtFullWeight) {
    pst_build(256, 256, 256);
    struct Case {
        // A half of 0 is the opening, 1 the endgame. Values are from White's side, so black kinds
        // have the opposite sign.
        int kind, sq, half, value;
    };
    const Case cases[] = {
        {KIND_WN, A8, 0, 5 * -4 + 5 * -4 + 5 * 1 - 100},
        {KIND_WN, A8, 1, -40},
        {KIND_WN, D4, 0, 5 + 5 + 5},
        {KIND_WP, E4, 0, 5 * 1 + 20},
        {KIND_WP, E4, 1, 0},
        {KIND_BP, E5, 0, -25},
        {KIND_WB, A1, 0, 2 * -3 + 2 * -3 - 10 + 4},
        {KIND_WB, H1, 0, 2 * -3 + 2 * -3 - 10 + 4},
        {KIND_WR, A1, 0, -6},
        {KIND_WQ, E1, 0, -5},
        {KIND_WK, G1, 0, 10 * 4 + 10 * 1},
        {KIND_WK, E4, 1, 5 * 3 + 5 * 5 + 0},
        {KIND_WK, A1, 1, 5 * -3 + 5 * -4 - 2},
    };
    for (const Case& c : cases) EXPECT_EQ(pst[c.kind][c.sq][c.half], c.value) << c.kind << " " << c.sq << " " << c.half;
}

TEST_F(PstTest, BlackIsTheNegatedRankMirrorOfWhite) {
    for (int weight : {256, 128, 0, 512}) {
        pst_build(weight, 256, 256);
        // Even kinds are white and kind + 1 is the same piece in black; sq ^ 56 flips the rank, as
        // e5 (36) to e4 (28).
        for (int kind = 0; kind < 12; kind += 2)
            for (int sq = 0; sq < 64; sq++)
                for (int half = 0; half < 2; half++)
                    ASSERT_EQ(pst[kind + 1][sq][half], -pst[kind][sq ^ 56][half]) << kind << " " << sq << " " << half;
    }
}

TEST_F(PstTest, ZeroPieceWeightLeavesPawnsAndKingOpening) {
    pst_build(0, 256, 256);
    for (int sq = 0; sq < 64; sq++) {
        for (int kind = KIND_WN; kind < KIND_WK; kind++) {
            ASSERT_EQ(pst[kind][sq][0], 0) << kind << " " << sq;
            ASSERT_EQ(pst[kind][sq][1], 0) << kind << " " << sq;
        }
        // The king's endgame half follows the piece weight; its opening half does not.
        ASSERT_EQ(pst[KIND_WK][sq][1], 0) << sq;
    }
    EXPECT_EQ(pst[KIND_WP][E4][0], 25);
    EXPECT_EQ(pst[KIND_WK][G1][0], 50);
}

// A weight of 50 is the factor (50 * 256 + 50) / 100 = 128; halves are cut toward zero.
TEST_F(PstTest, OptionWeightsScaleTheirTables) {
    option_init();
    testing::internal::CaptureStdout();
    parse_setoption("setoption name Piece Square Tables value 50");
    parse_setoption("setoption name Pawn Structure value 200");
    parse_setoption("setoption name King Safety value 0");
    testing::internal::GetCapturedStdout();
    pst_init();
    EXPECT_EQ(pst_weight, 128);
    EXPECT_EQ(pawn_structure_weight, 512);
    EXPECT_EQ(king_safety_weight, 0);
    // Rounding down would give -68 here but 67 for Black, breaking the mirror.
    EXPECT_EQ(pst[KIND_WN][A8][0], -67);  // -135 / 2
    EXPECT_EQ(pst[KIND_BN][A8 ^ 56][0], 67);
    EXPECT_EQ(pst[KIND_WP][E4][0], 50);
    EXPECT_EQ(pst[KIND_WK][G1][0], 0);
    EXPECT_EQ(pst[KIND_WK][E4][1], 20);
    EXPECT_EQ(memcmp(pst, pst_base, sizeof pst), 0);
}

TEST_F(PstTest, StartPositionSumsToZeroAndOneMoveShowsUp) {
    pst_build(256, 256, 256);
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    ASSERT_TRUE(load_fen_quiet(board, START_FEN));
    // White's and Black's entries cancel in a mirrored position.
    EXPECT_EQ(board->pst_opening, 0);
    EXPECT_EQ(board->pst_endgame, 0);
    ASSERT_TRUE(play_moves(board, "e2e4"));
    // Square 12 is e2, so the sum moves by the pawn's new entry less its old one.
    EXPECT_EQ(board->pst_opening, pst[KIND_WP][E4][0] - pst[KIND_WP][12][0]);
}

}  // namespace
