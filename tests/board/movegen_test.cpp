// The generators' emission orders on hand-set positions, and their contracts
// checked against make-the-move oracles over seeded random games: legal lists,
// evasions, quiet checks, pseudo-legality of stray moves, check and mate tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/board/board_test_util.h"

namespace {

// Selects which generator a table row runs. EVASIONS and LEGAL_EVASIONS call the same function and
// differ only in its legality argument. The values index the name table below, so a new enumerator
// needs its name at the same position.
enum Generator { ALL, CAPTURES, QUIETS, CASTLES, EN_PASSANT, QUIET_CHECKS, EVASIONS, LEGAL_EVASIONS, LEGAL };

const char* generator_name(Generator g) {
    static const char* const names[] = {"all",        "captures", "quiets",         "castles", "en_passant",
                                        "quiet_checks", "evasions", "legal_evasions", "legal"};
    return names[g];
}

// Runs one generator on the board and returns the moves as text in the order they were written.
// The evasion generators need the checkers found beforehand; the others ignore them.
std::vector<std::string> generate(Generator g, Board* board) {
    MoveList list;
    // The stage generators append at list.size, so it has to be zero before the first call.
    list.size = 0;
    CheckInfo checks;
    board_find_checkers(board, &checks);
    switch (g) {
        case ALL: movegen_all(&list, board); break;
        case CAPTURES: movegen_captures(&list, board); break;
        case QUIETS: movegen_quiets(&list, board); break;
        case CASTLES: movegen_castles(&list, board); break;
        case EN_PASSANT: movegen_en_passant(&list, board, board->ep_square); break;
        case QUIET_CHECKS: movegen_quiet_checks(&list, board); break;
        // The first flag turns the legality test on, the second asks only whether an evasion
        // exists. With both off the list holds every candidate evasion, including steps that leave
        // the king attacked.
        case EVASIONS: movegen_evasions(&list, board, &checks, false, false); break;
        case LEGAL_EVASIONS: movegen_evasions(&list, board, &checks, true, false); break;
        case LEGAL: movegen_legal(&list, board); break;
    }
    return list_texts(list);
}

// The separator is chosen by whether anything has been written yet, so there is no leading space
// and an empty list gives an empty string, which is what the rows expecting no moves compare with.
std::string joined(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += (s.empty() ? "" : " ") + t;
    return s;
}

// One row of the order table. The generator runs on the position after the moves have been played,
// which lets a row reach an en passant chance through a real double push.
struct OrderCase {
    const char* what;
    const char* fen;
    const char* moves;  // played first
    Generator generator;
    const char* expected;  // the whole list, in emission order
};

// Rows come in pairs where the legality test matters. With a rook on e8 and a knight on d3
// checking e1, the plain evasions hold all five king steps; the legal ones lose e2, on the rook's
// file, and f2, which the knight attacks. With the king on e4 facing a rook on e8, even the plain
// list leaves out e3, because the checking line runs on through the king, while e5 falls only to
// the legality test.
const OrderCase ORDER_CASES[] = {
    {"start position: knights, then each pawn's push and double push", START_FEN, "", ALL,
     "b1a3 b1c3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4"},
    {"start position: the legal list keeps the generated order", START_FEN, "", LEGAL,
     "b1a3 b1c3 g1f3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4"},
    {"king steps, rook directions square by square, castling last", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "", ALL,
     "e1d1 e1f1 e1d2 e1e2 e1f2 a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 e1c1"},
    {"pawn: capture left, capture right, push, double push", "4k3/8/8/8/8/2p1p3/3P4/4K3 w - - 0 1", "", ALL,
     "e1d1 e1f1 e1e2 e1f2 d2c3 d2e3 d2d3 d2d4"},
    {"promotion by capture, then by push, each queen knight rook bishop", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "",
     CAPTURES, "a7b8q a7b8n a7b8r a7b8b a7a8q a7a8n a7a8r a7a8b"},
    {"black pawn captures towards a first, then h", "k7/8/8/8/8/8/3p4/2R1R2K b - - 0 1", "", CAPTURES,
     "d2c1q d2c1n d2c1r d2c1b d2e1q d2e1n d2e1r d2e1b d2d1q d2d1n d2d1r d2d1b"},
    {"quiets hold no promotion push and no castling", "4k3/P7/8/8/8/8/8/4K2R w K - 0 1", "", QUIETS,
     "e1d1 e1f1 e1d2 e1e2 e1f2 h1g1 h1f1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8"},
    {"white castles king side first", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "", CASTLES, "e1g1 e1c1"},
    {"black castles king side first", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "", CASTLES, "e8g8 e8c8"},
    {"no short castling across an attacked f1", "4k3/8/b7/8/8/8/8/4K2R w K - 0 1", "", CASTLES, ""},
    {"an attacked g1 is left to the legality test", "4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", "", CASTLES, "e1g1"},
    {"an attacked g1 never reaches the legal list", "4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", "", LEGAL,
     "e1d1 e1f1 e1d2 e1e2 e1f2 h1g1 h1f1 h1h2 h1h3 h1h4 h1h5 h1h6 h1h7 h1h8"},
    {"no long castling across an attacked d1", "3rk3/8/8/8/8/8/8/R3K3 w Q - 0 1", "", CASTLES, ""},
    {"long castling with an attacked c1 is generated", "2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "", CASTLES, "e1c1"},
    {"long castling with an attacked b1 is legal", "1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "", LEGAL,
     "e1d1 e1f1 e1d2 e1e2 e1f2 a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 e1c1"},
    {"en passant: the pawn towards h first", "4k3/8/8/2PpP3/8/8/8/4K3 w - d6 0 1", "", EN_PASSANT, "e5d6 c5d6"},
    {"en passant that uncovers the own king on the rank is dropped", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "",
     LEGAL, "a5a4 a5b4 a5b5 a5a6 a5b6 e5e6"},
    {"double check: king steps only", "4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", "", EVASIONS,
     "e1d1 e1f1 e1d2 e1e2 e1f2"},
    {"double check: the legal king steps", "4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", "", LEGAL_EVASIONS,
     "e1d1 e1f1 e1d2"},
    {"no step straight away from a checking rook", "4r2k/8/8/8/4K3/8/8/8 w - - 0 1", "", EVASIONS,
     "e4d3 e4f3 e4d4 e4f4 e4d5 e4e5 e4f5"},
    {"legal evasions drop steps along the checking line", "4r2k/8/8/8/4K3/8/8/8 w - - 0 1", "", LEGAL_EVASIONS,
     "e4d3 e4f3 e4d4 e4f4 e4d5 e4f5"},
    {"interposition by a piece", "4r2k/8/8/8/8/8/3B4/R3K3 w - - 0 1", "", EVASIONS, "e1d1 e1f1 e1e2 e1f2 d2e3"},
    {"a pinned interposer is dropped", "4r2k/8/8/b7/8/8/3B4/R3K3 w - - 0 1", "", LEGAL_EVASIONS,
     "e1d1 e1f1 e1f2"},
    {"interposition by a double push", "8/8/8/8/K6r/8/3P4/7k w - - 0 1", "", LEGAL_EVASIONS,
     "a4a3 a4b3 a4a5 a4b5 d2d4"},
    {"the checking pawn taken en passant is the only answer", "3q3k/1p6/b7/2P5/K7/7r/2n5/8 b - - 0 1", "b7b5",
     LEGAL, "c5b6"},
    {"pawn capture of a checker promotes", "2r4k/1P6/8/8/8/8/8/2K5 w - - 0 1", "", LEGAL_EVASIONS,
     "c1b1 c1d1 c1b2 c1d2 b7c8q b7c8n b7c8r b7c8b"},
    {"discovering knight moves once each, before direct checks", "4k3/8/8/8/4N3/8/8/K3R3 w - - 0 1", "",
     QUIET_CHECKS, "e4d2 e4f2 e4c3 e4g3 e4c5 e4g5 e4d6 e4f6"},
    {"pawn checks: the square towards h first", "8/8/4k3/8/3P1P2/8/8/K7 w - - 0 1", "", QUIET_CHECKS,
     "f4f5 d4d5"},
    {"pawn checks by double push", "8/8/8/4k3/8/8/3P1P2/K7 w - - 0 1", "", QUIET_CHECKS, "f2f4 d2d4"},
    {"a knight pinned on d2 has no legal move", "4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", "", LEGAL,
     "e1d1 e1f1 e1e2 e1f2"},
    {"a pinned bishop moves along the pin only", "4k3/8/8/b7/8/8/3B4/4K3 w - - 0 1", "", LEGAL,
     "e1d1 e1f1 e1e2 e1f2 d2c3 d2b4 d2a5"},
    {"the king does not step along a rook's rank", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", "", LEGAL, "e1d1 e1f1"},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of OrderCase. Without
// it a parameter would be printed as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class EmissionOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(EmissionOrder, ListIsExactlyAsExpected) {
    const OrderCase& c = GetParam();
    // A vector of one keeps the Board off the stack and frees it even when an ASSERT leaves the
    // test early.
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    ASSERT_TRUE(load_fen_quiet(board, c.fen)) << c.fen;
    ASSERT_TRUE(play_moves(board, c.moves)) << c.moves;
    // Comparing whole strings makes a missing, extra, repeated or misplaced move fail alike.
    EXPECT_EQ(joined(generate(c.generator, board)), c.expected) << c.what << " (" << generator_name(c.generator)
                                                               << ") in " << c.fen;
}

INSTANTIATE_TEST_SUITE_P(Cases, EmissionOrder, testing::ValuesIn(ORDER_CASES));

// The flags that travel with the text forms above.
TEST(EmissionFlags, CastlingEnPassantAndPromotionCarryTheirKind) {
    // The texts cannot tell a castling move from a plain king move e1g1, so the order table alone
    // would miss a wrong flag. Here the encoded words themselves are compared.
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    ASSERT_TRUE(load_fen_quiet(board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    MoveList list;
    list.size = 0;
    movegen_castles(&list, board);
    // The size is asserted, not just expected, because the entries are indexed right after it.
    ASSERT_EQ(list.size, 2);
    EXPECT_EQ(list.move[0], move_make_flags(SQ_E1, SQ_G1, MOVE_CASTLE));
    EXPECT_EQ(list.move[1], move_make_flags(SQ_E1, SQ_C1, MOVE_CASTLE));

    ASSERT_TRUE(load_fen_quiet(board, "3q3k/1p6/b7/2P5/K7/7r/2n5/8 b - - 0 1"));
    // The double push puts the pawn on b5, where it checks the king on a4 and can be taken on b6
    // in passing. That capture is the only legal reply, so a mate test that overlooked en passant
    // would wrongly report mate here.
    ASSERT_TRUE(play_moves(board, "b7b5"));
    // The list still counts the two castling moves. Expecting one move afterwards shows that
    // movegen_legal starts the list afresh, unlike the stage generators.
    movegen_legal(&list, board);
    ASSERT_EQ(list.size, 1);
    EXPECT_TRUE(move_is_en_passant(list.move[0]));
    EXPECT_FALSE(board_is_mate(board));

    ASSERT_TRUE(load_fen_quiet(board, "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1"));
    list.size = 0;
    movegen_captures(&list, board);
    ASSERT_EQ(list.size, 8);
    // In the order table this position gives a7b8q first and a7b8n second. The two words share the
    // top bit that marks a promotion and differ in the 0x3000 bits that pick the piece.
    EXPECT_EQ(list.move[0], 0xB000 | move_make(square_of_name("a7"), square_of_name("b8")));
    EXPECT_EQ(list.move[1], 0x8000 | move_make(square_of_name("a7"), square_of_name("b8")));
}

// Checks which men give check, in which order, and the step from the king towards each of them.
// The step is zero for a knight or a pawn, since nothing can be put in between.
TEST(Checkers, CountsSquaresAndSteps) {
    struct Case {
        const char* fen;
        int count;
        const char* squares[2];
        int steps[2];
    };
    // Steps are differences on a board sixteen squares wide. From e1 a rook on e8 lies in
    // direction 16, a rook on h1 in direction 1, and a bishop on a5 in direction 15, one rank up
    // and one file left. In the double check the slider is expected before the knight.
    const Case cases[] = {
        {"4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", 2, {"e8", "d3"}, {16, 0}},
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", 1, {"h1", ""}, {1, 0}},
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 1, {"d2", ""}, {0, 0}},
        {"4k3/8/8/8/8/3n4/8/4K3 w - - 0 1", 1, {"d3", ""}, {0, 0}},
        {"4k3/8/8/b7/8/8/8/4K3 w - - 0 1", 1, {"a5", ""}, {15, 0}},
        {"4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", 0, {"", ""}, {0, 0}},
    };
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(load_fen_quiet(board, c.fen));
        CheckInfo info;
        board_find_checkers(board, &info);
        ASSERT_EQ(info.count, c.count);
        for (int i = 0; i < c.count; i++) {
            EXPECT_EQ(square_name(info.square[i]), c.squares[i]) << i;
            EXPECT_EQ(info.step[i], c.steps[i]) << i;
        }
        // The entry after the last checker must be zero, also when there is none. After a double
        // check this reads a third entry, so the array needs room for one more than two checkers.
        EXPECT_EQ(info.square[c.count], 0);
        EXPECT_EQ(board_in_check(board), c.count > 0);
    }
}

// A man is pinned when the first man behind it, seen from its own king, is an enemy slider that
// moves along that very line. On the diagonal e1-a5 a bishop or queen on a5 pins d2; a rook there
// does not, nor does a bishop of the own colour, nor one shut off by a pawn on c3.
TEST(Pins, OnlyASliderOfTheLineBinds) {
    struct Case {
        const char* fen;
        const char* square;
        int colour;
        bool pinned;
    };
    const Case cases[] = {
        {"4k3/8/8/b7/8/8/3N4/4K3 w - - 0 1", "d2", WHITE, true},
        {"4k3/8/8/r7/8/8/3N4/4K3 w - - 0 1", "d2", WHITE, false},
        {"4k3/8/8/q7/8/8/3N4/4K3 w - - 0 1", "d2", WHITE, true},
        {"4k3/8/8/b7/8/2P5/3N4/4K3 w - - 0 1", "d2", WHITE, false},
        {"4k3/8/8/B7/8/8/3N4/4K3 w - - 0 1", "d2", WHITE, false},
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2", WHITE, true},
        {"4k3/4R3/8/8/8/8/8/4K3 b - - 0 1", "e7", BLACK, false},  // a king pins nothing
        {"4k3/4n3/8/8/8/8/8/4R1K1 b - - 0 1", "e7", BLACK, true},
    };
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(load_fen_quiet(board, c.fen));
        EXPECT_EQ(board_is_pinned(board, square_of_name(c.square), c.colour), c.pinned);
    }
}

// The answer has to equal membership in the generated list, so the flags count as much as the
// squares. The rook move a1a8 is accepted with no flags and refused with stray piece bits, because
// no generator writes that word.
TEST(PseudoLegal, AcceptsOnlyWhatAGeneratorWouldWrite) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int flags;
        bool expected;
    };
    const Case cases[] = {
        {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", 0, false},                 // promotion without flag
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", MOVE_PROMOTE | 0x3000, true},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7", "e8", MOVE_PROMOTE | 0x1000, true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1", "a8", 0x3000, false},           // piece bits without the flag
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2", "d3", 0, false},                 // capture onto empty
        {"4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", "e2", "d3", 0, true},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2", "e4", 0, true},
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2", "e4", 0, false},               // blocked first square
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2", "e4", 0, false},               // blocked second square
        {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e3", "e5", 0, false},                 // not from the second rank
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", 0, false},                  // castling needs its flag
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1", "g1", MOVE_CASTLE, true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1", "a8", 0, true},
        {"4k3/8/8/8/P7/8/8/R3K3 w - - 0 1", "a1", "a8", 0, false},                 // blocked slider
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "e8", "e7", 0, false},                  // not the side to move
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1", "e1", 0, false},                  // onto an own man
    };
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.from + c.to);
        ASSERT_TRUE(load_fen_quiet(board, c.fen));
        // The flags are joined to a plain move without any check, which allows words that no
        // generator would produce.
        int move = move_make(square_of_name(c.from), square_of_name(c.to)) | c.flags;
        EXPECT_EQ(move_is_pseudo_legal(move, board), c.expected);
    }
}

