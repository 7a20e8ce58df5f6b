// The learning update: piece-square corrections from the learning tables, the
// adaptive statistics, and the transfer of a lost game into the tables.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/move.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "learn/learn.h"
#include "platform/platform.h"
#include "shell/go.h"
#include "shell/output.h"
#include "shell/position.h"

static const char* const LEARN_LOG_NAME = "velk_info.log";

// Largest correction perturb_pst and perturb_pst_fpeg applied, and the largest
// move of one piece-square value the last transfer gave (opening, endgame).
static int max_pst = 0;
static int max_op = 0;
static int max_eg = 0;

void learn_reset_maxima() {
    max_pst = 0;
    max_op = 0;
    max_eg = 0;
}

// ---- Corrections ----

static void occupancy(const Board* board, uint8_t direct[64], uint8_t mirrored[64]) {
    for (int s = 0; s < 64; s++) {
        int piece = board->squares[square_of_sq64[s]];
        int kind = piece == EMPTY ? LEARN_EMPTY : kind12_of_piece[piece];
        direct[s] = (uint8_t)kind;
        mirrored[s ^ 56] = (uint8_t)(kind == LEARN_EMPTY ? LEARN_EMPTY : kind ^ 1);
    }
}

static int phase_of(const Board* board) {
    MaterialInfo info;
    if (material_tables[0].table != nullptr) {
        material_get(&info, board, 0);
    } else {
        material_comp_info(&info, board);
    }
    return info.combined_phase;
}

// The unrounded corrections of a position given by its occupancy and that of
// its colour-swapped mirror.
static void raw_corrections(const double* table, const uint8_t direct[64], const uint8_t mirrored[64],
                            double w[LEARN_KINDS][64]) {
    memset(w, 0, sizeof(double) * LEARN_KINDS * 64);
    for (int k = 0; k < LEARN_KINDS; k++) {
        for (int s = 0; s < 64; s++) {
            const double* row = table + learn_index(k, s, 0, 0);
            double plain = 0, mirror = 0;
            for (int t = 0; t < 64; t++) {
                plain += row[t * LEARN_KINDS + direct[t]];
                mirror += row[t * LEARN_KINDS + mirrored[t]];
            }
            w[k][s] += plain;
            int k2 = k < 12 ? k ^ 1 : LEARN_EMPTY;
            w[k2][s ^ 56] -= mirror;
        }
    }
}

bool learn_corrections(const double* table, const Board* board, int fast_read_exponent, int out[12][64]) {
    memset(out, 0, sizeof(int) * 12 * 64);
    if (board->kind_count[KIND_WP] + board->kind_count[KIND_BP] == 0) return false;
    int phase = phase_of(board);
    uint8_t direct[64], mirrored[64];
    occupancy(board, direct, mirrored);
    static double w[LEARN_KINDS][64];
    raw_corrections(table, direct, mirrored, w);
    bool any = false;
    double fade = (256.0 - phase) / 256.0;
    for (int k = 0; k < 12; k++) {
        for (int s = 0; s < 64; s++) {
            double x = w[k][s];
            if (x == 0 || !std::isfinite(x)) continue;
            for (int i = 0; i < fast_read_exponent; i++) x *= fade;
            double v = std::floor(x + 0.5);
            // The table holds what the file held; an absurd value must not wrap.
            v = std::max(-30000.0, std::min(30000.0, v));
            if (v != 0) {
                out[k][s] = (int)v;
                any = true;
            }
        }
    }
    return any;
}

int learn_pst_sum(const Board* board, int half) {
    int sum = 0;
    for (int s = 0; s < 64; s++) {
        int piece = board->squares[square_of_sq64[s]];
        if (piece != EMPTY) sum += pst[kind12_of_piece[piece]][s][half];
    }
    return sum;
}

