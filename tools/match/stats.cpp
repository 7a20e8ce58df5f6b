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

double stats_expected_score(double elo) { return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0)); }

double stats_sprt_llr(int wins, int draws, int losses, double elo0, double elo1) {
    if (wins + draws + losses <= 0) return 0;
    // Only wins or only losses leave no spread to measure; one draw more gives it one, so a
    // match that wins every game still reaches a verdict. Draws alone are even evidence.
    if (draws == 0 && (wins == 0 || losses == 0)) draws = 1;
    double n = wins + draws + losses;
    double score = (wins + 0.5 * draws) / n;
    double variance = (wins * (1 - score) * (1 - score) + draws * (0.5 - score) * (0.5 - score) +
                       losses * score * score) /
                      n;
    if (variance <= 0) return 0;
    double s0 = stats_expected_score(elo0), s1 = stats_expected_score(elo1);
    return n * (s1 - s0) * (2 * score - s0 - s1) / (2 * variance);
}

double stats_sprt_lower(const SprtConfig* sprt) { return std::log(sprt->beta / (1 - sprt->alpha)); }

double stats_sprt_upper(const SprtConfig* sprt) { return std::log((1 - sprt->beta) / sprt->alpha); }

SprtVerdict stats_sprt_verdict(const SprtConfig* sprt, double llr) {
    if (llr >= stats_sprt_upper(sprt)) return SPRT_H1;
    if (llr <= stats_sprt_lower(sprt)) return SPRT_H0;
    return SPRT_CONTINUE;
}

std::string stats_sprt_progress(const SprtConfig* sprt, double llr) {
    char buffer[96];
    snprintf(buffer, sizeof buffer, "llr %+.2f (%+.2f, %+.2f)", llr + 0.0, stats_sprt_lower(sprt),
             stats_sprt_upper(sprt));
    return buffer;
}

// An Elo bound as given on the command line: "15", "-15", "2.5".
static std::string elo_text(double elo) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%g", elo + 0.0);
    return buffer;
}

std::string stats_sprt_line(const SprtConfig* sprt, SprtVerdict verdict, double llr) {
    std::string decision = verdict == SPRT_H1   ? "H1 accepted (elo >= " + elo_text(sprt->elo1) + ")"
                           : verdict == SPRT_H0 ? "H0 accepted (elo <= " + elo_text(sprt->elo0) + ")"
                                                : "no decision";
    return "sprt: " + decision + ", " + stats_sprt_progress(sprt, llr);
}
