// Positional evaluation: fixed values, the fifty-move fade, lazy exits, option
// weights, and the colour-flip symmetry over many positions.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "shell/option.h"
#include "tests/eval/eval_test_util.h"

static constexpr int FULL_ALPHA = -32767, FULL_BETA = 32767;

static int eval_fen(const std::string& fen, int alpha = FULL_ALPHA, int beta = FULL_BETA, int qsearch = 0) {
    TestBoard b;
    load_board(b.get(), fen);
    return evaluate(b.get(), alpha, beta, qsearch, 0);
}

TEST(Evaluate, FixedValues) {
    const struct {
        const char* fen;
        int value;
    } cases[] = {
        // Tempo only, and tempo belongs to the mover.
        {START_FEN, 20},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 20},
        {"8/8/8/4k3/8/8/8/R3K2r w - - 0 1", 0},
        {"8/8/8/4k3/8/8/8/2B1K3 w - - 0 1", 0},
        {"8/8/8/4k3/8/8/8/2B1K3 b - - 0 1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(eval_fen(c.fen), c.value) << c.fen;
}

TEST(Evaluate, FiftyMoveFade) {
    const std::string body = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - ";
    const int full = eval_fen(body + "0 1");
    ASSERT_NE(full, 0);
    EXPECT_EQ(eval_fen(body + "60 40"), full);
    EXPECT_EQ(eval_fen(body + "90 50"), 10 * full / 32);
    EXPECT_EQ(eval_fen(body + "100 60"), 0);
    EXPECT_EQ(eval_fen(body + "120 70"), 0);
}

// White a rook and a minor up, no queens, pawns blocked on the a- and h-files;
// white to move. Every value below is worked out by hand from the rules:
//   tempo                      +20 / +10
//   material  opening 325*2 + 500*2 + 70*2 - (325*3 + 70*2) = 675, endgame
//             315*2 + 1000 + 180 - (315*3 + 180) = 685; white is ahead (more
//             pieces and 1 knight <= 2 + 675/200), black is not: +20 each,
//             so 695 / 705
//   pst       kings e1/e8, knights b1/b8, bishops c1/c8 and the pawns cancel;
//             rooks on the c- and f-files hold 0; the knight d5 holds minus
//             white's d4, 5*1 + 5*1 + 5*1 = 15 / 10: -15 / -10
//   pawns, passers, patterns: symmetric or none; shelter: no queen, none
//   phase     24 - 5 minors - 2*2 rooks = 15, (15*256 + 12)/24 = 160
// lazy1 = (700*96 + 705*160)/256 = 180000/256 = 703.
//   king attack: rook c7 on the 7th with the black king on its 1st rank
//             +20 / +40; invasion (rook c7 in black's half) 5*1*4 pawns/16 = +1
// lazy2 = (721*96 + 745*160)/256 = 188416/256 = 736.
//   activity  white: Nb1 3 squares -4/-4, Bc1 7 squares +5/+5, Rc7 13 squares
//             12-10+20 open = 22 / 24-10+20 = 34, Rf2 14 squares 14-10+20 = 24 /
//             28-10+20 = 38: 47 / 73; black: Nb8 3 squares -4, Bc8 7 squares +5,
//             Nd5 8 squares +16 (no defender for its outpost): 17 / 17;
//             opening +30, endgame 56*256/285 = 50
// full = (751*96 + 795*160)/256 = 199296/256 = 778.
TEST(Evaluate, LazyExitsSkipTheLateTerms) {
    TestBoard b;
    load_board(b.get(), "1nb1k3/2R5/8/p2n3p/P6P/8/5R2/1NB1K3 w - - 0 1");
    constexpr int lazy1 = 703, lazy2 = 736, full = 778;
    // Margins: first exit 400 on a wide window, 340 on a null window; second
    // exit 200 and 135. Each pair of windows sits on both sides of one margin.
    const struct {
        int alpha, beta, value;
    } windows[] = {
        {362, 363, lazy1},    // 703 - 340 = 363 >= beta
        {363, 364, lazy2},    // first exit missed; 736 - 135 = 601 >= beta
        {1043, 1044, lazy1},  // 703 + 340 = 1043 <= alpha
        {1042, 1043, lazy2},  // first exit missed; 736 + 135 <= alpha
        {-50, 303, lazy1},    // 703 - 400 = 303 >= beta
        {-50, 304, lazy2},    // first exit missed; 736 - 200 = 536 >= beta
        {600, 601, lazy2},    // 736 - 135 = 601 >= beta
        {601, 602, full},     // both exits missed
        {300, 536, lazy2},    // 736 - 200 = 536 >= beta
        {300, 537, full},
        {full - 10, full + 10, full},
        {FULL_ALPHA, FULL_BETA, full},
    };
    for (const auto& w : windows)
        EXPECT_EQ(evaluate(b.get(), w.alpha, w.beta, 0, 0), w.value) << "window " << w.alpha << " " << w.beta;
    EvalBreakdown bd;
    evaluate_breakdown(b.get(), &bd, 0);
    EXPECT_EQ(bd.value, full);
}

// One term at a time, white's point of view, with its halves worked out by hand.
TEST(Evaluate, TermsByHand) {
    struct Case {
        const char* fen;
        EvalTerm EvalBreakdown::*term;
        int opening, endgame;
    };
    const Case cases[] = {
        // Passer e5, 5th rank (bonus 77), black with no piece and outside the
        // square (3 steps to e8 against 7): unstoppable. Opening 10 + (60*77 +
        // 128)/256 = 28; base 920 - 5*dist(e6, h1) + 20*dist(e6, a1) = 920 - 25 +
        // 100 = 995; endgame 20 + (77*995 + 128)/256 = 20 + 299 = 319.
        {"8/8/8/4P3/8/8/8/k6K w - - 0 1", &EvalBreakdown::passers, 28, 319},
        // Passer e6, 6th rank (bonus 154); black has a knight, so the race rule is
        // out. e7 is empty and safe: base 180; the king on d7 stands next to e6
        // and e8 off the file: + 175 = 355. Opening 10 + (60*154 + 128)/256 = 46;
        // endgame 20 + (154*355 + 128)/256 = 20 + 214 = 234.
        {"n7/3K4/4P3/8/8/8/8/7k w - - 0 1", &EvalBreakdown::passers, 46, 234},
        // Queen d1 (up the d-file to d4, two steps from e6) and knight c3 (d5 is
        // next to e6) attack the zone of the black king, which is in danger (a
        // queen and another piece against it). Weights 4 + 1 = 5; a = 5*20*128/256
        // = 50; no pawns: limit 256, phase (19*256 + 12)/24 = 203, a += (256 -
        // 203)*50/1280 = 2: 52 off black's opening.
        {"8/8/4k3/8/8/2N5/8/K2Q4 w - - 0 1", &EvalBreakdown::king_attack, 52, 0},
        // The same with a rook on h5 (g5 is two steps from e6): three attackers,
        // weights 7; a = 7*20*192/256 = 105; phase (17*256 + 12)/24 = 181, a +=
        // (256 - 181)*105/1280 = 6: 111. No pawns, so its invasion counts 0.
        {"8/8/4k3/7R/8/2N5/8/K2Q4 w - - 0 1", &EvalBreakdown::king_attack, 111, 0},
    };
    TestBoard b;
    for (const Case& c : cases) {
        load_board(b.get(), c.fen);
        EvalBreakdown bd;
        evaluate_breakdown(b.get(), &bd, 0);
        EXPECT_EQ((bd.*c.term).opening, c.opening) << c.fen;
        EXPECT_EQ((bd.*c.term).endgame, c.endgame) << c.fen;
    }
}

TEST(Evaluate, OppositeBishopsHalveTheFactors) {
    TestBoard b;
    load_board(b.get(), "8/4k3/2p2b2/8/1P1P4/2K5/4B3/8 w - - 0 1");
    EvalBreakdown bd;
    evaluate_breakdown(b.get(), &bd, 0);
    EXPECT_TRUE(bd.opposite_bishops);
    ASSERT_GT(bd.blended, 0);
    EXPECT_EQ(bd.scaled, bd.blended * bd.mul[WHITE] / 16);
    EXPECT_LE(bd.mul[WHITE], 8);
    // Same-coloured bishops keep their chances.
    load_board(b.get(), "8/4k3/2p1b3/8/1P1P4/2K5/4B3/8 w - - 0 1");
    evaluate_breakdown(b.get(), &bd, 0);
    EXPECT_FALSE(bd.opposite_bishops);
    EXPECT_EQ(bd.mul[WHITE], 16);
}

// Every setoption refreshes the weights; a weight of 0 removes its term.
class EvalOptions : public testing::Test {
protected:
    void TearDown() override {
        option_init();
        eval_init_parameters();
        pawn_read_options();
        material_read_options();
        pst_init();
    }
};

TEST_F(EvalOptions, SetoptionRereadsTheWeights) {
    TestBoard b;
    load_board(b.get(), "4k3/8/2P5/8/8/6n1/8/4K3 w - - 0 1");
    EvalBreakdown bd;
    evaluate_breakdown(b.get(), &bd, 0);
    EXPECT_NE(bd.passers.endgame, 0);
    EXPECT_NE(bd.activity.opening, 0);
    parse_setoption("setoption name Passed Pawns value 0");
    parse_setoption("setoption name Piece Activity value 0");
    evaluate_breakdown(b.get(), &bd, 0);
    EXPECT_EQ(bd.passers.opening, 0);
    EXPECT_EQ(bd.passers.endgame, 0);
    EXPECT_EQ(bd.activity.opening, 0);
    EXPECT_EQ(bd.activity.endgame, 0);
}

TEST_F(EvalOptions, PawnHolesChangesOnlyActivity) {
    TestBoard b;
    load_board(b.get(), "r1bqkb1r/pp3ppp/2n2n2/2pp4/3P4/2N1PN2/PP3PPP/R1BQKB1R w KQkq - 0 1");
    EvalBreakdown plain, holes;
    evaluate_breakdown(b.get(), &plain, 0);
    parse_setoption("setoption name Pawn Holes value true");
    evaluate_breakdown(b.get(), &holes, 0);
    parse_setoption("setoption name Pawn Holes value false");
    EXPECT_EQ(plain.pawns.opening, holes.pawns.opening);
    EXPECT_EQ(plain.king_attack.opening, holes.king_attack.opening);
    EXPECT_NE(plain.activity.opening, holes.activity.opening);
}

// ---- The search's evaluation cache ----

// The cached evaluation answers exactly what the evaluation answers, whatever
// window, stand-pat flag and fifty-move count it is asked with, and whichever
// exit the first evaluation of the position took.
TEST(EvaluateCached, SameValueAsTheEvaluationForEveryWindow) {
    std::vector<std::string> fens = random_game_fens(400 / EVAL_TEST_SCALE, 0xEC0001);
    fens.push_back("1nb1k3/2R5/8/p2n3p/P6P/8/5R2/1NB1K3 w - - 0 1");  // the lazy-exit position above
    fens.push_back("4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1");              // a passer on the 7th: stand pat differs
    eval_cache_new_search();
    TestBoard b;
    long checked = 0;
    for (const std::string& fen : fens) {
        load_board(b.get(), fen);
        const int v = evaluate(b.get(), FULL_ALPHA, FULL_BETA, 0, 0);
        // Far windows first, so that the first evaluation leaves at an exit
        // and later ones need the stages it did not compute.
        const int offsets[] = {-1000, 1000, -300, 300, -150, 150, -1, 0, 50};
        for (int pass = 0; pass < 3; pass++) {
            // The fifty-move count is not part of the key: the last pass asks again at 90.
            if (pass == 2) b->fifty_count = 90;
            for (int qsearch = 0; qsearch < 2; qsearch++) {
                for (int d : offsets) {
                    for (int width : {1, 600}) {
                        const int alpha = v + d, beta = v + d + width;
                        ASSERT_EQ(evaluate_cached(b.get(), alpha, beta, qsearch, 0),
                                  evaluate(b.get(), alpha, beta, qsearch, 0))
                            << fen << " window " << alpha << " " << beta << " qsearch " << qsearch << " pass "
                            << pass;
                        checked++;
                    }
                }
                ASSERT_EQ(evaluate_cached(b.get(), FULL_ALPHA, FULL_BETA, qsearch, 0),
                          evaluate(b.get(), FULL_ALPHA, FULL_BETA, qsearch, 0))
                    << fen;
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

// A new weight is never answered from values cached under the old one.
TEST_F(EvalOptions, CachedEvaluationFollowsSetoption) {
    TestBoard b;
    load_board(b.get(), "1nb1k3/2R5/8/p2n3p/P6P/8/5R2/1NB1K3 w - - 0 1");
    eval_cache_new_search();
    const int before = evaluate_cached(b.get(), FULL_ALPHA, FULL_BETA, 1, 0);
    EXPECT_EQ(before, evaluate(b.get(), FULL_ALPHA, FULL_BETA, 1, 0));
    parse_setoption("setoption name Piece Activity value 0");
    const int after = evaluate(b.get(), FULL_ALPHA, FULL_BETA, 1, 0);
    EXPECT_NE(after, before);
    EXPECT_EQ(evaluate_cached(b.get(), FULL_ALPHA, FULL_BETA, 1, 0), after);
}

// ---- Colour-flip symmetry ----

static const char* const HAND_ENDGAMES[] = {
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/8/1k6/8/8/8/P7/K7 b - - 0 1",
    "6k1/8/8/7P/8/8/8/3BK3 w - - 0 1",
    "8/8/8/4k3/8/8/3n4/1N2K3 w - - 0 1",
    "8/2k5/8/8/8/8/p7/1NN1K3 b - - 0 1",
    "8/8/8/2k5/8/8/1pK5/q7 w - - 0 1",
    "8/8/8/8/8/1k6/p7/2K1R3 b - - 0 1",
    "4k3/4r3/8/8/4P3/8/4K3/R7 w - - 0 1",
    "8/5b2/8/4k3/8/8/4P3/2B1K3 w - - 0 1",
    "8/2k5/8/8/8/8/1P2b3/1K6 w - - 0 1",
    "8/8/8/3k4/8/8/1P1N4/1K6 b - - 0 1",
    "8/8/3kp3/8/8/3KB3/3P4/8 w - - 0 1",
    "r3k2r/pppq1ppp/2n2n2/3p4/3P4/2N2N2/PPPQ1PPP/R3K2R w KQkq - 4 9",
    "4k3/8/8/8/8/8/5PPP/3QK2R w K - 0 1",
    "6k1/5ppp/8/8/8/8/1q3PPP/3QR1K1 b - - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "r3k3/1P6/8/8/8/8/8/4K3 w q - 0 1",
    "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
};

TEST(EvaluateSymmetry, FlippedPositionEvaluatesTheSame) {
    std::vector<std::string> fens = random_game_fens(3000 / EVAL_TEST_SCALE, 21);
    for (const char* f : HAND_ENDGAMES) fens.push_back(f);
    const int windows[][2] = {{FULL_ALPHA, FULL_BETA}, {-30, 30}, {0, 1}, {-250, -249}, {400, 401}, {-900, 900}};
    TestBoard b, f;
    for (int pass = 0; pass < 2; pass++) {
        // First pass with cold caches (every probe computes), second with warm ones.
        clear_eval_caches();
        for (const std::string& fen : fens) {
            load_board(b.get(), fen);
            load_board(f.get(), flip_fen(fen));
            for (const auto& w : windows) {
                for (int qsearch = 0; qsearch < 2; qsearch++) {
                    const int v = evaluate(b.get(), w[0], w[1], qsearch, 0);
                    const int vf = evaluate(f.get(), w[0], w[1], qsearch, pass);
                    ASSERT_EQ(v, vf) << fen << " window " << w[0] << " " << w[1] << " qsearch " << qsearch;
                }
            }
            EvalBreakdown bd;
            evaluate_breakdown(b.get(), &bd, 0);
            ASSERT_EQ(bd.value, evaluate(b.get(), FULL_ALPHA, FULL_BETA, 0, 0)) << fen;
        }
    }
}