static void perturb(const LearnFile* lf, Board* board, int half) {
    if (lf->file == nullptr || lf->length <= LEARN_FILE_TOO_SHORT) return;
    if (board->kind_count[KIND_WP] + board->kind_count[KIND_BP] == 0) return;
    memset(pst_learn, 0, sizeof pst_learn);
    static int v[12][64];
    if (learn_corrections(lf->table, board, learn_settings.fast_read_exponent, v)) {
        for (int k = 0; k < 12; k++) {
            for (int s = 0; s < 64; s++) {
                pst_learn[k][s][half] = (int16_t)v[k][s];
                max_pst = std::max(max_pst, std::abs(v[k][s]));
                int sum = pst[k][s][half] + v[k][s];
                pst[k][s][half] = (int16_t)std::max(-32000, std::min(32000, sum));
            }
        }
    }
}

void perturb_pst(Board* board) {
    perturb(&learn_main, board, 0);
    board->pst_opening = learn_pst_sum(board, 0);
}

void perturb_pst_fpeg(Board* board) {
    perturb(&learn_fpeg, board, 1);
    board->pst_endgame = learn_pst_sum(board, 1);
}

// ---- Adaptive statistics ----

// Per kind (WP, BP, WN, BN, WB, BB, WR, BR, WQ, BQ, WK, BK).
static const int ADAPTIVE_FACTOR[12] = {45, 45, 15, 15, 15, 15, 9, 9, 5, 5, 5, 5};
// One sample's weight in the counts: with it a man that stood on its square
// through one game of about 40 moves, the score holding up every time, is
// worth about a seventh of the kind's bound.
static constexpr int ADAPTIVE_UNIT = 4096;
// Counts are halved together before they could overflow; the ratio stays.
static constexpr int ADAPTIVE_COUNT_MAX = 1 << 30;
static constexpr double ADAPTIVE_DAMPING = 1048576;

// a: samples with the engine's own man there and its score holding up since
// its previous search; b: all samples with the man there.
static int adaptive_count_a[12][64];
static int adaptive_count_b[12][64];
static uint64_t adaptive_samples = 0;

void adaptive_record(const Board* board, int value, int previous_value) {
    bool held = value >= previous_value;
    bool halve = false;
    int own = board->side_to_move;
    for (int s = 0; s < 64; s++) {
        int piece = board->squares[square_of_sq64[s]];
        if (piece == EMPTY || (piece & colour_bit(own)) == 0) continue;
        int k = kind12_of_piece[piece];
        adaptive_count_b[k][s] += ADAPTIVE_UNIT;
        if (held) adaptive_count_a[k][s] += ADAPTIVE_UNIT;
        if (adaptive_count_b[k][s] >= ADAPTIVE_COUNT_MAX) halve = true;
    }
    if (halve) {
        for (int k = 0; k < 12; k++)
            for (int s = 0; s < 64; s++) {
                adaptive_count_a[k][s] /= 2;
                adaptive_count_b[k][s] /= 2;
            }
    }
    adaptive_samples++;
}

void adaptive_adjust() {
    pst_restore();
    if (!learn_settings.adaptive_learning || adaptive_samples == 0) return;
    for (int k = 0; k < 12; k++) {
        for (int s = 0; s < 64; s++) {
            double a = adaptive_count_a[k][s], b = adaptive_count_b[k][s];
            double d = 4 * a - 3 * b;
            if (d <= 0) continue;
            // Rounded to the nearest centipawn; black kinds carry the negated value.
            int delta = (int)(d / (b + ADAPTIVE_DAMPING) * ADAPTIVE_FACTOR[k] * learn_settings.adaptive_max + 0.5);
            if (k & 1) delta = -delta;
            if (delta != 0) pst[k][s][0] = (int16_t)(pst_base[k][s][0] + delta);
        }
    }
}

// ---- Transfer ----

