// orvfit: fits the parameters of Orvane's material-imbalance model to game
// results. It reads PGN files written by orvmatch, samples quiet positions
// (not in check, reached by a quiet move and left by one, from the ninth ply
// on, no recognised endgame and full winning chances for both sides), and
// predicts each game's result from the static evaluation with a
// logistic curve. A position's evaluation with the table is the classic
// evaluation ("Material Imbalance" 0) with the classic material term replaced
// by the linear balance plus the table's correction at weight 100, so only
// the material part is refitted. Every fifth game is held back.
//
//   orvfit [--rounds N] [--prior L] FILE.pgn ...
//
// The training loss carries a prior that keeps each parameter near its
// knowledge-based start in model.h: L times the sum of ((v - start) / s)^2,
// s = max(10, |start|) (L 0.0005 by default), so a few thousand positions
// cannot drive a parameter far on noise alone.
//
// Prints the number of positions, the curve's scale fitted on the classic
// evaluation, then the mean log loss (natural logarithm) on the training and
// held-back positions for the classic bonuses, the model's current
// parameters and the fitted ones, and the fitted parameters as they would
// stand in model.h.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/legal.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "imbalance/lookup.h"
#include "shell/option.h"
#include "tools/match/game.h"

namespace {

struct Sample {
    ImbalanceSide w, b;
    uint32_t index;
    bool table;      // the table applies to this material
    double rest;     // classic evaluation minus its material term (white's view)
    double linear;   // linear balance, blended
    double classic;  // classic evaluation (white's view)
    double result;   // 1 white won, 0.5 draw, 0 lost
    bool held;
};

std::vector<Sample> samples;

int blend(int opening, int endgame, int phase) { return (opening * (256 - phase) + endgame * phase) / 256; }

std::string strip_san(std::string s) {
    while (!s.empty() && strchr("+#!?", s.back())) s.pop_back();
    return s;
}

void add_position(Board* board, double result, bool held) {
    Sample s;
    const int* kc = board->kind_count;
    s.w = {kc[KIND_WP], kc[KIND_WN], kc[KIND_WB], kc[KIND_WR], kc[KIND_WQ]};
    s.b = {kc[KIND_BP], kc[KIND_BN], kc[KIND_BB], kc[KIND_BR], kc[KIND_BQ]};
    ImbalanceLookup r;
    imbalance_lookup(&r, kc, 256);
    s.index = r.index;
    s.table = !r.fallback;
    MaterialInfo info;
    material_comp_info(&info, board);
    // Recognised endgames and scaled-down material are judged by rules, not by
    // the balance: the material term cannot be swapped there.
    if (info.recog != MAT_NONE || info.mul[WHITE] != 16 || info.mul[BLACK] != 16) return;
    const int sign = board->side_to_move == WHITE ? 1 : -1;
    s.classic = sign * evaluate(board, -32767, 32767, 0, 0);
    s.rest = s.classic - blend(info.opening, info.endgame, info.phase);
    const int lo = 325 * (s.w.n + s.w.b - s.b.n - s.b.b) + 500 * (s.w.r - s.b.r) + 975 * (s.w.q - s.b.q) +
                   70 * (s.w.p - s.b.p);
    const int le = 315 * (s.w.n + s.w.b - s.b.n - s.b.b) + 500 * (s.w.r - s.b.r) + 975 * (s.w.q - s.b.q) +
                   90 * (s.w.p - s.b.p);
    s.linear = blend(lo * material_weight / 256, le * material_weight / 256, info.phase);
    s.result = result;
    s.held = held;
    samples.push_back(s);
}

// One PGN file; games with a FEN tag start there.
void read_pgn(const char* path, int* games) {
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "orvfit: cannot read %s\n", path);
        exit(1);
    }
    std::string line, fen, result, moves;
    auto finish = [&]() {
        if (result.empty() || moves.empty()) return;
        double r = result == "1-0" ? 1.0 : result == "0-1" ? 0.0 : result == "1/2-1/2" ? 0.5 : -1;
        if (r >= 0) {
            const bool held = (*games % 5) == 4;
            (*games)++;
            MatchGame* game = new MatchGame;
            if (game_start(game, fen)) {
                std::istringstream tokens(moves);
                std::string t;
                int ply = 0;
                bool last_quiet = false;
                while (tokens >> t) {
                    if (t[0] == '{' || isdigit((unsigned char)t[0]) || t == "*") continue;
                    const std::string want = strip_san(t);
                    MoveList list;
                    movegen_legal(&list, &game->board);
                    Move found = MOVE_NONE;
                    for (int i = 0; i < list.size; i++) {
                        if (strip_san(game_san(game, list.move[i])) == want) {
                            found = list.move[i];
                            break;
                        }
                    }
                    if (found == MOVE_NONE) break;
                    const bool quiet = want.find('x') == std::string::npos && want.find('=') == std::string::npos;
                    if (ply >= 8 && quiet && last_quiet && !board_in_check(&game->board))
                        add_position(&game->board, r, held);
                    last_quiet = quiet;
                    game_play(game, found);
                    ply++;
                }
            }
            delete game;
        }
        fen.clear();
        result.clear();
        moves.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("[Event ", 0) == 0) finish();
        if (line.rfind("[FEN \"", 0) == 0) fen = line.substr(6, line.rfind('"') - 6);
        if (line.rfind("[Result \"", 0) == 0) result = line.substr(9, line.rfind('"') - 9);
        if (!line.empty() && line[0] != '[') moves += " " + line;
    }
    finish();
}

double loss_of(double score, double result, double k) {
    double p = 1.0 / (1.0 + std::exp(-k * score));
    if (p < 1e-12) p = 1e-12;
    if (p > 1 - 1e-12) p = 1 - 1e-12;
    return -(result * std::log(p) + (1 - result) * std::log(1 - p));
}