// Mate needs both a check and the absence of a legal reply, so stalemate and an answerable check
// must each give false. The fourth row differs from the third only by a bishop on c3, which can
// reach e1 through d2.
TEST(Mate, CheckWithoutAnswer) {
    struct Case {
        const char* fen;
        bool mate;
    };
    const Case cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", true},
        {"6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1", true},        // smothered
        {"6k1/5ppp/8/8/8/8/5PPP/3r2K1 w - - 0 1", true},   // back rank
        {"6k1/5ppp/8/8/8/2B5/5PPP/3r2K1 w - - 0 1", false}, // the bishop interposes on e1
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},         // stalemate is no mate
        {"4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", false},       // double check, the king walks
        {"4k3/8/8/8/8/8/8/4K2r w - - 0 1", false},
    };
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(load_fen_quiet(board, c.fen));
        EXPECT_EQ(board_is_mate(board), c.mate);
    }
}

// The question is only whether a move exists, so stalemate and mate both give false. Near misses
// add a single man that can still move, such as a pawn on h2.
TEST(LegalMoveExists, StalematesAndNearMisses) {
    struct Case {
        const char* fen;
        bool exists;
    };
    const Case cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", false},
        {"k7/P7/K7/8/8/8/8/8 b - - 0 1", false},      // king and pawn only
        {"k7/P7/K7/8/8/8/7p/8 b - - 0 1", true},      // the pawn may still push
        {"k7/P7/K7/8/8/8/8/7b b - - 0 1", true},
        {"6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1", false},  // mate
        {"4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1", true},   // double check, the king walks
    };
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        ASSERT_TRUE(load_fen_quiet(board, c.fen));
        EXPECT_EQ(board_has_legal_move(board), c.exists);
    }
}