// Share of each kind in a position's increments (pawn, knight, bishop, rook,
// queen, king): pawn and minor-piece squares carry the most of what the
// piece-square tables say; rooks, queens and kings are judged more by the
// mobility and king-safety terms, so their squares take half.
static const double KIND_SHARE[6] = {1.0, 1.0, 1.0, 0.5, 0.5, 0.5};
// The man the engine moved gets this much more, on its new square, in the
// company it chose: the move is what the engine decided, the rest of the
// position is only where it stood.
static constexpr double MOVED_SHARE = 2.0;
// Pairs with empty squares are not learned: they match in almost any
// position, and one lost game would then correct the tables nearly everywhere
// instead of in the company it was lost in.
//
// The normaliser is set per game and per table, after the phase weights, so
// that the weights decide only which positions of the stretch take the most:
//  - LEARN_STEP: the largest correction this game gives any man in any
//    position of its stretch, at "Learn Weight" 100. Two centipawns would be
//    visible after rounding; a move the search preferred by a few centipawns
//    needs a few more to give way, and a repeated loss adds the same again.
//  - LEARN_BOUND: however the positions' companies overlap, no value moves by
//    more than this in one game (the sum of the game's increments over the
//    pairs of one man on one square), at "Learn Weight" 100. It is reached
//    only by a man that stood on one square through many positions of the
//    stretch, and it keeps a single game from outweighing a position's real
//    features: about a tenth of a pawn.
// Both scale with the square root of "Learn Weight" / 100 as the increment does.
static constexpr double LEARN_STEP = 8;
static constexpr double LEARN_BOUND = 12;

static constexpr int MATERIAL_SKIP = 126;   // a material balance this far off: not a placement matter
static constexpr int NOTICED_MAX = 185;     // below this the engine saw a small deficit: last position
static constexpr double NOTICED_SCALE = 370;

struct LearnedPly {
    uint8_t before[64];  // occupancy before the engine's move
    uint8_t mirrored[64];  // and its colour-swapped mirror
    uint8_t after[64];   // and after it
    double weight[2];    // opening and endgame weights
    int phase;
    int moved_kind, moved_to;
};

static int score_at(int ply) { return ply_scores[ply == 0 ? 1 : std::min(ply, PLY_SCORES_SIZE - 1)]; }

// Adds the increment to the pairs of the man with every man of the position
// (itself included); returns how many pairs that was.
static int add_man(double* table, const uint8_t occ[64], int kind, int square, double inc) {
    double* row = table + learn_index(kind, square, 0, 0);
    int pairs = 0;
    for (int t = 0; t < 64; t++) {
        if (occ[t] == LEARN_EMPTY) continue;
        row[t * LEARN_KINDS + occ[t]] += inc;
        pairs++;
    }
    return pairs;
}

static void append_log(double inc, double inc_fpeg, int start, int stop, int last, int positions, int pawns,
                       int pieces) {
    FILE* f = fopen(LEARN_LOG_NAME, "a");
    if (f == nullptr) {
        uci_send("info string learning log %s cannot be opened: %s", LEARN_LOG_NAME, strerror(errno));
        return;
    }
    fprintf(f,
            "learn_inc = %3e, learn_inc_fpeg = %3e, start = %3i, stop = %3i, last = %3i, #pos = %2i, max PST = %2i, "
            "max_op = %2i, max_eg = %2i pawns = %2i, pieces = %2i \r\n",
            inc, inc_fpeg, start, stop, last, positions, max_pst, max_op, max_eg, pawns, pieces);
    fclose(f);
}

