// The match's rules, move notation and openings, on positions whose answers
// are known by hand or given by the referee engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/common/subprocess.h"
#include "tools/match/game.h"
#include "tools/match/openings.h"

namespace {

// Checks the match rules, move notation and opening loading against expected answers written in
// tables. A test usually starts the one shared game from a FEN, plays moves as text and then asks
// for the rule end, the repetition count, the SAN or the position command. Each game_start
// replaces what the previous case left, so the cases do not depend on one another. The last test
// replays whole opening files the same way and hands some of the resulting positions to an
// external UCI engine, whose score must be close to level.
MatchGame game;

class MatchGameTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tables are ready for every game started
    // below.
    static void SetUpTestSuite() { game_tables_init(); }
};

struct RuleCase {
    const char* fen;
    RuleEnd expected;
};

TEST_F(MatchGameTest, RuleEndsOfPositions) {
    // Several rows sit on either side of a limit: a half-move clock of 100 ends the game and 99
    // does not. Bishops on c1 and f8 stand on one colour and draw, while c1 and e8 differ and play
    // on. Two knights against a bare king also play on.
    const RuleCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", RULE_NONE},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", RULE_CHECKMATE},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", RULE_STALEMATE},
        {"8/8/8/4k3/8/8/2R5/4K3 w - - 100 80", RULE_FIFTY_MOVES},
        {"8/8/8/4k3/8/8/2R5/4K3 w - - 99 80", RULE_NONE},
        // A mate on the hundredth half-move still counts as mate.
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 100 90", RULE_CHECKMATE},
        {"8/8/4k3/8/8/3K4/8/8 w - - 0 1", RULE_INSUFFICIENT_MATERIAL},
        {"8/8/4k3/8/8/3K4/8/2B5 w - - 0 1", RULE_INSUFFICIENT_MATERIAL},
        {"8/8/4k3/8/8/3K4/8/6n1 w - - 0 1", RULE_INSUFFICIENT_MATERIAL},
        // Bishops on c1 and f8 share the dark squares: no mate is possible.
        {"5b2/8/4k3/8/8/3K4/8/2B5 w - - 0 1", RULE_INSUFFICIENT_MATERIAL},
        {"4b3/8/4k3/8/8/3K4/8/2B5 w - - 0 1", RULE_NONE},
        {"8/8/4k3/8/8/3K4/8/1NN5 w - - 0 1", RULE_NONE},
        {"8/8/4k3/8/8/3K4/8/2B3n1 w - - 0 1", RULE_NONE},
        {"8/8/4k3/8/8/3K4/4P3/8 w - - 0 1", RULE_NONE},
    };
    for (const RuleCase& c : cases) {
        ASSERT_TRUE(game_start(&game, c.fen)) << c.fen;
        EXPECT_EQ(game_rule_end(&game), c.expected) << c.fen;
    }
}

TEST_F(MatchGameTest, ThreefoldRepetitionCountsOnlyReversibleStretch) {
    ASSERT_TRUE(game_start(&game, ""));
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int round = 0; round < 2; round++) {
        for (const char* m : shuffle) {
            // Checked before each of the eight moves, so the draw must not come early. The
            // starting position occurs at plies 0, 4 and 8, and only the last makes three; the
            // positions in between occur twice at most.
            EXPECT_EQ(game_rule_end(&game), RULE_NONE);
            ASSERT_TRUE(game_play_text(&game, m));
        }
    }
    EXPECT_EQ(game_repetitions(&game), 3);
    EXPECT_EQ(game_rule_end(&game), RULE_REPETITION);

    // The knight shuffle around a pawn move: the counting starts again after it.
    ASSERT_TRUE(game_start(&game, "4k3/8/8/8/8/8/P7/4K1N1 w - - 0 1"));
    for (const char* m : {"g1f3", "e8d8", "f3g1", "d8e8", "a2a3", "e8d8", "g1f3", "d8e8", "f3g1"}) {
        ASSERT_TRUE(game_play_text(&game, m)) << m;
    }
    // After a2a3 the knight is on g1, the king on e8 and black is to move; four plies later that
    // position stands again, which makes two. The occurrences before a2a3 have the pawn on a2 and
    // cannot count.
    EXPECT_EQ(game_repetitions(&game), 2);
    EXPECT_EQ(game_rule_end(&game), RULE_NONE);
}

