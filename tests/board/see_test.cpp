// Static exchange values of hand-set captures, promotions and quiet moves.
// (Colour-mirrored positions need not agree: among attackers of equal code the
// piece-list order decides who goes first, and a mirror changes that order.)
#include <gtest/gtest.h>

#include <vector>

#include "board/see.h"
#include "tests/board/board_test_util.h"

namespace {

// One move to be valued in the position fen: value is the expected material balance for the side
// that moves, where either side may stop capturing once going on would lose.
struct SeeCase {
    const char* what;
    const char* fen;
    const char* move;
    int value;
};

// The sums take pawn 100, knight and bishop 325, rook 500, queen 975, king 10000; a promotion to
// queen adds 975 - 100 = 875. En passant also empties d5, which opens the d-file for a rook on d1
// of either colour. In the c6b8 row the f8 queen captures first: 325 - 975 + 500 = -150, so White
// declines and the value is 0. Were the b5 queen first, the knight would simply be lost.
const SeeCase SEE_CASES[] = {
    {"pawn takes an undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 325},
    {"queen takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 100 - 975},
    {"rook behind the moving rook keeps the queen out", "4q1k1/4r3/8/8/8/8/4R3/4R1K1 w - - 0 1", "e2e7", 500},
    {"without the rook behind, the queen recaptures", "4q1k1/4r3/8/8/8/8/4R3/6K1 w - - 0 1", "e2e7", 0},
    {"king takes a defended pawn", "4k3/8/8/8/8/4p3/3p4/4K3 w - - 0 1", "e1d2", 100 - 10000},
    {"king takes an undefended pawn", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2", 100},
    {"capture-promotion recaptured by the queen", "r2q3k/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8q", 500 + 875 - 975},
    {"recapturing pawn promotes", "3R3k/2P5/8/8/8/8/7K/3r4 b - - 0 1", "d1d8", 500 - 1375},
    {"en passant, white rook behind the captured pawn", "3r3k/8/8/3pP3/8/8/8/3RK3 w - d6 0 1", "e5d6", 100},
    {"en passant, nothing behind", "3r3k/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0},
    {"en passant, black rook behind the captured pawn", "7k/8/8/3pP3/8/8/7K/3r4 w - d6 0 1", "e5d6", 0},
    {"en passant, undefended", "7k/8/8/3pP3/8/8/7K/8 w - d6 0 1", "e5d6", 100},
    {"quiet move onto a safe square", START_FEN, "g1f3", 0},
    {"quiet move onto a square a pawn holds", "4k3/8/8/8/3p4/8/8/1N2K3 w - - 0 1", "b1c3", -325},
    {"promotion push, unopposed", "7k/P7/8/8/8/8/8/K7 w - - 0 1", "a7a8q", 875},
    {"under-promotion push, unopposed", "7k/P7/8/8/8/8/8/K7 w - - 0 1", "a7a8n", 225},
    {"promotion push into a rook", "r6k/1P6/8/8/8/8/8/K7 w - - 0 1", "b7b8q", 875 - 975},
    {"queen behind the bishop recaptures", "4k3/6p1/5p2/8/8/8/1B6/Q3K3 w - - 0 1", "b2f6", 100 - 325 + 100},
    {"no queen behind the bishop", "4k3/6p1/5p2/8/8/8/1B6/4K3 w - - 0 1", "b2f6", 100 - 325},
    {"a black rook behind the white queen joins black", "5Q1r/r7/p1n1k3/bQp4p/2P1N2P/6K1/R1P4R/6N1 b - - 0 1",
     "c6b8", 0},
    {"the defender stops when the recapture loses its rook", "3rr1k1/8/8/3p4/8/8/3R4/3R2K1 w - - 0 1", "d2d5", 100},
    {"knight and bishop against two pawns", "4k3/2p1p3/3p4/8/1B6/8/8/3NK3 w - - 0 1", "b4d6", 100 - 325},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in SeeCase's namespace;
// failures then show the case's description.
void PrintTo(const SeeCase& c, std::ostream* os) { *os << c.what; }

class SeeValue : public testing::TestWithParam<SeeCase> {};

TEST_P(SeeValue, MatchesTheHandCount) {
    const SeeCase& c = GetParam();
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    ASSERT_TRUE(load_fen_quiet(board, c.fen)) << c.fen;
    // The lookup must also find moves that are not legal: e1d2 onto the pawn guarded from e3 is
    // one of the cases.
    int move = move_of_text(board, c.move);
    ASSERT_NE(move, MOVE_NONE) << c.move;
    // Copied after the move lookup, so a difference below can only come from see_move.
    Board before = *board;
    EXPECT_EQ(see_move(move, board), c.value) << c.what << ": " << c.fen << " " << c.move;
    EXPECT_EQ(memcmp(&before, board, sizeof before), 0) << "the board was changed";
}

// Tests are numbered by row, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, SeeValue, testing::ValuesIn(SEE_CASES));

}  // namespace
