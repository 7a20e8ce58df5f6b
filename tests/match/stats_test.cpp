// The match's result figures against values worked out by hand from the
// logistic Elo formula and the trinomial per-game variance.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/match/stats.h"

namespace {

struct StatsCase {
    int wins, draws, losses;
    double score, elo, elo_error;  // INFINITY where a bound leaves (0, 1)
};

const StatsCase STATS_CASES[] = {
    {10, 0, 10, 0.5, 0.0, 163.3214},
    {30, 40, 30, 0.5, 0.0, 53.1580},         // draws narrow the bar at the same score
    {0, 20, 0, 0.5, 0.0, 0.0},               // no spread at all
    {30, 0, 10, 0.75, 190.8485, 135.5792},
    {60, 0, 20, 0.75, 190.8485, 91.5015},    // four times the games, half the score margin
    {120, 150, 110, 0.513158, 9.1452, 27.2361},
    {20, 60, 0, 0.625, 88.7395, 35.3085},
    {10, 0, 30, 0.25, -190.8485, 135.5792},
    {3, 0, 1, 0.75, 190.8485, INFINITY},     // the upper bound passes a score of 1
    {5, 0, 0, 1.0, INFINITY, INFINITY},
};

void expect_near_or_inf(double actual, double expected, const char* what) {
    if (std::isinf(expected)) {
        EXPECT_TRUE(std::isinf(actual) && (actual > 0) == (expected > 0)) << what << " " << actual;
    } else {
        EXPECT_NEAR(actual, expected, 1e-3) << what;
    }
}

TEST(MatchStats, ScoreEloAndErrorBar) {
    for (const StatsCase& c : STATS_CASES) {
        SCOPED_TRACE(testing::Message() << "+" << c.wins << " =" << c.draws << " -" << c.losses);
        MatchStats s = stats_from_results(c.wins, c.draws, c.losses);
        EXPECT_EQ(s.games, c.wins + c.draws + c.losses);
        EXPECT_NEAR(s.score, c.score, 1e-6);
        expect_near_or_inf(s.elo, c.elo, "elo");
        expect_near_or_inf(s.elo_error, c.elo_error, "error");
    }
    EXPECT_TRUE(std::isinf(stats_elo(0.0)) && stats_elo(0.0) < 0);
}

TEST(MatchStats, EloLine) {
    EXPECT_EQ(stats_elo_line(120, 150, 110), "elo: +9.1 +/- 27.2 (95%), score 51.3% (+120 =150 -110), 380 games");
    EXPECT_EQ(stats_elo_line(10, 0, 10), "elo: +0.0 +/- 163.3 (95%), score 50.0% (+10 =0 -10), 20 games");
    EXPECT_EQ(stats_elo_line(10, 0, 30), "elo: -190.8 +/- 135.6 (95%), score 25.0% (+10 =0 -30), 40 games");
    EXPECT_EQ(stats_elo_line(0, 0, 4), "elo: -inf +/- inf (95%), score 0.0% (+0 =0 -4), 4 games");
}

}  // namespace