// ---- Contracts over random games ----

std::vector<int> moves_of(const MoveList& list) { return sorted(list_moves(list)); }

// True when the side to move steps its king onto a square next to the enemy king. Distance one
// from the difference of two squares covers all eight neighbours.
bool kings_meet(const Board* board, int move) {
    int enemy_king = king_square(board, board->side_to_move ^ 1);
    return move_from(move) == king_square(board, board->side_to_move) &&
           king_distance(move_to(move) - enemy_king) == 1;
}

std::vector<std::string> texts_of(const std::vector<int>& moves) {
    std::vector<std::string> texts;
    for (int m : moves) texts.push_back(move_text(m));
    return texts;
}

// Takes each visited position and compares the generators with slow oracles that make the move.
// One object serves all the games, so its counters add up and its pool of stray moves passes from
// game to game. The fixed seed makes the strays repeatable.
struct ContractChecker : RandomGameVisitor {
    TestRng rng{0xC0FFEE};
    std::vector<int> earlier_moves;  // moves of other positions: stray moves as a table would hand them
    long positions = 0, in_check = 0, mates = 0, quiet_checks = 0, failures = 0;

    // ADD_FAILURE does not end the function, so the remaining checks still run on the same
    // position. The separate counter is what position uses to stop.
    void fail(const Board* board, const std::string& what) {
        char fen[256];
        board_to_fen(board, fen, sizeof fen);
        ADD_FAILURE() << what << " in " << fen;
        failures++;
    }

