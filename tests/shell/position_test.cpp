// Move text both ways and the position command, checked against boards set
// up from FEN text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "board/legal.h"
#include "shell/position.h"
#include "tests/shell/shell_test_setup.h"

namespace {

// 64-square index of a square name such as "e4".
int sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }
int mv(const char* from, const char* to, int flags = 0) { return sq(from) << 6 | sq(to) | flags; }

constexpr const char* CASTLING_FEN = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* CASTLING_BLACK_FEN = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
constexpr const char* ROOK_ON_E1_FEN = "k7/8/8/8/8/8/8/4R2K w - - 0 1";
constexpr const char* PROMOTION_FEN = "8/4P3/8/8/8/8/8/K6k w - - 0 1";
constexpr const char* BLACK_PROMOTION_FEN = "K6k/8/8/8/8/8/4p3/8 b - - 0 1";
// After e2e4 d7d5 e4e5 f7f5: white may take en passant on f6.
constexpr const char* EN_PASSANT_FEN = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";
constexpr const char* KINGS_FEN = "8/8/8/8/8/8/8/K6k w - - 0 1";

class MoveTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shell_test_setup(); }
    Board board_of(const char* fen) {
        Board b;
        EXPECT_TRUE(board_from_fen(&b, fen)) << fen;
        return b;
    }
};

TEST_F(MoveTextTest, FromStringReadsSquaresPromotionAndFlags) {
    struct Case {
        const char* fen;
        const char* text;
        int move;
    };
    const Case cases[] = {
        {START_FEN, "e2e4", mv("e2", "e4")},
        {START_FEN, "g1f3", mv("g1", "f3")},
        // A blank or the end after four characters: no promotion letter.
        {START_FEN, "e2e4 e7e5", mv("e2", "e4")},
        // The conversion does not test legality.
        {START_FEN, "e2e5", mv("e2", "e5")},
        {START_FEN, "a1h8", mv("a1", "h8")},
        // Castling is the king's two-square move; the same text for a rook is a rook move.
        {CASTLING_FEN, "e1g1", mv("e1", "g1", MOVE_CASTLE)},
        {CASTLING_FEN, "e1c1", mv("e1", "c1", MOVE_CASTLE)},
        {CASTLING_FEN, "e1f1", mv("e1", "f1")},
        {CASTLING_FEN, "e1e3", mv("e1", "e3")},
        {CASTLING_BLACK_FEN, "e8g8", mv("e8", "g8", MOVE_CASTLE)},
        {CASTLING_BLACK_FEN, "e8c8", mv("e8", "c8", MOVE_CASTLE)},
        {ROOK_ON_E1_FEN, "e1g1", mv("e1", "g1")},
        // The promotion letter gives the piece bits and the promotion flag.
        {PROMOTION_FEN, "e7e8q", mv("e7", "e8", 0xB000)},
        {PROMOTION_FEN, "e7e8r", mv("e7", "e8", 0xA000)},
        {PROMOTION_FEN, "e7e8b", mv("e7", "e8", 0x9000)},
        {PROMOTION_FEN, "e7e8n", mv("e7", "e8", 0x8000)},
        {PROMOTION_FEN, "e7e8", mv("e7", "e8")},
        {BLACK_PROMOTION_FEN, "e2e1q", mv("e2", "e1", 0xB000)},
        // En passant is a pawn moving to the board's en-passant square.
        {EN_PASSANT_FEN, "e5f6", mv("e5", "f6", MOVE_EN_PASSANT)},
        {EN_PASSANT_FEN, "g1f3", mv("g1", "f3")},
        {EN_PASSANT_FEN, "e5e6", mv("e5", "e6")},
        // Not a move.
        {START_FEN, "", MOVE_NONE},
        {START_FEN, "e", MOVE_NONE},
        {START_FEN, "e2e", MOVE_NONE},
        {START_FEN, "i2e4", MOVE_NONE},
        {START_FEN, "e0e4", MOVE_NONE},
        {START_FEN, "e2e9", MOVE_NONE},
        {START_FEN, "E2E4", MOVE_NONE},
        {PROMOTION_FEN, "e7e8k", MOVE_NONE},
        {PROMOTION_FEN, "e7e8Q", MOVE_NONE},
        {PROMOTION_FEN, "e7e8p", MOVE_NONE},
        {START_FEN, "e2e4\r", MOVE_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " / " + c.text);
        Board b = board_of(c.fen);
        EXPECT_EQ(move_from_string(c.text, &b), c.move);
    }
}