// Mean loss over training (held = false) or held-back samples.
double loss_classic(double k, bool held) {
    double sum = 0;
    int n = 0;
    for (const Sample& s : samples) {
        if (s.held != held) continue;
        sum += loss_of(s.classic, s.result, k);
        n++;
    }
    return n ? sum / n : 0;
}

double loss_model(const ImbalanceModel& m, double k, bool held) {
    // The candidate's entries as the build makes them, blended toward the fixed rows.
    const ImbalanceBlend pulls = imbalance_blend_of(m);
    double sum = 0;
    int n = 0;
    for (const Sample& s : samples) {
        if (s.held != held) continue;
        double score = s.classic;
        if (s.table) {
            int kc[12] = {};
            kc[KIND_WP] = s.w.p, kc[KIND_WN] = s.w.n, kc[KIND_WB] = s.w.b, kc[KIND_WR] = s.w.r, kc[KIND_WQ] = s.w.q;
            kc[KIND_BP] = s.b.p, kc[KIND_BN] = s.b.n, kc[KIND_BB] = s.b.b, kc[KIND_BR] = s.b.r, kc[KIND_BQ] = s.b.q;
            ImbalanceLookup r;
            imbalance_lookup(&r, kc, 256);
            // The same scaling with the candidate model's entry.
            const int entry = imbalance_build_entry(m, pulls, s.index);
            long long x = entry;
            int correction = 0;
            if (x != 0 && r.denominator > 0) correction = (int)(x * r.numerator / r.denominator / 2);
            score = s.rest + s.linear + (double)(correction * material_weight / 256);
        }
        sum += loss_of(score, s.result, k);
        n++;
    }
    return n ? sum / n : 0;
}

void print_model(const char* name, const ImbalanceModel& m) {
    printf("%s {%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d}\n", name, m.pair_base, m.pair_per_pawn,
           m.knight_per_pawn, m.rook_per_pawn, m.rook_pair, m.queen_rook, m.minors_for_rook, m.trade, m.no_pawns,
           m.last_pawn, m.bare_king);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 6;
    double prior = 0.0005;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--prior") && i + 1 < argc) prior = atof(argv[++i]);
        else files.push_back(argv[i]);
    }
    if (files.empty()) {
        fprintf(stderr, "usage: orvfit [--rounds N] [--prior L] FILE.pgn ...\n");
        return 2;
    }
    game_tables_init();
    option_init();
    pst_init();
    pawn_init();
    pawn_alloc(1);
    material_init();
    material_alloc(1);
    eval_init_parameters();
    // The classic evaluation: the table off.
    imbalance_weight = 0;
    int games = 0;
    for (const char* f : files) read_pgn(f, &games);
    int held = 0;
    for (const Sample& s : samples) held += s.held;
    printf("games %d positions %zu training %zu held back %d\n", games, samples.size(), samples.size() - held, held);
    if (samples.empty()) return 1;

    // The curve's scale on the classic evaluation, by golden-section search.
    double lo = 0.0005, hi = 0.05;
    for (int i = 0; i < 60; i++) {
        const double a = hi - (hi - lo) / 1.618, b = lo + (hi - lo) / 1.618;
        if (loss_classic(a, false) < loss_classic(b, false)) hi = b;
        else lo = a;
    }
    const double k = (lo + hi) / 2;
    printf("scale %.6f per centipawn\n", k);

    ImbalanceModel m = IMBALANCE_MODEL;
    int* p[] = {&m.pair_base, &m.pair_per_pawn, &m.knight_per_pawn, &m.rook_per_pawn, &m.rook_pair,
                &m.queen_rook, &m.minors_for_rook, &m.trade, &m.no_pawns, &m.last_pawn, &m.bare_king};
    const ImbalanceModel start = IMBALANCE_MODEL;
    const int* s0[] = {&start.pair_base, &start.pair_per_pawn, &start.knight_per_pawn, &start.rook_per_pawn,
                       &start.rook_pair, &start.queen_rook, &start.minors_for_rook, &start.trade, &start.no_pawns,
                       &start.last_pawn, &start.bare_king};
    auto objective = [&]() {
        double penalty = 0;
        for (int i = 0; i < (int)(sizeof p / sizeof p[0]); i++) {
            const double scale = std::abs(*s0[i]) > 10 ? std::abs(*s0[i]) : 10;
            const double d = (*p[i] - *s0[i]) / scale;
            penalty += d * d;
        }
        return loss_model(m, k, false) + prior * penalty;
    };
    double best = objective();
    // Coordinate descent on the training positions, steps halving each round.
    for (int round = 0, step = 16; round < rounds; round++, step = step > 1 ? step / 2 : 1) {
        for (int* v : p) {
            for (int dir : {1, -1}) {
                for (;;) {
                    *v += dir * step;
                    const double l = objective();
                    if (l < best - 1e-9) {
                        best = l;
                        continue;
                    }
                    *v -= dir * step;
                    break;
                }
            }
        }
    }
    printf("%-22s %12s %12s\n", "mean log loss", "training", "held back");
    printf("%-22s %12.6f %12.6f\n", "classic bonuses", loss_classic(k, false), loss_classic(k, true));
    printf("%-22s %12.6f %12.6f\n", "table, model.h", loss_model(IMBALANCE_MODEL, k, false),
           loss_model(IMBALANCE_MODEL, k, true));
    printf("%-22s %12.6f %12.6f\n", "table, fitted", loss_model(m, k, false), loss_model(m, k, true));
    print_model("model.h", IMBALANCE_MODEL);
    print_model("fitted", m);
    return 0;
}
