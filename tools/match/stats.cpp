#include "tools/match/stats.h"

#include <cmath>
#include <cstdio>

// Two-sided 95 % quantile of the normal distribution.
static const double Z_95 = 1.959963984540054;

double stats_elo(double score) {
    if (score <= 0) return -INFINITY;
    if (score >= 1) return INFINITY;
    return -400.0 * std::log10(1.0 / score - 1.0);
}

MatchStats stats_from_results(int wins, int draws, int losses) {
    MatchStats s;
    s.games = wins + draws + losses;
    if (s.games <= 0) {
        s.score = 0.5;
        s.elo = 0;
        s.elo_error = INFINITY;
        return s;
    }
    double n = s.games;
    s.score = (wins + 0.5 * draws) / n;
    s.elo = stats_elo(s.score);
    // Variance of one game's score, each result weighted by how often it came.
    double variance = (wins * (1 - s.score) * (1 - s.score) + draws * (0.5 - s.score) * (0.5 - s.score) +
                       losses * s.score * s.score) /
                      n;
    double margin = Z_95 * std::sqrt(variance / n);
    // A one-sided result has no finite bar, spread or not.
    s.elo_error = std::isinf(s.elo) ? INFINITY : (stats_elo(s.score + margin) - stats_elo(s.score - margin)) / 2;
    return s;
}

static std::string number_text(double value, bool sign) {
    if (std::isinf(value)) return value > 0 ? (sign ? "+inf" : "inf") : "-inf";
    char buffer[32];
    // Adding zero turns -0.0 (an even score) into 0.0, printed "+0.0".
    snprintf(buffer, sizeof buffer, sign ? "%+.1f" : "%.1f", value + 0.0);
    return buffer;
}

std::string stats_elo_line(int wins, int draws, int losses) {
    MatchStats s = stats_from_results(wins, draws, losses);
    char buffer[160];
    snprintf(buffer, sizeof buffer, "elo: %s +/- %s (95%%), score %.1f%% (+%d =%d -%d), %d games",
             number_text(s.elo, true).c_str(), number_text(s.elo_error, false).c_str(), s.score * 100, wins,
             draws, losses, s.games);
    return buffer;
}