TEST_F(MoveTextTest, ToStringWritesLongAlgebraic) {
    struct Case {
        int move;
        const char* text;
    };
    const Case cases[] = {
        {mv("e2", "e4"), "e2e4"},
        {mv("a1", "h8"), "a1h8"},
        {mv("e1", "g1", MOVE_CASTLE), "e1g1"},
        {mv("e5", "f6", MOVE_EN_PASSANT), "e5f6"},
        {mv("e7", "e8", 0xB000), "e7e8q"},
        {mv("e7", "e8", 0xA000), "e7e8r"},
        {mv("e7", "e8", 0x9000), "e7e8b"},
        {mv("b2", "a1", 0x8000), "b2a1n"},
        {MOVE_NULL, "null"},
    };
    for (const Case& c : cases) {
        char text[MOVE_STRING_SIZE];
        ASSERT_TRUE(move_to_string(c.move, text, sizeof text));
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(MoveTextTest, ToStringRefusesSmallBuffers) {
    for (int size : {0, 1, 5}) {
        char text[8];
        memset(text, '#', sizeof text);
        EXPECT_FALSE(move_to_string(mv("e7", "e8", 0xB000), text, size));
        EXPECT_FALSE(move_to_string(MOVE_NULL, text, size));
        EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '#'));
    }
}

TEST_F(MoveTextTest, EveryLegalMoveSurvivesTheRoundTrip) {
    const char* const fens[] = {
        START_FEN, CASTLING_FEN, CASTLING_BLACK_FEN, EN_PASSANT_FEN, PROMOTION_FEN, BLACK_PROMOTION_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        Board b = board_of(fen);
        MoveList legal;
        movegen_legal(&legal, &b);
        ASSERT_GT(legal.size, 0) << fen;
        for (int i = 0; i < legal.size; i++) {
            char text[MOVE_STRING_SIZE];
            ASSERT_TRUE(move_to_string(legal.move[i], text, sizeof text));
            EXPECT_EQ(move_from_string(text, &b), legal.move[i]) << fen << " " << text;
        }
    }
}

