// Single terms of the evaluation against values worked out by hand, in
// positions where one or two men make the term; the colour flip of each
// position must give the negated term.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "tests/eval/eval_test_util.h"

namespace {

enum Term { PASSERS, KING_ATTACK, ACTIVITY };

struct TermCase {
    const char* fen;
    Term term;
    int opening, endgame;  // white's view
};

// Passed pawns: a pawn on the 5th rank has rank bonus 77 (of 256), so the
// opening part is 10 + (60 * 77 + 128) / 256 = 28. The endgame part is
// 20 + (77 * base + 128) / 256, with base 120, 180 when the push is safe, then
// -5 per step from the front square to the own king and +20 per step to the
// enemy king. The pawns on h2 and h7 block each other and count for nothing.
// Rook mobility (opening -14 + 2 n, endgame -28 + 4 n for n squares, less 10)
// and the open (20) or half-open (10) file; knight mobility -16 + 4 n and the
// outpost value (10 on d5) times its pawn defenders; the endgame part is scaled
// by 256 / 285.
const TermCase term_cases[] = {
    // a5 against a black knight: base 180 - 5 * 6 (a6-g1) + 20 * 7 (a6-h8) = 290,
    // 20 + (22330 + 128) / 256 = 107.
    {"7k/7p/8/P7/7n/8/7P/6K1 w - - 0 1", PASSERS, 28, 107},
    // The knight on b8 wins the pawn on a6: base 120 - 30 + 140 = 230, 20 + 17838 / 256 = 89.
    {"1n5k/7p/8/P7/8/8/7P/6K1 w - - 0 1", PASSERS, 28, 89},
    // Black has no piece, but the own knight on a7 blocks the path: not
    // unstoppable, so base 290 as in the first case.
    {"7k/N6p/8/P7/8/8/7P/6K1 w - - 0 1", PASSERS, 28, 107},
    // Black to move with its king on e7: the pawn needs 3 steps, one more for
    // the tempo, and the king is 4 from a8, so it is caught: base 180 - 30 + 20 * 4 = 230.
    {"8/4k2p/8/P7/8/8/7P/6K1 b - - 0 1", PASSERS, 28, 89},
    // The rook on the 7th rank against a king on its first rank: 20 and 40.
    {"4k3/R6p/8/8/8/8/7P/4K3 w - - 0 1", KING_ATTACK, 20, 40},
    // Two rooks in black's half (5th and 6th rank), 8 pawns: 10 * 2 * 8 / 16 = 10.
    {"6k1/4pppp/1R6/R7/8/8/4PPPP/6K1 w - - 0 1", KING_ATTACK, 10, 0},
    // Rook a1, 10 squares, open file: -4 + 20 = 16; -28 + 40 - 10 + 20 = 22 -> 19.
    {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", ACTIVITY, 16, 19},
    // The knight on a5 may be taken: 3 + 1 + 3 = 7 squares, -10 + 20 = 10; 10 -> 8.
    // The knight itself reaches 4 squares (mobility 0) on no outpost square.
    {"8/8/8/n3k3/8/8/8/R3K3 w - - 0 1", ACTIVITY, 10, 8},
    // Half-open file, the pawn on a7 taken: 9 squares, -6 + 10 = 4; 8 -> 7.
    {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", ACTIVITY, 4, 7},
    // Knight on d5 with 8 squares (16) on an outpost held by c4 and e4: 16 + 10 * 2 = 36; 16 -> 14.
    {"4k3/8/8/3N4/2P1P3/8/8/4K3 w - - 0 1", ACTIVITY, 36, 14},
};

EvalTerm term_of(const EvalBreakdown& bd, Term term) {
    switch (term) {
    case PASSERS:
        return bd.passers;
    case KING_ATTACK:
        return bd.king_attack;
    case ACTIVITY:
        break;
    }
    return bd.activity;
}

TEST(EvalTerms, HandWorkedValuesAndTheirColourFlip) {
    for (const TermCase& c : term_cases) {
        SCOPED_TRACE(c.fen);
        TestBoard b;
        EvalBreakdown bd;
        load_board(b.get(), c.fen);
        evaluate_breakdown(b.get(), &bd, 0);
        EvalTerm t = term_of(bd, c.term);
        EXPECT_EQ(t.opening, c.opening);
        EXPECT_EQ(t.endgame, c.endgame);
        load_board(b.get(), flip_fen(c.fen));
        evaluate_breakdown(b.get(), &bd, 0);
        t = term_of(bd, c.term);
        EXPECT_EQ(t.opening, -c.opening);
        EXPECT_EQ(t.endgame, -c.endgame);
    }
}

}  // namespace