// One table's share of the game: the increments with a unit learn_inc into
// `unit`, then the increment that gives the game its step and keeps its
// bound. Returns the increment; *largest gets the largest move of one value.
static double learn_half(const LearnedPly* plies, int count, int half, double* unit, double* largest) {
    memset(unit, 0, sizeof(double) * LEARN_ELEMENTS);
    // Per kind and square, how far the game moves the value in its own company.
    static double total[12][64];
    memset(total, 0, sizeof total);
    for (int i = 0; i < count; i++) {
        const LearnedPly* lp = &plies[i];
        double w = lp->weight[half];
        if (w == 0) continue;
        for (int s = 0; s < 64; s++) {
            int k = lp->before[s];
            if (k == LEARN_EMPTY) continue;
            double inc = w * KIND_SHARE[k >> 1];
            total[k][s] += inc * add_man(unit, lp->before, k, s, inc);
        }
        int k = lp->moved_kind;
        double inc = w * KIND_SHARE[k >> 1] * MOVED_SHARE;
        total[k][lp->moved_to] += inc * add_man(unit, lp->after, k, lp->moved_to, inc);
    }
    double bound = 0;
    for (int k = 0; k < 12; k++)
        for (int s = 0; s < 64; s++) bound = std::max(bound, total[k][s]);
    // The largest correction the game gives in a position of its stretch, as
    // the next game's search of that position would see it.
    double seen = 0;
    static double w[LEARN_KINDS][64];
    for (int i = 0; i < count; i++) {
        const LearnedPly* lp = &plies[i];
        if (lp->weight[half] == 0) continue;
        raw_corrections(unit, lp->before, lp->mirrored, w);
        double fade = 1;
        for (int r = 0; r < learn_settings.fast_read_exponent; r++) fade *= (256.0 - lp->phase) / 256.0;
        for (int k = 0; k < 12; k++)
            for (int s = 0; s < 64; s++) seen = std::max(seen, std::fabs(w[k][s]) * fade);
    }
    if (seen == 0 || bound == 0) {
        *largest = 0;
        return 0;
    }
    double scale = std::sqrt(learn_settings.learn_weight / 256.0);
    double inc = scale * std::min(LEARN_STEP / seen, LEARN_BOUND / bound);
    *largest = inc * bound;
    return inc;
}

void transfer_information() {
    learn_done = true;
    int last = game_record.move_count;
    if (last > LEARN_PLIES_MAX) {
        pst_restore();
        return;
    }
    int start = last;
    while (start >= 0 && score_at(start) <= -learn_settings.learn_start_threshold) start -= 2;
    if (start < 0) start += 2;

    static Board board;
    if (game_record.from_start) board_from_fen(&board, START_FEN);
    else board_from_fen(&board, game_record.start_fen);
    int engine = board.side_to_move ^ (last & 1);  // the side to move at ply `last`
    double sign = engine == WHITE ? -1.0 : 1.0;   // towards the engine's opponent, white's view

    static LearnedPly plies[LEARN_PLIES_MAX + 1];
    int count = 0, stop = start, positions = 0;
    for (int p = 0; p < last; p++) {
        int move = game_record.moves[p];
        if (p >= start && ((p - start) & 1) == 0) {
            MaterialInfo info;
            material_comp_info(&info, &board);
            double root = std::sqrt(256.0 - info.phase);
            double f = 1;
            for (int i = 0; i < learn_settings.fast_write_exponent; i++) f *= root / 16;
            double w_op = root * f / 16, w_eg = std::sqrt((double)info.phase) * f / 16;
            int eval = evaluate(&board, -32767, 32767, 0, 0);
            int m = engine == WHITE ? info.opening : -info.opening;
            bool last_one = false;
            if (move_is_promotion(move) || (std::abs(m) >= MATERIAL_SKIP && p != start)) {
                w_op = w_eg = 0;
            } else {
                int s = std::max(m, -eval);
                if (s > 0 && s < NOTICED_MAX) {
                    double scale = std::sqrt((NOTICED_SCALE - s) / NOTICED_SCALE);
                    w_op *= scale;
                    w_eg *= scale;
                    last_one = true;
                } else if (s > 0) {
                    w_op /= std::sqrt(2.0);
                    w_eg /= std::sqrt(2.0);
                }
            }
            LearnedPly* lp = &plies[count];
            occupancy(&board, lp->before, lp->mirrored);
            lp->weight[0] = w_op;
            lp->weight[1] = w_eg;
            lp->phase = info.combined_phase;
            int from_piece = board.squares[move_from(move)];
            lp->moved_kind = kind12_of_piece[from_piece];
            lp->moved_to = move_to64(move);
            Undo undo;
            board_make_move(&board, move, &undo);
            uint8_t unused[64];
            occupancy(&board, lp->after, unused);
            stop = p;
            if (w_op != 0 || w_eg != 0) {
                count++;
                positions++;
            }
            if (last_one) break;
            continue;
        }
        Undo undo;
        board_make_move(&board, move, &undo);
    }

    // Each table takes its share through a scratch table of unit increments,
    // added to what its file holds now. The main file comes first, then the
    // FPEG file, each locked only while it is read and written: two programs
    // learning at once never wait for each other in a circle.
    static double* unit = nullptr;
    if (unit == nullptr) unit = (double*)malloc(sizeof(double) * LEARN_ELEMENTS);
    double inc[2] = {0, 0}, largest[2] = {0, 0};
    LearnFile* files[2] = {&learn_main, &learn_fpeg};
    for (int half = 0; half < 2; half++) {
        if (unit != nullptr) inc[half] = learn_half(plies, count, half, unit, &largest[half]);
        learn_add_to_file(files[half], inc[half] != 0 ? unit : nullptr, sign * inc[half]);
    }
    max_op = (int)std::lround(largest[0]);
    max_eg = (int)std::lround(largest[1]);

    const Board* final_board = &root_board;
    int pawns = final_board->kind_count[KIND_WP] + final_board->kind_count[KIND_BP];
    int pieces = final_board->man_count - pawns - 2;
    append_log(inc[0], inc[1], start, stop, last, positions, pawns, pieces);
    log_write("info - \n");
    log_write("info - velk info file(s) updated and logged \n");
    log_write("info - \n");
    pst_restore();
    root_board.pst_opening = learn_pst_sum(&root_board, 0);
    root_board.pst_endgame = learn_pst_sum(&root_board, 1);
}