// Castling read as the king's move two files along its rank or as the king
// taking its own rook, in either mode; written as the king taking its rook
// with "UCI_Chess960", as the king's move while the king starts on the e file
// without it. The king's move may also be no move at all (king already on
// its target square).
TEST_F(MoveTextTest, Chess960CastlingIsTheKingTakingItsRook) {
    struct Case {
        const char* fen;
        const char* text;
        int move;
        const char* chess960;  // written with "UCI_Chess960" true
        const char* standard;  // written with it false
    };
    const Case cases[] = {
        {CASTLING_FEN, "e1h1", mv("e1", "g1", MOVE_CASTLE), "e1h1", "e1g1"},
        {CASTLING_FEN, "e1a1", mv("e1", "c1", MOVE_CASTLE), "e1a1", "e1c1"},
        {CASTLING_FEN, "e1g1", mv("e1", "g1", MOVE_CASTLE), "e1h1", "e1g1"},
        {CASTLING_BLACK_FEN, "e8a8", mv("e8", "c8", MOVE_CASTLE), "e8a8", "e8c8"},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w KQkq - 0 1", "c1g1", mv("c1", "g1", MOVE_CASTLE), "c1g1", "c1g1"},
        {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w KQkq - 0 1", "c1b1", mv("c1", "c1", MOVE_CASTLE), "c1b1", "c1b1"},
        {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b KQkq - 0 1", "b8h8", mv("b8", "g8", MOVE_CASTLE), "b8h8", "b8h8"},
        {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b KQkq - 0 1", "b8a8", mv("b8", "c8", MOVE_CASTLE), "b8a8", "b8a8"},
        {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b KQkq - 0 1", "b8c8", mv("b8", "c8"), "b8c8", "b8c8"},
        {"4k3/8/8/8/8/8/8/1R2K1R1 w KQ - 0 1", "e1g1", mv("e1", "g1", MOVE_CASTLE), "e1g1", "e1g1"},
        {"4k3/8/8/8/8/8/8/1R2K1R1 w KQ - 0 1", "e1b1", mv("e1", "c1", MOVE_CASTLE), "e1b1", "e1c1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        Board b = board_of(c.fen);
        EXPECT_EQ(move_from_string(c.text, &b), c.move);
        EXPECT_TRUE(move_is_legal_here((Move)c.move, &b));
        char text[MOVE_STRING_SIZE];
        ASSERT_TRUE(move_to_uci(c.move, &b, true, text, sizeof text));
        EXPECT_STREQ(text, c.chess960);
        ASSERT_TRUE(move_to_uci(c.move, &b, false, text, sizeof text));
        EXPECT_STREQ(text, c.standard);
    }
    // Every legal move of Chess960 positions reads back from its text in both modes.
    for (const char* fen : {"1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w KQkq - 0 1",
                            "2r1kr2/8/8/8/8/8/8/2R1KR2 w KQkq - 0 1", "rk5r/8/8/8/8/8/8/RK5R b KQkq - 0 1",
                            "1k1r2rr/8/8/8/8/8/8/1K1R2RR w Gg - 0 1"}) {
        Board b = board_of(fen);
        MoveList legal;
        movegen_legal(&legal, &b);
        for (bool chess960 : {true, false}) {
            for (int i = 0; i < legal.size; i++) {
                char text[MOVE_STRING_SIZE];
                ASSERT_TRUE(move_to_uci(legal.move[i], &b, chess960, text, sizeof text));
                EXPECT_EQ(move_from_string(text, &b), legal.move[i]) << fen << " " << text << " " << chess960;
            }
        }
    }
}

TEST_F(MoveTextTest, PromotePieceTakesColourFromTheRank) {
    EXPECT_EQ(move_promote(mv("e7", "e8", 0xB000)), WQ);
    EXPECT_EQ(move_promote(mv("e7", "d8", 0x8000)), WN);
    EXPECT_EQ(move_promote(mv("e2", "e1", 0xA000)), BR);
    EXPECT_EQ(move_promote(mv("e2", "f1", 0x9000)), BB);
}

class PositionTest : public MoveTextTest {
protected:
    // The root board equals the board set up from `fen` in every square and state field.
    void expect_root_is(const char* fen) {
        Board b = board_of(fen);
        EXPECT_EQ(memcmp(root_board.squares, b.squares, sizeof b.squares), 0) << fen;
        EXPECT_EQ(root_board.side_to_move, b.side_to_move) << fen;
        EXPECT_EQ(root_board.castle_rights, b.castle_rights) << fen;
        EXPECT_EQ(root_board.ep_square, b.ep_square) << fen;
        EXPECT_EQ(root_board.hash_key, b.hash_key) << fen;
    }
    void expect_moves(std::initializer_list<int> moves) {
        ASSERT_EQ(game_record.move_count, (int)moves.size());
        int i = 0;
        for (int m : moves) EXPECT_EQ(game_record.moves[i++], m);
    }
};

TEST_F(PositionTest, StartposAndAnythingElseGiveTheInitialPosition) {
    for (const char* line : {"position startpos", "position anything", "position ", "position startpos moves ",
                             "position startpos moves    "}) {
        SCOPED_TRACE(line);
        parse_position("position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1a2");
        parse_position(line);
        EXPECT_TRUE(game_record.from_start);
        EXPECT_EQ(game_record.move_count, 0);
        expect_root_is(START_FEN);
    }
}

TEST_F(PositionTest, MovesArePlayedAndRecorded) {
    parse_position("position startpos moves e2e4 e7e5");
    EXPECT_TRUE(game_record.from_start);
    expect_moves({mv("e2", "e4"), mv("e7", "e5")});
    expect_root_is("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");

    // Several blanks between tokens and at the end.
    parse_position("position startpos moves  e2e4    e7e5   ");
    expect_moves({mv("e2", "e4"), mv("e7", "e5")});

    parse_position("position startpos moves e2e4 d7d5 e4e5 f7f5 e5f6");
    EXPECT_EQ(game_record.moves[4], mv("e5", "f6", MOVE_EN_PASSANT));
    expect_root_is("rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3");
}

TEST_F(PositionTest, FenIsCutBeforeTheMoves) {
    parse_position("position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1a2");
    EXPECT_FALSE(game_record.from_start);
    EXPECT_STREQ(game_record.start_fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
    expect_moves({mv("a1", "a2")});
    expect_root_is("8/8/8/8/8/8/K7/7k b - - 1 1");

    parse_position("position fen 8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_STREQ(game_record.start_fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(game_record.move_count, 0);
}

// The game's ply: the moves after the initial position, or after a FEN the
// plies its full-move number and side to move imply, plus its moves.
TEST_F(PositionTest, GamePlyCountsFromTheGamesStart) {
    struct Case {
        const char* line;
        int ply;
    };
    const Case cases[] = {
        {"position startpos", 0},
        {"position startpos moves e2e4", 1},
        {"position startpos moves e2e4 e7e5 g1f3", 3},
        {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 1},
        {"position fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", 2},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 30", 58},
        {"position fen 8/8/8/8/8/8/8/K6k b - - 0 30", 59},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 30 moves a1a2", 59},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 30 moves a1a2 h1h2", 60},
        {"position fen 8/8/8/8/8/8/8/K6k b - - 12 40 moves h1h2", 80},
        // A full-move number of 0, or none at all, counts as 1.
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 0", 0},
        {"position fen 8/8/8/8/8/8/8/K6k b - - 0", 1},
        {"position fen 8/8/8/8/8/8/8/K6k b - -", 1},
        {"position fen 8/8/8/8/8/8/8/K6k w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        parse_position("position fen 8/8/8/8/8/8/8/K6k w - - 0 50 moves a1a2");
        testing::internal::CaptureStderr();
        parse_position(c.line);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(game_record_ply(&game_record), c.ply);
    }
    // A huge full-move number stays a number far past any book.
    parse_position("position fen 8/8/8/8/8/8/8/K6k b - - 0 99999999999999999999 moves h1h2");
    EXPECT_GT(game_record_ply(&game_record), 1000000);
    // A refused FEN keeps the last usable position's record.
    parse_position("position fen 8/8/8/8/8/8/8/K6k w - - 0 30");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    parse_position("position fen 8/8/8/8/8/8/8/8 w - - 0 2");
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(game_record_ply(&game_record), 58);
}

TEST_F(PositionTest, CastlingAndPromotionTokens) {
    parse_position((std::string("position fen ") + CASTLING_FEN + " moves e1g1 e8c8").c_str());
    expect_moves({mv("e1", "g1", MOVE_CASTLE), mv("e8", "c8", MOVE_CASTLE)});
    expect_root_is("2kr3r/8/8/8/8/8/8/R4RK1 w - - 2 2");

    parse_position((std::string("position fen ") + ROOK_ON_E1_FEN + " moves e1g1").c_str());
    expect_moves({mv("e1", "g1")});
    EXPECT_EQ(root_board.squares[SQ_G1], WR);

    parse_position((std::string("position fen ") + PROMOTION_FEN + " moves e7e8q").c_str());
    expect_moves({mv("e7", "e8", 0xB000)});
    EXPECT_EQ(root_board.squares[SQ_E8], WQ);
}

TEST_F(PositionTest, BadTokenEndsTheMovesAndKeepsThoseBefore) {
    const char* const lines[] = {
        "position startpos moves e2e4 e7e5 zz99 g1f3",
        "position startpos moves e2e4 e7e5 e2e4 g1f3",  // origin empty
        "position startpos moves e2e4 e7e5 e1g1 g1f3",  // castling through pieces
        "position startpos moves e2e4 e7e5 g1f3q",      // promotion letter on a knight move
        "position startpos moves e2e4 e7e5 g1",         // cut short
        "position startpos moves e2e4 e7e5 e8e7",       // the wrong side
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        testing::internal::CaptureStderr();
        parse_position(line);
        std::string err = testing::internal::GetCapturedStderr();
        expect_moves({mv("e2", "e4"), mv("e7", "e5")});
        expect_root_is("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST_F(PositionTest, PromotionWithoutLetterIsRefused) {
    testing::internal::CaptureStderr();
    parse_position((std::string("position fen ") + PROMOTION_FEN + " moves e7e8").c_str());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(game_record.move_count, 0);
    expect_root_is(PROMOTION_FEN);
    EXPECT_NE(err.find("\"e7e8\""), std::string::npos) << err;
}

TEST_F(PositionTest, RefusedFenLeavesNothingToSearchAndPlaysNoMoves) {
    const char* const lines[] = {
        "position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves a1a2",  // no kings
        "position fen 8/8/8/8/8/8/8/K6k x - - 0 1",           // no side to move
        "position fen moves a1a2",                            // no FEN text at all
        "position fen ",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        parse_position("position fen 8/8/8/8/8/8/8/K6k w - - 0 1 moves a1a2 h1h2");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        parse_position(line);
        testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("info string position refused: ", 0), 0u) << out;
        EXPECT_FALSE(root_usable);
    }
    // A FEN with faults only in its text is used as read; missing fields keep their defaults.
    parse_position("position startpos moves e2e4");
    testing::internal::CaptureStderr();
    parse_position("position fen 4k3/8/8/8/8/8/8/4K2R w K");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(root_usable);
    expect_root_is("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
}

TEST_F(PositionTest, LongFenIsUsedInFullAndKeptCut) {
    // The board reads what it needs; the record keeps the first 256 characters.
    std::string fen = std::string(KINGS_FEN) + std::string(400, ' ') + "9";
    parse_position(("position fen " + fen + " moves a1a2").c_str());
    EXPECT_EQ(std::string(game_record.start_fen), fen.substr(0, START_FEN_MAX));
    expect_moves({mv("a1", "a2")});
}

TEST_F(PositionTest, MoveRecordIsCutAt1024) {
    // Knights out and back: every move is legal and every fourth ply is the start again.
    static const char* const CYCLE[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    const int cycle_moves[] = {mv("g1", "f3"), mv("g8", "f6"), mv("f3", "g1"), mv("f6", "g8")};
    for (int count : {1023, 1024, 1025, 2000}) {
        SCOPED_TRACE(count);
        std::string line = "position startpos moves";
        for (int i = 0; i < count; i++) line += std::string(" ") + CYCLE[i % 4];
        testing::internal::CaptureStderr();
        parse_position(line.c_str());
        std::string err = testing::internal::GetCapturedStderr();
        int played = count < GAME_MOVES_MAX ? count : GAME_MOVES_MAX;
        ASSERT_EQ(game_record.move_count, played);
        for (int i = 0; i < played; i++) ASSERT_EQ(game_record.moves[i], cycle_moves[i % 4]) << i;
        EXPECT_EQ(root_board.side_to_move, played % 2 == 0 ? WHITE : BLACK);
        // The black knight stands on f6 after plies 2 and 3 of each cycle.
        EXPECT_EQ(root_board.squares[square_make(5, 5)], played % 4 >= 2 ? BN : EMPTY);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), count <= GAME_MOVES_MAX ? 0 : 1) << err;
    }
}

}  // namespace
