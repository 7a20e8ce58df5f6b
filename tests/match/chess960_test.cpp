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
        EXPECT_TRUE(game_start(&game, chess960_fen(n))) << chess960_fen(n);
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

}  // namespace