    // The order of the checks matters for reading a failure. The legal list is first held against
    // the oracle, then serves as the reference for evasions, mate and move existence; movegen_all
    // does the same for the stages and the stray moves. If a reference is wrong, later messages
    // may only be consequences.
    bool position(Board* board, int) override {
        positions++;
        MoveList all, part, legal;
        movegen_all(&all, board);
        movegen_legal(&legal, board);
        CheckInfo checks;
        board_find_checkers(board, &checks);
        bool check = checks.count > 0;
        in_check += check;

        // The legal list is exactly the generated moves that keep the king safe
        // (castling out of check is the one rule making the move cannot see).
        std::vector<int> by_making;
        // A king on e1 checked down the e-file would be safe after castling to g1, so the oracle
        // alone would let that move through. The extra condition removes it.
        for (int i = 0; i < all.size; i++)
            if (legal_by_making(board, all.move[i]) && !(check && move_is_castle(all.move[i])))
                by_making.push_back(all.move[i]);
        if (moves_of(legal) != sorted(by_making))
            fail(board, "legal list [" + joined(list_texts(legal)) + "] differs from make-and-test [" +
                            joined(texts_of(by_making)) + "]");
        // In check only the set of moves has to match, so the order is compared for quiet
        // positions alone. by_making keeps the order of movegen_all for this purpose.
        if (!check && list_moves(legal) != by_making) fail(board, "legal list is not in generated order");

        // The stage generators share out movegen_all between them, each move once.
        part.size = 0;
        movegen_captures(&part, board);
        for (int i = 0; i < part.size; i++) {
            int m = part.move[i];
            // Promotions by push belong to this stage although their target is empty. An en
            // passant capture also lands on an empty square and would be reported here, so it has
            // to come from its own generator.
            if (!move_is_promotion(m) && board->squares[move_to(m)] == EMPTY) fail(board, "capture list holds a quiet move");
        }
        // The next stage appends behind the captures. This index and stage_end bound the quiet
        // moves, a slice that is read again as the oracle's input for quiet checks.
        int captures = part.size;
        movegen_quiets(&part, board);
        for (int i = captures; i < part.size; i++) {
            int m = part.move[i];
            if (move_flags(m) != 0 || board->squares[move_to(m)] != EMPTY) fail(board, "quiet list holds a tactical move");
        }
        int stage_end = part.size;
        movegen_castles(&part, board);
        // A zero ep_square means that no en passant capture is on offer, so the generator is not
        // called.
        if (board->ep_square) movegen_en_passant(&part, board, board->ep_square);
        if (moves_of(part) != moves_of(all)) fail(board, "stage generators do not add up to movegen_all");

        // Quiet checks: exactly the quiet moves that give check.
        // A king step next to the other king is no check, only an illegal move:
        // the oracle would call it one, so such steps are left out on both sides.
        MoveList checks_list;
        checks_list.size = 0;
        movegen_quiet_checks(&checks_list, board);
        std::vector<int> generated_checks, checking_quiets;
        for (int i = 0; i < checks_list.size; i++)
            if (!kings_meet(board, checks_list.move[i])) generated_checks.push_back(checks_list.move[i]);
        // Only the quiet slice is tried, so captures, promotions and castling that give check are
        // not expected from movegen_quiet_checks.
        for (int i = captures; i < stage_end; i++)
            if (!kings_meet(board, part.move[i]) && gives_check_by_making(board, part.move[i]))
                checking_quiets.push_back(part.move[i]);
        if (sorted(generated_checks) != sorted(checking_quiets))
            fail(board, "quiet checks [" + joined(list_texts(checks_list)) + "] differ from make-and-test [" +
                            joined(texts_of(checking_quiets)) + "]");
        quiet_checks += checks_list.size;

        if (check) {
            MoveList evasions;
            // The evasion list is not cleared here or before its second use below, so
            // movegen_evasions must reset the size itself.
            movegen_evasions(&evasions, board, &checks, true, false);
            if (moves_of(evasions) != moves_of(legal)) fail(board, "legal evasions differ from the legal list");
            MoveList unused;
            // In this mode only the return value counts, and the contents of the list are not
            // read.
            bool exists = movegen_evasions(&unused, board, &checks, true, true);
            if (exists != (legal.size > 0)) fail(board, "evasion test-only answer is wrong");
            // Without the legality test the list must lie between two bounds: each entry is in
            // movegen_all, and each legal move is in the list. What else it holds is left open, so
            // king steps may be dropped early.
            movegen_evasions(&evasions, board, &checks, false, false);
            std::vector<int> all_sorted = moves_of(all);
            for (int i = 0; i < evasions.size; i++)
                if (!std::binary_search(all_sorted.begin(), all_sorted.end(), (int)evasions.move[i]))
                    fail(board, "evasion " + move_text(evasions.move[i]) + " is not pseudo-legal");
            for (int i = 0; i < legal.size; i++)
                if (std::find(evasions.move, evasions.move + evasions.size, legal.move[i]) ==
                    evasions.move + evasions.size)
                    fail(board, "evasions without the legality test miss " + move_text(legal.move[i]));
        } else {
            // Out of check the castling exception does not arise, so move_is_legal and the oracle
            // must agree on every generated move. In check the two are not compared.
            for (int i = 0; i < all.size; i++)
                if (move_is_legal(all.move[i], board) != legal_by_making(board, all.move[i]))
                    fail(board, "move_is_legal wrong for " + move_text(all.move[i]));
        }
        if (board_has_legal_move(board) != (legal.size > 0)) fail(board, "board_has_legal_move wrong");
        bool mate = board_is_mate(board);
        mates += mate;
        if (mate != (check && legal.size == 0)) fail(board, "board_is_mate wrong");

        // Check detection by the library against making the move.
        for (int i = 0; i < legal.size; i++) {
            int m = legal.move[i];
            bool expected = gives_check_by_making(board, m);
            if (move_gives_check(m, board) != expected) fail(board, "move_gives_check wrong for " + move_text(m));
            MoveList added;
            // movelist_add_if_check appends, so an empty list turns its result into a size of one
            // or zero.
            added.size = 0;
            movelist_add_if_check(&added, m, board);
            if (added.size != (expected ? 1 : 0)) fail(board, "movelist_add_if_check wrong for " + move_text(m));
        }

        // Pseudo-legality of stray moves: random words and moves of other positions.
        std::vector<int> all_sorted = moves_of(all);
        std::vector<int> strays;
        // Random sixteen-bit words bring in flag mixtures and squares that no generator writes,
        // while moves from earlier positions are well formed but mostly out of place.
        for (int i = 0; i < 40; i++) strays.push_back((int)(rng.next() & 0xFFFF));
        // At the very first position the pool is empty, and the condition keeps below from being
        // asked for a number under zero.
        for (int i = 0; i < 40 && !earlier_moves.empty(); i++)
            strays.push_back(earlier_moves[rng.below((int)earlier_moves.size())]);
        for (int m : strays) {
            bool generated = std::binary_search(all_sorted.begin(), all_sorted.end(), m);
            if (move_is_pseudo_legal(m, board) != generated)
                fail(board, "move_is_pseudo_legal wrong for " + move_text(m) + " (" + std::to_string(m) + ")");
        }
        // The moves are added only after the strays were drawn, so a position is not tested with
        // its own moves. Once the pool passes 4000 the oldest 2000 go: 3990 plus 30 new moves
        // leaves 2020.
        for (int i = 0; i < all.size; i++) earlier_moves.push_back(all.move[i]);
        if (earlier_moves.size() > 4000) earlier_moves.erase(earlier_moves.begin(), earlier_moves.begin() + 2000);
        // Turns false at the tenth recorded failure, so that a broken generator does not flood the
        // log.
        return failures < 10;
    }

