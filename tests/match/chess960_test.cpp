// Chess960 in the match harness: the numbered start positions, the seeded draw
// of them, and Chess960 games in notation and in the PGN record.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "tools/match/chess960.h"
#include "tools/match/game.h"
#include "tools/match/match.h"
#include "tools/match/pgn.h"

namespace {

MatchGame game;

class Chess960Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { game_tables_init(); }
};

struct NumberCase {
    int number;
    const char* rank;
};

// The standard numbering's fixed points and a few more, as the table of the
// numbering lists them.
const NumberCase NUMBER_CASES[] = {
    {0, "BBQNNRKR"},   {1, "BQNBNRKR"},   {2, "BQNNRBKR"},   {100, "QBBNRNKR"},
    {191, "NRNKRQBB"}, {358, "NRBKRBQN"}, {518, "RNBQKBNR"}, {519, "RNBQKNRB"},
    {707, "BRKQNNRB"}, {900, "RBBKQRNN"}, {959, "RKRNNQBB"},
};

TEST_F(Chess960Test, NumberingOfKnownPositions) {
    for (const NumberCase& c : NUMBER_CASES) EXPECT_EQ(chess960_back_rank(c.number), c.rank) << c.number;
    EXPECT_EQ(chess960_fen(518), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    EXPECT_EQ(chess960_fen(0), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");
    for (int bad : {-1, 960, 100000}) {
        EXPECT_EQ(chess960_back_rank(bad), "") << bad;
        EXPECT_EQ(chess960_fen(bad), "") << bad;
    }
}

// The 960 numbers name the 960 back ranks the rules allow, each once.
TEST_F(Chess960Test, NumberingCoversEveryStartPositionOnce) {
    std::set<std::string> ranks;
    for (int n = 0; n < CHESS960_POSITIONS; n++) {
        std::string r = chess960_back_rank(n);
        ASSERT_EQ(r.size(), 8u) << n;
        std::string sorted = r;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, "BBKNNQRR") << n << " " << r;
        size_t b1 = r.find('B'), b2 = r.rfind('B');
        EXPECT_NE(b1 % 2, b2 % 2) << n << " " << r << ": bishops on one colour";
        size_t k = r.find('K');
        EXPECT_TRUE(r.find('R') < k && k < r.rfind('R')) << n << " " << r << ": king not between the rooks";
        EXPECT_TRUE(ranks.insert(r).second) << n << " " << r << " twice";
        EXPECT_TRUE(game_start(&game, chess960_fen(n), true)) << chess960_fen(n);
    }
}

TEST_F(Chess960Test, DrawIsFixedBySeedAndUsesEveryPositionBeforeRepeating) {
    std::vector<int> a = chess960_draw(1, 2 * CHESS960_POSITIONS + 5);
    ASSERT_EQ(a.size(), 2u * CHESS960_POSITIONS + 5);
    for (int round = 0; round < 2; round++) {
        std::set<int> seen(a.begin() + round * CHESS960_POSITIONS, a.begin() + (round + 1) * CHESS960_POSITIONS);
        EXPECT_EQ(seen.size(), (size_t)CHESS960_POSITIONS) << "round " << round;
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), CHESS960_POSITIONS - 1);
    }
    // The same seed draws the same numbers, a shorter run the first of them;
    // pinned, so that a recorded seed still names the positions it played.
    EXPECT_EQ(chess960_draw(1, 5), std::vector<int>(a.begin(), a.begin() + 5));
    EXPECT_EQ(chess960_draw(1, 4), (std::vector<int>{722, 155, 330, 383}));
    EXPECT_NE(chess960_draw(2, 20), chess960_draw(1, 20));
    EXPECT_TRUE(chess960_draw(1, 0).empty());

    std::vector<Opening> openings = chess960_openings(7, 3);
    std::vector<int> numbers = chess960_draw(7, 3);
    ASSERT_EQ(openings.size(), 3u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(openings[i].chess960, numbers[i]);
        EXPECT_EQ(openings[i].fen, chess960_fen(numbers[i]));
        EXPECT_TRUE(openings[i].moves.empty());
    }
}

// Castling in a Chess960 game: the king takes its own rook in the UCI text,
// the SAN names the side by the king's target, and our PGN reader finds the
// move from its SAN again. The king-to-target text of the same castling is
// refused, or is a king step.
struct CastleCase {
    const char* fen;
    const char* uci;      // as the game writes it
    const char* san;
    const char* other;    // castling in the other notation: refused, or another move
};

const CastleCase CASTLE_CASES[] = {
    // King b1 next to its rook a1: long castling goes right, to c1.
    {"4k3/8/8/8/8/8/8/RK5R w KQ - 0 1", "b1a1", "O-O-O", "b1c1"},
    {"4k3/8/8/8/8/8/8/RK5R w KQ - 0 1", "b1h1", "O-O", "b1g1"},
    // The king already on g1: short castling moves only the rook.
    {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "g1h1", "O-O", "g1g1"},
    {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "g1a1", "O-O-O", "g1c1"},
    // The rook checks from f8 after black castles short.
    {"1r3kr1/8/8/8/8/8/8/5K2 b kq - 0 1", "f8g8", "O-O", "f8h8"},
    {"rk5r/8/8/8/8/8/8/4K3 b kq - 0 1", "b8a8", "O-O-O", "b8c8"},
    // The standard squares: the king takes the rook in a Chess960 game too.
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "O-O", "e1g1"},
};

TEST_F(Chess960Test, CastlingTextAndSan) {
    for (const CastleCase& c : CASTLE_CASES) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.uci);
        ASSERT_TRUE(game_start(&game, c.fen, true));
        Move m = game_find_move(&game, c.uci);
        ASSERT_NE(m, MOVE_NONE);
        EXPECT_TRUE(move_is_castle(m));
        EXPECT_EQ(game_move_text(&game, m), c.uci);
        EXPECT_NE(game_find_move(&game, c.other), m);
        std::string san = game_san(&game, m);
        EXPECT_EQ(san.substr(0, san.find_first_of("+#")), c.san);
        EXPECT_EQ(pgn_find_san(&game, san), m);
        game_play(&game, m);
        EXPECT_EQ(game.moves.back(), c.uci);
        EXPECT_TRUE(game_castled(&game));
    }
    // A king step to g1 is not castling, in either kind of game.
    for (bool chess960 : {true, false}) {
        ASSERT_TRUE(game_start(&game, "4k3/8/8/8/8/8/8/5K1R w K - 0 1", chess960));
        Move step = game_find_move(&game, "f1g1");
        ASSERT_NE(step, MOVE_NONE);
        EXPECT_FALSE(move_is_castle(step));
        EXPECT_EQ(game_san(&game, step), "Kg1");
        Move castle = game_find_move(&game, "f1h1");
        ASSERT_NE(castle, MOVE_NONE);
        EXPECT_TRUE(move_is_castle(castle));
        EXPECT_EQ(pgn_find_san(&game, "O-O"), castle);
        EXPECT_EQ(pgn_find_san(&game, "0-0"), castle);
        game_play(&game, step);
        EXPECT_FALSE(game_castled(&game));
    }
}

}  // namespace
