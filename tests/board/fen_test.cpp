// The FEN reader: its diagnostics for malformed text, the fields it keeps or
// drops, the clamp of the half-move clock, reading only inside the text, and
// the position command keeping the old position when a FEN is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "shell/position.h"
#include "tests/board/board_test_util.h"

namespace {

std::string bad(int pos) { return "board_from_fen(): bad FEN (pos=" + std::to_string(pos) + ")\n"; }
const std::string ILLEGAL = "board_init_list(): illegal position\n";

struct FenCase {
    const char* what;
    const char* fen;
    std::string diagnostics;  // standard error, exactly
    const char* refusal;      // the reason a refused FEN is given, nullptr when it is usable
};

// Faults of the text are reported and read past; only a board that breaks a
// limit of the data model, or has no side to move, is refused.
const FenCase FEN_CASES[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", nullptr},
    {"four fields, no clocks", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "", nullptr},
    {"unknown piece letter", "rnbqkbnr/pppppppp/8/8/4X3/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", bad(23), nullptr},
    {"empty run past file h", "4k3/8/8/8/8/8/8/4K4 w - - 0 1", bad(18), nullptr},
    {"rank separator missing", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP RNBQKBNR w KQkq - 0 1", bad(34), nullptr},
    {"no blank after the side", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR wKQkq - 0 1", bad(45), nullptr},
    // Castling letters in any order, KQkq or rook file letters.
    {"castling letters in another order", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w qkQK - 0 1", "", nullptr},
    {"file letters of the a and h rooks", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", "", nullptr},
    {"rook file letter of another file", "4k3/8/8/8/8/8/8/1R2K2R w HBhb - 0 1", "", nullptr},
    {"a letter that is no castling ends the field", "4k3/8/8/8/8/8/8/4K2R w Kx - 0 1", bad(24) + bad(24) + bad(25), nullptr},
    {"en-passant file letter", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i6 0 1", bad(51), nullptr},
    {"en-passant rank for the wrong side", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", bad(52),
     nullptr},
    // The castling field is the last one: the reader expects a blank and an
    // en-passant field, reports their absence and keeps the defaults.
    {"castling field last", "4k3/8/8/8/8/8/8/4K2R w K", bad(24) + bad(24) + bad(24), nullptr},
    {"bad side to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", bad(44),
     "the side to move is not w or b"},
    {"side not to move in check", "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", ILLEGAL, "the side not to move is in check"},
    {"no kings at all", "8/8/8/8/8/8/8/8 w - - 0 1", ILLEGAL + ILLEGAL, "a side has not exactly one king"},
    {"two white kings", "4k3/8/8/8/8/8/8/3KK3 w - - 0 1", ILLEGAL, "a side has not exactly one king"},
    {"nine white pawns", "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", ILLEGAL, "a side has more than 8 pawns"},
    {"pawn on the last rank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1", ILLEGAL, "a pawn stands on the first or last rank"},
    {"pawn on the first rank", "4k3/8/8/8/8/8/8/p3K3 w - - 0 1", ILLEGAL, "a pawn stands on the first or last rank"},
    {"seventeen black pieces", "qqqqqqqq/qqqqqqqq/k7/8/8/8/8/4K3 w - - 0 1", ILLEGAL + ILLEGAL,
     "a side has more than 16 pieces"},
};

void PrintTo(const FenCase& c, std::ostream* os) { *os << c.what; }

class FenDiagnostics : public testing::TestWithParam<FenCase> {};

TEST_P(FenDiagnostics, ExactMessagesAndVerdict) {
    const FenCase& c = GetParam();
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    testing::internal::CaptureStderr();
    const char* refusal = "not set";
    bool accepted = board_from_fen(board, c.fen, &refusal);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.diagnostics) << c.fen;
    EXPECT_EQ(accepted, c.refusal == nullptr) << c.fen;
    EXPECT_STREQ(refusal, c.refusal) << c.fen;
    for (int s = 0; s < 256; s++) {
        if (!square_on_board(s)) { ASSERT_EQ(board->squares[s], EDGE) << "border square " << s; }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FenDiagnostics, testing::ValuesIn(FEN_CASES));

TEST(FenFields, CastlingAndEnPassantAreKeptOnlyWhenThePositionAllowsThem) {
    struct Case {
        const char* fen;
        int castle_rights;
        const char* ep;  // "" for none
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1", 2 | 4 | 8, ""},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", 1 | 8, ""},
        {"r3k3/8/8/8/8/8/8/4K2R w HAha - 0 1", 1 | 8, ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Ah - 0 1", 2 | 4, ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w HQkq - 0 1", 15, ""},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", 0, ""},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 0, "e3"},
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", 0, "e3"},
        {"4k3/8/8/8/4P1p1/8/8/4K3 b - e3 0 1", 0, ""},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", 0, "e6"},
        {"4k3/8/4p3/3Pp3/8/8/8/4K3 w - e6 0 1", 0, ""},  // target square occupied
    };
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(board_from_fen(board, c.fen));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(board->castle_rights, c.castle_rights);
        EXPECT_EQ(board->ep_square, square_of_name(c.ep));
    }
}

// Chess960 castling fields: KQkq name the outermost rook on that side of the
// king, a file letter names its rook; written back as KQkq where that is the
// outermost rook, as the file letter otherwise.
TEST(FenFields, Chess960CastlingNamesItsRooks) {
    struct Case {
        const char* fen;
        int castle_rights;
        const char* rooks[4];  // of the rights held, in bit order
        const char* written;
    };
    const Case cases[] = {
        {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1", 15, {"g1", "e1", "g8", "e8"}, "KQkq"},
        {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1", 15, {"g1", "e1", "g8", "e8"}, "KQkq"},
        {"4k3/8/8/8/8/8/8/1R1RK3 w D - 0 1", 2, {"", "d1", "", ""}, "D"},
        {"4k3/8/8/8/8/8/8/1R1RK3 w Q - 0 1", 2, {"", "b1", "", ""}, "Q"},
        {"1k1r2rr/8/8/8/8/8/8/1K1R2RR w Gg - 0 1", 5, {"g1", "", "g8", ""}, "Gg"},
        {"rk5r/8/8/8/8/8/8/RK5R b KQkq - 0 1", 15, {"h1", "a1", "h8", "a8"}, "KQkq"},
        // No rook on the side named, a file letter on the king's file or on
        // an empty square, a king off its first rank: no right.
        {"4k3/8/8/8/8/8/8/4KR2 w Q - 0 1", 0, {"", "", "", ""}, "-"},
        {"4k3/8/8/8/8/8/8/4K2R w EG - 0 1", 0, {"", "", "", ""}, "-"},
        {"7r/4k3/8/8/8/8/8/4K2R w Kk - 0 1", 1, {"h1", "", "", ""}, "K"},
    };
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(board_from_fen(board, c.fen));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(board->castle_rights, c.castle_rights);
        for (int i = 0; i < 4; i++) {
            if (c.castle_rights & (1 << i)) EXPECT_EQ(board->castle_rook[i], square_of_name(c.rooks[i])) << i;
        }
        char text[128];
        board_to_fen(board, text, sizeof text);
        EXPECT_EQ(split(text, ' ')[2], c.written);
    }
}

TEST(FenFields, HalfMoveClockFillsTheHistoryWithZeroKeys) {
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    ASSERT_TRUE(load_fen_quiet(board, "4k3/8/8/8/8/8/8/4K2R w K - 12 40"));
    EXPECT_EQ(board->fifty_count, 12);
    EXPECT_EQ(board->history_count, 12);
    for (int i = 0; i < 12; i++) EXPECT_EQ(board->key_history[i], 0u) << i;
}

TEST(FenFields, HugeHalfMoveClockIsClampedBelowTheHistorySize) {
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    for (const char* clock : {"4096", "5000", "99999999999999999999"}) {
        SCOPED_TRACE(clock);
        std::string fen = std::string("4k3/8/8/8/8/8/8/4K2R w K - ") + clock + " 1";
        testing::internal::CaptureStderr();
        EXPECT_TRUE(board_from_fen(board, fen.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(board->fifty_count, FEN_FIFTY_MAX);
        EXPECT_EQ(board->history_count, FEN_FIFTY_MAX);
        // The game record's worth of moves still fits behind it.
        EXPECT_LT(FEN_FIFTY_MAX + GAME_MOVES_MAX + 256, KEY_HISTORY_SIZE);
    }
}

// Every prefix of a FEN, in a buffer of exactly its size: the reader must
// stop at the terminator (the sanitizer build catches any read beyond).
TEST(FenText, NoPrefixIsReadPastItsEnd) {
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 12 40",
        "rnbqkbnr/pppppppp/9/8/X/8/PPPPPPPP/RNBQKBNR x qkQK z9 x",
        "////////",
        "88888888/8/8/8/8/8/8/8 w - - 0 1",
    };
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    for (const char* fen : fens) {
        size_t n = strlen(fen);
        for (size_t len = 0; len <= n; len++) {
            std::unique_ptr<char[]> text(new char[len + 1]);
            memcpy(text.get(), fen, len);
            text[len] = '\0';
            testing::internal::CaptureStderr();
            board_from_fen(board, text.get());
            testing::internal::GetCapturedStderr();
            for (int s = 0; s < 256; s++) {
                if (!square_on_board(s)) { ASSERT_EQ(board->squares[s], EDGE) << text.get(); }
            }
            ASSERT_GE(board->side_to_move, 0);
            ASSERT_LE(board->side_to_move, 1);
            ASSERT_LE(board->piece_count[0], 16);
            ASSERT_LE(board->piece_count[1], 16);
        }
    }
}

// Through the position command: a usable FEN with faults in its text is
// searched as read; a refused one leaves nothing to search until the next
// position command and names its reason on standard output.
TEST(FenThroughPosition, ReportedFenIsUsedAndRefusedFenLeavesNoPosition) {
    for (const FenCase& c : FEN_CASES) {
        SCOPED_TRACE(c.what);
        parse_position("position startpos moves e2e4 c7c5 g1f3");
        ASSERT_TRUE(root_usable);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        parse_position((std::string("position fen ") + c.fen).c_str());
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(err, c.diagnostics);
        if (c.refusal == nullptr) {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(root_usable);
            EXPECT_FALSE(game_record.from_start);
            Board expected;
            testing::internal::CaptureStderr();
            board_from_fen(&expected, c.fen);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(root_board.hash_key, expected.hash_key);
        } else {
            EXPECT_EQ(out, std::string("info string position refused: ") + c.refusal + "\n");
            EXPECT_FALSE(root_usable);
            // The next position command makes the root usable again.
            parse_position("position startpos");
            EXPECT_TRUE(root_usable);
        }
    }
    position_set_start();
}

}  // namespace