// ---- Hooks ----

void learn_new_game() {
    learn_parameter_and_read_file();
    memset(ply_scores, 0, sizeof ply_scores);
}

// A lost-looking search asks for the transfer; it is made after the search's
// bestmove has gone out, so that the answer never waits for the files.
static bool transfer_due = false;

void learn_before_search(bool settings_changed_now) {
    transfer_due = false;
    if (!settings_changed_now) return;
    if (learn_settings.use_learn) perturb_pst(&root_board);
    if (learn_settings.use_fpeg_learn) perturb_pst_fpeg(&root_board);
}

void learn_after_search(bool waited, int value) {
    transfer_due = false;
    if (waited || !learn_settings.generate_learn || search_limits.multipv_extra != 0) return;
    // A search of chosen root moves is an analysis of those moves: its score
    // says nothing of the game, whose real loss must still be learned later.
    if (search_limits.root_move_count > 0) return;
    if (value >= -learn_settings.learn_lost_threshold || learn_done) return;
    transfer_due = true;
}

void learn_after_best_move(int value) {
    // The transfer first: the restore, the adaptive step and the perturbation
    // below then give the next search the tables as they are after it.
    if (transfer_due) {
        transfer_due = false;
        double start = platform_real_ms();
        transfer_information();
        log_write("parse_go() transfer_information() completed, time = %0.f\n\r", platform_real_ms() - start);
    }
    double start = platform_real_ms();
    if (learn_settings.adaptive_learning) {
        int index = game_record.move_count;
        if (index >= 2 && index < PLY_SCORES_SIZE) adaptive_record(&root_board, value, ply_scores[index - 2]);
    }
    adaptive_adjust();
    if (learn_settings.use_learn) {
        perturb_pst(&root_board);
        log_write("send_best_move(), perturb_pst() time = %0.f\n\r", platform_real_ms() - start);
    }
    if (learn_settings.use_fpeg_learn) {
        start = platform_real_ms();
        perturb_pst_fpeg(&root_board);
        log_write("send_best_move(), perturb_pst_fpeg() time = %0.f\n\r", platform_real_ms() - start);
    }
}