TEST_F(MatchGameTest, MoveTextMustNameALegalMoveExactly) {
    ASSERT_TRUE(game_start(&game, "r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    EXPECT_NE(game_find_move(&game, "e1g1"), MOVE_NONE);
    EXPECT_NE(game_find_move(&game, "b7a8q"), MOVE_NONE);
    // Near misses: castling written as king takes rook in a standard game, a promotion without its
    // piece or to a king, a trailing character, and capitals.
    for (const char* bad : {"e1h1", "b7a8", "b7b8k", "e1e3", "0000", "(none)", "", "e1g1x", "E1G1"}) {
        EXPECT_EQ(game_find_move(&game, bad), MOVE_NONE) << bad;
    }
    EXPECT_EQ(game_position_command(&game), "position fen r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(game_play_text(&game, "e1c1"));
    // The word "moves" appears only once a move has been played, and castling is written back as
    // the king's two-square step.
    EXPECT_EQ(game_position_command(&game), "position fen r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1c1");
}

struct SanCase {
    const char* fen;
    const char* move;
    const char* san;
};

TEST_F(MatchGameTest, StandardAlgebraicNotation) {
    // The disambiguation rows go from file to rank to full square. The queen on a4 shares its file
    // with a1 and its rank with h4, and all three reach d4, so only Qa4d4 is unique.
    const SanCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3"},
        {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", "e4d5", "exd5"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"6k1/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "a4d4", "Qa4d4"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "exd6"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", "b8=Q+"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", "b8=N"},
        {"rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4", "Qh4#"},
    };
    for (const SanCase& c : cases) {
        ASSERT_TRUE(game_start(&game, c.fen)) << c.fen;
        Move m = game_find_move(&game, c.move);
        ASSERT_NE(m, MOVE_NONE) << c.move;
        EXPECT_EQ(game_san(&game, m), c.san) << c.fen << " " << c.move;
    }
}

struct OpeningCase {
    const char* line;
    bool ok;
    // Compared only when ok is true.
    int moves;
};

TEST_F(MatchGameTest, OpeningLines) {
    // A FEN needs all six fields, and moves after it must be introduced by the word "moves".
    const OpeningCase cases[] = {
        {"e2e4 e7e5 g1f3", true, 3},
        {"  d2d4\t g8f6  ", true, 2},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", true, 0},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7", true, 2},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 e2e4", false, 0},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", false, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, 0},  // already a draw
        {"e2e4 e7e5 e1e3", false, 0},
        {"e2e4 banana", false, 0},
        {"8/8/8/8/8/8/8/8 w - - 0 1", false, 0},
    };
    std::string shuffle;  // 504 legal moves, four too many
    // The <= gives 126 rounds of four moves; with < there would be 125, exactly the limit of 500.
    for (int i = 0; i <= OPENING_MOVES_MAX / 4; i++) shuffle += "g1f3 g8f6 f3g1 f6g8 ";
    Opening opening;
    std::string error;
    EXPECT_FALSE(opening_parse(shuffle, &opening, &error));
    // The exact text matters because the shuffle also repeats positions, and a drawn position is
    // another reason for refusal.
    EXPECT_EQ(error, "more than 500 moves");
    for (const OpeningCase& c : cases) {
        // Without this, text left by an earlier refused line would satisfy the check that a
        // refusal explains itself.
        error.clear();
        EXPECT_EQ(opening_parse(c.line, &opening, &error), c.ok) << c.line << ": " << error;
        if (c.ok) {
            EXPECT_EQ((int)opening.moves.size(), c.moves) << c.line;
        } else {
            EXPECT_FALSE(error.empty()) << c.line;
        }
    }
}

