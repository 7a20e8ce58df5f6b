// The match's result figures against values worked out by hand from the
// logistic Elo formula and the trinomial per-game variance, and the sequential
// test's log-likelihood ratio, bounds and verdicts.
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

// Expected scores from 1 / (1 + 10^(-elo / 400)):
//   elo 100: 10^-0.25 = 0.5623413, 1 / 1.5623413 = 0.6400650
//   elo 15:  10^-0.0375 = 0.9172759, 1 / 1.9172759 = 0.5215733
//   elo -400: 1 / (1 + 10) = 0.0909091
TEST(MatchSprt, ExpectedScore) {
    EXPECT_DOUBLE_EQ(stats_expected_score(0), 0.5);
    EXPECT_NEAR(stats_expected_score(100), 0.6400650, 1e-7);
    EXPECT_NEAR(stats_expected_score(15), 0.5215733, 1e-7);
    EXPECT_NEAR(stats_expected_score(-400), 0.0909091, 1e-7);
    EXPECT_NEAR(stats_expected_score(400), 0.9090909, 1e-7);
}

struct LlrCase {
    int wins, draws, losses;
    double elo0, elo1, llr;
};

// LLR = N (s1 - s0) (2 s - s0 - s1) / (2 var), var = the per-game variance of the score.
const LlrCase LLR_CASES[] = {
    // +4 =4: s = 6/8 = 0.75, var = (4 * 0.25^2 + 4 * 0.25^2) / 8 = 0.0625;
    // s0 = 0.5, s1 = 0.6400650: 8 * 0.1400650 * (1.5 - 1.1400650) / 0.125
    //   = 8 * 0.1400650 * 0.3599350 / 0.125 = 3.2265149
    {4, 4, 0, 0, 100, 3.2265149},
    // +3 =4: s = 5/7 = 0.7142857, var = (3 * 0.2857143^2 + 4 * 0.2142857^2) / 7
    //   = (0.2448980 + 0.1836735) / 7 = 0.0612245;
    //   7 * 0.1400650 * (1.4285714 - 1.1400650) / 0.1224490 = 2.3100852
    {3, 4, 0, 0, 100, 2.3100852},
    // =1 -2: s = 0.5 / 3 = 0.1666667, var = (0.5 - s)^2 / 3 + 2 s^2 / 3 = 0.0555556;
    //   3 * 0.1400650 * (0.3333333 - 1.1400650) / 0.1111111 = -3.0508615
    {0, 1, 2, 0, 100, -3.0508615},
    // +120 =150 -110: s = 195 / 380 = 0.5131579,
    //   var = (120 * 0.4868421^2 + 150 * 0.0131579^2 + 110 * 0.5131579^2) / 380 = 0.1511427;
    //   bounds 0, 15: 380 * 0.0215733 * (1.0263158 - 1.0215733) / 0.3022853 = 0.1286137
    {120, 150, 110, 0, 15, 0.1286137},
    //   bounds -15, 15 (s0 = 0.4784267, s0 + s1 = 1): 380 * 0.0431467 * 0.0263158 / 0.3022853 = 1.4273490
    {120, 150, 110, -15, 15, 1.4273490},
    // No games, or draws only: no evidence either way.
    {0, 0, 0, 0, 15, 0.0},
    {0, 10, 0, 0, 15, 0.0},
    // Wins only are counted with one draw more, or the test could never stop:
    //   +7 =1: s = 7.5 / 8 = 0.9375, var = (7 * 0.0625^2 + 0.4375^2) / 8 = 0.0273438;
    //   8 * 0.0215733 * (1.875 - 1.0215733) / 0.0546875 = 2.6933040
    {7, 0, 0, 0, 15, 2.6933040},
};

TEST(MatchSprt, LogLikelihoodRatio) {
    for (const LlrCase& c : LLR_CASES) {
        SCOPED_TRACE(testing::Message() << "+" << c.wins << " =" << c.draws << " -" << c.losses << " bounds "
                                        << c.elo0 << "," << c.elo1);
        EXPECT_NEAR(stats_sprt_llr(c.wins, c.draws, c.losses, c.elo0, c.elo1), c.llr, 1e-6);
        // Seen from the other engine, with the hypotheses mirrored, the evidence turns round.
        EXPECT_NEAR(stats_sprt_llr(c.losses, c.draws, c.wins, -c.elo1, -c.elo0), -c.llr, 1e-6);
    }
}

TEST(MatchSprt, BoundsVerdictAndLines) {
    // ln(0.05 / 0.95) = -2.9444390 and ln(0.95 / 0.05) = ln 19 = 2.9444390;
    // ln(0.10 / 0.95) = -2.2512918 and ln(0.90 / 0.05) = ln 18 = 2.8903718.
    SprtConfig even;
    even.on = true;
    even.elo0 = 0;
    even.elo1 = 15;
    SprtConfig uneven = even;
    uneven.elo0 = -15;
    uneven.beta = 0.10;
    EXPECT_NEAR(stats_sprt_lower(&even), -2.9444390, 1e-6);
    EXPECT_NEAR(stats_sprt_upper(&even), 2.9444390, 1e-6);
    EXPECT_NEAR(stats_sprt_lower(&uneven), -2.2512918, 1e-6);
    EXPECT_NEAR(stats_sprt_upper(&uneven), 2.8903718, 1e-6);

    EXPECT_EQ(stats_sprt_verdict(&even, 2.94), SPRT_CONTINUE);
    EXPECT_EQ(stats_sprt_verdict(&even, 2.95), SPRT_H1);
    EXPECT_EQ(stats_sprt_verdict(&even, -2.95), SPRT_H0);
    EXPECT_EQ(stats_sprt_verdict(&uneven, -2.3), SPRT_H0);
    EXPECT_EQ(stats_sprt_verdict(&uneven, 2.9), SPRT_H1);
    EXPECT_EQ(stats_sprt_verdict(&uneven, -2.2), SPRT_CONTINUE);

    EXPECT_EQ(stats_sprt_line(&even, SPRT_H1, 3.0123), "sprt: H1 accepted (elo >= 15), llr +3.01 (-2.94, +2.94)");
    EXPECT_EQ(stats_sprt_line(&uneven, SPRT_H0, -2.5), "sprt: H0 accepted (elo <= -15), llr -2.50 (-2.25, +2.89)");
    EXPECT_EQ(stats_sprt_line(&even, SPRT_CONTINUE, 0.0), "sprt: no decision, llr +0.00 (-2.94, +2.94)");
}

}  // namespace
