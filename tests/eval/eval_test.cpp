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

static int blend(int opening, int endgame, int phase) { return (opening * (256 - phase) + endgame * phase) / 256; }

TEST(Evaluate, LazyExitsSkipTheLateTerms) {
    // White a queen up in a middlegame: far above a window around 0.
    const char* fen = "r1b1kb1r/pppp1ppp/2n2n2/4p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 0 1";
    TestBoard b;
    load_board(b.get(), fen);
    EvalBreakdown bd;
    evaluate_breakdown(b.get(), &bd, 0);
    ASSERT_EQ(bd.mul[WHITE], 16);
    const EvalTerm* early[] = {&bd.tempo, &bd.material, &bd.pst, &bd.pawns, &bd.passers, &bd.patterns, &bd.shelter};
    int op = 0, eg = 0;
    for (const EvalTerm* t : early) {
        op += t->opening;
        eg += t->endgame;
    }
    const int lazy1 = blend(op, eg, bd.phase);
    const int lazy2 = blend(op + bd.king_attack.opening, eg + bd.king_attack.endgame, bd.phase);
    ASSERT_GT(lazy1, 500);
    // Null window: margin 340 at the first exit; wide window: 400.
    EXPECT_EQ(evaluate(b.get(), 0, 1, 0, 0), lazy1);
    EXPECT_EQ(evaluate(b.get(), -50, 50, 0, 0), lazy1);
    // Just inside the first margin but beyond the second one.
    const int alpha = lazy2 - 300;
    EXPECT_EQ(evaluate(b.get(), alpha, alpha + 1, 0, 0), lazy2);
    // Inside the window: everything counts.
    EXPECT_EQ(evaluate(b.get(), bd.value - 10, bd.value + 10, 0, 0), bd.value);
    EXPECT_EQ(evaluate(b.get(), FULL_ALPHA, FULL_BETA, 0, 0), bd.value);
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
