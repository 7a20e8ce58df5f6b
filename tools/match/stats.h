// Result figures of a match: the score, the logistic Elo difference it means
// and the 95 % error bar from the per-game score variance (draws counted).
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