    void moved(const Board*, int, Board*) override {}
};

TEST(GeneratorContracts, HoldOverRandomGames) {
#ifdef ORV_SANITIZED
    // Sanitized builds run slower, so they play fewer games. The floors on checks and quiet checks
    // below apply to both counts, so lowering this number can fail the test without any generator
    // being wrong.
    const int games = 6;
#else
    const int games = 25;
#endif
    ContractChecker checker;
    play_random_games(START_FEN, games * 2, 200, 0xAB0001, &checker);
    // Each start position has its own seed, which keeps its games the same when another position
    // is appended to the list.
    for (int i = 0; i < RICH_FEN_COUNT; i++) play_random_games(RICH_FENS[i], games, 120, 0xAB0100 + i, &checker);
    EXPECT_EQ(checker.failures, 0);
    // The games must reach the paths that matter.
    EXPECT_GT(checker.in_check, 50);
    EXPECT_GT(checker.quiet_checks, 100);
    // Mates are only printed, not held to a minimum, so a run that meets none still passes.
    std::printf("positions %ld, in check %ld, mates %ld, quiet checks %ld\n", checker.positions, checker.in_check,
                checker.mates, checker.quiet_checks);
}

}  // namespace

// Distances by square difference, including a square and itself.
TEST(DistanceTables, KingAndTaxiDistances) {
    struct Case { const char* from; const char* to; int king; int taxi; };
    // From e4 to f6 is one file and two ranks: the king needs the larger, 2, and the taxi distance
    // is the sum, 3. From g3 to c3 the difference is -4, so negative differences must work too.
    const Case cases[] = {
        {"e4", "e4", 0, 0}, {"a1", "h8", 7, 14}, {"h1", "a8", 7, 14},
        {"e4", "f6", 2, 3}, {"b2", "b7", 5, 5}, {"g3", "c3", 4, 4},
    };
    for (const Case& c : cases) {
        int d = square_of_name(c.to) - square_of_name(c.from);
        EXPECT_EQ(king_distance(d), c.king) << c.from << c.to;
        EXPECT_EQ(taxi_distance(d), c.taxi) << c.from << c.to;
    }
}

