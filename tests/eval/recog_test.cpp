// Endgame recognisers: dead draws by rule and the drawish scale factors.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/recog.h"
#include "tests/eval/eval_test_util.h"

static bool draw_of(const std::string& fen) {
    TestBoard b;
    load_board(b.get(), fen);
    const bool full = recog_draw(b.get(), 0);
    EXPECT_EQ(full, recog_draw_quiescence(b.get(), 0)) << fen;
    return full;
}

TEST(RecogDraw, Cases) {
    const struct {
        const char* fen;
        bool draw;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", true},
        {"8/8/8/4k3/8/8/8/2B1K3 b - - 0 1", true},
        {"8/8/8/4k3/8/8/8/1n2K3 w - - 0 1", true},
        // Defender in front of a pawn below the seventh rank: any side to move.
        {"8/4k3/4P3/8/8/8/8/3K4 w - - 0 1", true},
        {"8/4k3/4P3/8/8/8/8/3K4 b - - 0 1", true},
        // Pawn on the seventh, defender on the queening square, king diagonally behind.
        {"4k3/4P3/3K4/8/8/8/8/8 w - - 0 1", true},
        {"4k3/4P3/3K4/8/8/8/8/8 b - - 0 1", false},
        // Two squares in front of a pawn on the fifth.
        {"8/4k3/8/4P3/3K4/8/8/8 w - - 0 1", true},
        // Black's pawn is judged after the colour flip.
        {"8/8/8/8/8/3k4/4p3/4K3 w - - 0 1", false},
        {"8/8/8/8/8/3k4/4p3/4K3 b - - 0 1", true},
        {"8/8/8/8/8/4k3/4p3/4K3 w - - 0 1", true},
        // Rook's pawn and the wrong bishop with the defender in the corner.
        {"6k1/8/8/7P/8/8/8/3BK3 w - - 0 1", true},
        {"6k1/8/8/7P/8/8/8/2B1K3 w - - 0 1", false},
        {"3bk3/8/8/8/8/8/p7/K7 b - - 0 1", false},
        {"4k3/8/8/8/8/8/p7/1K1b4 w - - 0 1", true},
        {"8/5b2/8/4k3/8/8/8/2B1K3 w - - 0 1", false},
        {"8/4b3/8/4k3/8/8/8/2B1K3 w - - 0 1", true},
        // Material the rules do not cover.
        {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", false},
        {"8/8/8/4k3/8/8/8/1NN1K3 w - - 0 1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(draw_of(c.fen), c.draw) << c.fen;
}

TEST(RecogDraw, RookPawnWithTheDefenderInTheCorner) {
    TestBoard b;
    for (const char* king : {"a8", "b7", "b8", "a7"}) {
        for (int rank = 1; rank <= 5; rank++) {
            for (int k = 0; k < 64; k++) {
                for (int defender_to_move = 0; defender_to_move < 2; defender_to_move++) {
                    const int pawn = square_make(0, rank);
                    const int attacker = square_make(k % 8, k / 8);
                    const int defender = sq(king);
                    if (attacker == pawn || king_distance(attacker - defender) <= 1) continue;
                    EXPECT_TRUE(kpk_draw(pawn, attacker, defender, defender_to_move)) << king << " " << rank << " " << k;
                }
            }
        }
    }
}

TEST(RecogDraw, FiveMenAreLeftToTheSearch) {
    // The same dead draw by rule is looked at only by the quiescence variant.
    TestBoard b;
    load_board(b.get(), "8/8/8/4k3/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(recog_draw(b.get(), 0));
    load_board(b.get(), "8/8/8/4k3/8/8/2PP4/4K3 w - - 0 1");
    EXPECT_FALSE(recog_draw(b.get(), 0));
    load_board(b.get(), "8/8/8/4k3/8/8/1NNN4/4K3 w - - 0 1");
    EXPECT_EQ(b->man_count, 5);
    EXPECT_FALSE(recog_draw(b.get(), 0));
}

// Scale factors after the draw rules: 1 for drawish, 16 (or the material
// factor) where the stronger side keeps its chances.
static void expect_factors(const char* fen, int white, int black) {
    TestBoard b;
    load_board(b.get(), fen);
    EvalBreakdown bd;
    evaluate_breakdown(b.get(), &bd, 0);
    EXPECT_EQ(bd.draw_mul[WHITE], white) << fen;
    EXPECT_EQ(bd.draw_mul[BLACK], black) << fen;
    // The colour-flipped twin gets the same factors, swapped.
    load_board(b.get(), flip_fen(fen));
    evaluate_breakdown(b.get(), &bd, 0);
    EXPECT_EQ(bd.draw_mul[BLACK], white) << flip_fen(fen);
    EXPECT_EQ(bd.draw_mul[WHITE], black) << flip_fen(fen);
}

TEST(EvalDraw, BishopAndRookPawns) {
    // a-pawns with the wrong bishop and the defender at the corner: no win.
    expect_factors("k7/8/8/P7/P7/8/8/2B1K3 w - - 0 1", 0, 2);
    // The right bishop keeps the win.
    expect_factors("k7/8/8/P7/P7/8/8/1B2K3 w - - 0 1", 16, 2);
    // One bishop against a knight, the defender blocking the file on the other colour.
    expect_factors("8/8/3k4/8/3P4/8/4n1B1/4K3 w - - 0 1", 1, 0);
    expect_factors("8/8/3k4/8/3P4/8/4nB2/4K3 w - - 0 1", 4, 0);
    // Knight and pawn, defender blocking the pawn.
    expect_factors("8/8/3k4/8/3P4/8/4nN2/4K3 w - - 0 1", 1, 0);
    expect_factors("8/8/4k3/8/3P4/8/4nN2/4K3 w - - 0 1", 4, 0);
}

TEST(EvalDraw, SmallEndgames) {
    const struct {
        const char* fen;
        bool drawish;
    } cases[] = {
        // Queen against a bishop's or rook's pawn on the seventh held by its
        // king, the queen's king far away.
        {"8/2pk4/8/8/8/8/8/1Q4K1 w - - 0 1", false},
        {"7K/8/8/8/7Q/8/2pk4/8 w - - 0 1", true},
        {"8/8/8/8/8/8/2pk4/Q6K w - - 0 1", false},
        {"8/8/8/8/4K3/8/2pk4/Q7 b - - 0 1", false},
        {"8/8/8/8/8/8/3pk3/Q6K b - - 0 1", false},
        {"7K/8/8/8/8/8/pk6/5Q2 w - - 0 1", true},
        // A promotion that is not lost at once is left to the search.
        {"8/8/8/8/8/8/2pk4/Q6K b - - 0 1", false},
        {"8/8/8/8/8/8/1pk5/6QK b - - 0 1", false},
        {"8/3K4/8/8/8/3Q4/7p/7k w - - 0 1", false},
        // Rook against a supported pawn on the sixth, the rook's king far.
        {"K7/8/8/8/8/4p3/3k4/7R w - - 0 1", true},
        {"8/8/8/8/8/4p3/3k4/5K1R w - - 0 1", false},
        {"8/8/8/8/8/8/3kp3/R6K w - - 0 1", false},
        // On the seventh the rook must already watch the queening square.
        {"K7/8/8/8/8/6R1/4pk2/8 w - - 0 1", false},
        {"K7/8/8/8/8/8/4pk2/4R3 w - - 0 1", true},
        // Bishop covering the pawn's path, or the defender's king in front.
        {"1b6/8/8/8/4P3/8/2K3k1/8 w - - 0 1", true},
        {"8/8/8/8/4P3/4K3/8/1k1b4 w - - 0 1", false},
        {"8/8/4k3/8/4P3/4K3/8/1n6 w - - 0 1", true},
        {"8/8/8/8/4P3/4K3/8/1k1n4 w - - 0 1", false},
        // Knight and pawn on the seventh with the defender in the corner.
        {"k7/P7/8/8/8/2N5/8/4K3 w - - 0 1", true},
        {"k7/8/P7/8/8/2N5/8/4K3 w - - 0 1", false},
        // The corner rule waits for a quiet position: in check, with a promotion
        // that holds (a8=Q+ wins, the knight guarding a8) or a knight to be taken.
        {"k7/P7/1N6/8/8/8/8/4K3 b - - 0 1", false},
        {"8/Pk6/1N6/8/2K5/8/8/8 w - - 0 1", false},
        {"8/Pk6/1N6/8/2K5/8/8/8 b - - 0 1", false},
        {"8/Pk6/8/8/2K5/8/8/4N3 b - - 0 1", true},
        // Rook and pawn against rook: the defender in front of the pawn.
        {"3k4/8/8/3P4/3K4/8/7r/1R6 w - - 0 1", true},
        {"8/8/8/3PK3/8/8/1k5r/2R5 w - - 0 1", false},
        // Defender on its back rank with the kings in opposition: Re8 mates.
        {"6k1/8/6K1/7P/8/4R3/8/r7 w - - 0 1", false},
        {"8/8/8/3k4/3p3r/8/8/1R1K4 w - - 0 1", true},
        // Beyond the fifth rank with the kings close, a back-rank mate may threaten.
        {"8/8/8/8/7r/3k4/3p4/1R1K4 w - - 0 1", false},
        // A rook to be won is not a quiet draw.
        {"8/8/8/8/1r6/3k4/3p4/1R1K4 w - - 0 1", false},
        // Bishop and pawn against bishop: the defender in front on the colour the
        // other bishop cannot reach, or any blockade or control with opposite bishops.
        {"8/8/8/3k4/3P4/8/1b6/3KB3 w - - 0 1", true},
        {"8/8/3k4/8/3P4/8/1b6/3KB3 w - - 0 1", false},
        {"8/3k4/8/8/3P4/8/b7/3KB3 w - - 0 1", true},
        {"8/6k1/8/8/3P4/8/1b6/3KB3 w - - 0 1", false},
        {"8/8/8/3P4/b1k5/8/4K3/4B3 w - - 0 1", true},
        // In check: not judged.
        {"8/8/8/3P4/b1k5/8/8/3KB3 w - - 0 1", false},
    };
    TestBoard b;
    for (const auto& c : cases) {
        load_board(b.get(), c.fen);
        EvalBreakdown bd;
        evaluate_breakdown(b.get(), &bd, 0);
        const bool drawish = bd.draw_mul[WHITE] <= 1 && bd.draw_mul[BLACK] <= 1;
        EXPECT_EQ(drawish, c.drawish) << c.fen;
        // Each rule and its colour-flipped twin agree.
        load_board(b.get(), flip_fen(c.fen));
        evaluate_breakdown(b.get(), &bd, 0);
        EXPECT_EQ(bd.draw_mul[WHITE] <= 1 && bd.draw_mul[BLACK] <= 1, c.drawish) << flip_fen(c.fen);
    }
}

// The evaluation calls the draw rules only where eval_draw_may_apply says so:
// wherever a rule lowers a factor, it must say so.
TEST(EvalDraw, RulesApplyOnlyWhereTheGateOpens) {
    std::vector<std::string> fens = random_game_fens(400 / EVAL_TEST_SCALE, 0xD4A3);
    for (const char* fen : {"k7/8/8/P7/P7/8/8/2B1K3 w - - 0 1", "8/8/3k4/8/3P4/8/4n1B1/4K3 w - - 0 1",
                            "8/8/3k4/8/3P4/8/4nN2/4K3 w - - 0 1", "7K/8/8/8/7Q/8/2pk4/8 w - - 0 1",
                            "k7/P7/8/8/8/2N5/8/4K3 w - - 0 1", "3k4/8/8/3P4/3K4/8/7r/1R6 w - - 0 1"}) {
        fens.push_back(fen);
        fens.push_back(flip_fen(fen));
    }
    TestBoard b;
    int lowered = 0;
    for (const std::string& fen : fens) {
        load_board(b.get(), fen);
        MaterialInfo mi;
        PawnInfo pi;
        material_comp_info(&mi, b.get());
        pawn_comp_info(&pi, b.get());
        int mul[2] = {mi.mul[WHITE], mi.mul[BLACK]};
        eval_draw(b.get(), &mi, &pi, mul);
        if (mul[WHITE] != mi.mul[WHITE] || mul[BLACK] != mi.mul[BLACK]) {
            lowered++;
            EXPECT_TRUE(eval_draw_may_apply(&mi)) << fen;
        }
    }
    EXPECT_GE(lowered, 12);
}
