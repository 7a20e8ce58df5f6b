// Result figures of a match: the score, the logistic Elo difference it means,
// the 95 % error bar from the per-game score variance (draws counted), and the
// sequential test that stops a match once its result is clear.
#pragma once

#include <string>

struct MatchStats {
    int games;
    double score;      // points per game of the first engine, 0..1
    double elo;        // infinite at a score of 0 or 1
    double elo_error;  // half the 95 % interval; infinite when a bound is 0 or 1
};

// The Elo difference of a score per game: -400 log10(1 / score - 1).
double stats_elo(double score);
// The figures of wins, draws and losses of the first engine.
MatchStats stats_from_results(int wins, int draws, int losses);
// "elo: +12.3 +/- 25.1 (95%), score 51.8% (+120 =150 -110), 380 games"
std::string stats_elo_line(int wins, int draws, int losses);

// A sequential probability ratio test of H0: elo = elo0 against H1: elo = elo1
// (elo0 < elo1), with error rates alpha (H1 accepted though H0 holds) and beta.
struct SprtConfig {
    bool on = false;
    double elo0 = 0, elo1 = 0;
    double alpha = 0.05, beta = 0.05;
    int min_games = 0;  // no verdict before this many games: a few games say little of the variance
};

enum SprtVerdict { SPRT_CONTINUE, SPRT_H0, SPRT_H1 };

// The expected score per game of an Elo difference: 1 / (1 + 10^(-elo / 400)).
double stats_expected_score(double elo);
// The log-likelihood ratio of H1 against H0 after these results, from the normal
// approximation of the per-game score: N (s1 - s0) (2 s - s0 - s1) / (2 var), with
// s the mean score, var its per-game variance and s0, s1 the expected scores of
// elo0 and elo1. Wins only or losses only count one draw more; 0 with no game or draws only.
double stats_sprt_llr(int wins, int draws, int losses, double elo0, double elo1);
// The stopping bounds: ln(beta / (1 - alpha)) below, ln((1 - beta) / alpha) above.
double stats_sprt_lower(const SprtConfig* sprt);
double stats_sprt_upper(const SprtConfig* sprt);
// H0 once the LLR reaches the lower bound, H1 once it reaches the upper one.
SprtVerdict stats_sprt_verdict(const SprtConfig* sprt, double llr);
// "llr +1.23 (-2.94, +2.94)"
std::string stats_sprt_progress(const SprtConfig* sprt, double llr);
// "sprt: H1 accepted (elo >= 15), llr +3.01 (-2.94, +2.94)", "sprt: H0 accepted
// (elo <= 0), ..." or "sprt: no decision, ...".
std::string stats_sprt_line(const SprtConfig* sprt, SprtVerdict verdict, double llr);