// The occupancy rays against a walk on the mailbox: for every square and line
// step, the squares beyond it to the edge, their count, the first man met and
// the squares a slider reaches on a real position; other steps have no ray.
// The leaper tables hold the squares one step away, their bits in step order.
TEST(RayTables, AgreeWithAWalk) {
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    ASSERT_TRUE(load_fen_quiet(board, "r3k2r/pp1n1ppp/2pbpn2/q2p4/3P1B2/2NBPN2/PPQ2PPP/R3K2R w KQkq - 0 1"));
    for (int i = 0; i < 64; i++) {
        // Two numberings meet here. The tables are indexed by 0 to 63, while steps and the walk
        // use mailbox squares, where running off the edge can be detected.
        const int from = square_of_sq64[i];
        for (int step : {-17, -16, -15, -1, 1, 15, 16, 17}) {
            uint64_t ray = 0;
            int length = 0, first = -1;
            uint64_t reach = 0;
            for (int s = from + step; square_on_board(s); s += step) {
                ray |= square_bit(s);
                length++;
                // This line must stand before the next one, so that the first man's own square
                // still counts as reached, whatever its colour. From a1 along the rank the ray
                // holds seven squares, but the reach ends on the king at e1 with four.
                if (first < 0) reach |= square_bit(s);
                // Stays at -1 when the line is empty to the edge, the value board_first_blocker is
                // expected to return as well.
                if (first < 0 && board->squares[s] != EMPTY) first = sq64_of_square[s];
            }
            EXPECT_EQ(ray_beyond(i, step), ray) << i << " " << step;
            EXPECT_EQ(ray_length(i, step), length) << i << " " << step;
            EXPECT_EQ(board_first_blocker(board, i, step), first) << i << " " << step;
            EXPECT_EQ(board_ray_attacks(board, i, step), reach) << i << " " << step;
        }
        for (int step : {-33, -31, -18, -14, 14, 18, 31, 33}) EXPECT_EQ(ray_beyond(i, step), 0u) << i << " " << step;
        const struct { const uint64_t* table; std::vector<int> steps; } leapers[] = {
            {knight_attacks_table, {-33, -31, -18, -14, 14, 18, 31, 33}},
            {king_attacks_table, {-17, -16, -15, -1, 1, 15, 16, 17}},
        };
        for (const auto& leaper : leapers) {
            std::vector<int> walked, read;
            // The steps are listed in rising order. Bits are read from the lowest up, so the two
            // vectors agree only if the 0 to 63 numbering rises along with the mailbox squares.
            for (int step : leaper.steps) {
                if (square_on_board(from + step)) walked.push_back(sq64_of_square[from + step]);
            }
            // Clearing the lowest set bit each round visits the bits in order: binary 1010 gives
            // 1, then 3. The loop ends at zero, for which the count of trailing zeros is
            // undefined.
            for (uint64_t b = leaper.table[i]; b != 0; b &= b - 1) read.push_back(__builtin_ctzll(b));
            EXPECT_EQ(read, walked) << i;
        }
    }
}