TEST_F(MatchGameTest, OpeningsFileErrorNamesTheLine) {
    std::string path = testing::TempDir() + "orvmatch_bad_openings.txt";
    std::ofstream(path) << "# comment\n\ne2e4 e7e5\nd2d4 d7d4\n";
    std::vector<Opening> openings;
    std::string error;
    EXPECT_FALSE(openings_load(path, &openings, &error));
    EXPECT_NE(error.find(":4: illegal or bad move \"d7d4\""), std::string::npos) << error;
    EXPECT_FALSE(openings_load(path + ".missing", &openings, &error));
}

// Every shipped opening is legal, its line given once, and level: the
// referee's score for the side to move stays within a pawn.
struct OpeningsFile {
    const char* path;
    size_t at_least;
    // With a stride of 10, a file of 250 openings costs 25 searches.
    size_t stride;  // the referee looks at every stride-th line, to keep the test cheap
};

const OpeningsFile OPENINGS_FILES[] = {
    {OPENINGS_PATH, 20, 1},
    {OPENINGS_WIDE_PATH, 250, 10},
};

TEST_F(MatchGameTest, ShippedOpeningsAreLegalDistinctAndLevel) {
    for (const OpeningsFile& file : OPENINGS_FILES) {
        SCOPED_TRACE(file.path);
        std::vector<Opening> openings;
        std::string error;
        ASSERT_TRUE(openings_load(file.path, &openings, &error)) << error;
        EXPECT_GE(openings.size(), file.at_least);
        std::set<std::string> positions;
        for (const Opening& o : openings) {
            ASSERT_TRUE(game_start(&game, o.fen));
            for (const std::string& m : o.moves) ASSERT_TRUE(game_play_text(&game, m));
            std::string position = game_position_command(&game);
            // The key is the FEN plus the move list, so two openings that reach one position by
            // different move orders still count as distinct.
            EXPECT_TRUE(positions.insert(position).second) << "line " << o.line_number << " repeats a line";
        }
        if (access(STOCKFISH_PATH, X_OK) != 0) GTEST_SKIP() << "no referee engine";
        ChildProcess referee;
        ASSERT_TRUE(child_start(&referee, {STOCKFISH_PATH}));
        std::vector<std::string> lines;
        child_write(&referee, "uci\nisready\n");
        ASSERT_TRUE(child_read_until(&referee, "readyok", &lines, 10000));
        for (size_t i = 0; i < openings.size(); i += file.stride) {
            const Opening& o = openings[i];
            ASSERT_TRUE(game_start(&game, o.fen));
            for (const std::string& m : o.moves) ASSERT_TRUE(game_play_text(&game, m));
            // Drops the previous search's output, so an old score cannot be taken for this
            // position's.
            lines.clear();
            child_write(&referee, game_position_command(&game) + "\ngo depth 10\n");
            ASSERT_TRUE(child_read_until(&referee, "bestmove", &lines, 20000));
            // Stays this high if no centipawn score is reported, for example when only mate scores
            // appear, and then the limit below fails.
            int score = 100000;
            for (const std::string& l : lines) {
                size_t at = l.find(" score cp ");
                // Later lines overwrite earlier ones, so the last reported score remains. The 10
                // is the length of " score cp ", and atoi stops after the digits.
                if (at != std::string::npos) score = atoi(l.c_str() + at + 10);
            }
            // The score is from the side to move, so the absolute value bounds an advantage for
            // either side.
            EXPECT_LE(std::abs(score), 100) << "line " << o.line_number;
        }
        child_write(&referee, "quit\n");
        child_wait(&referee, 5000);
    }
}

}  // namespace
