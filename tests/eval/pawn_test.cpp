// Pawn structure: scores, passed files, flags and the single-file record.
#include <gtest/gtest.h>

#include <cstring>

#include "eval/pawn.h"
#include "shell/option.h"
#include "tests/eval/eval_test_util.h"

namespace {

struct PawnCase {
    const char* fen;
    int opening, endgame;
    int passed_white, passed_black;
    int flags_white, flags_black;
    int single_white, single_black;
};

// Scores worked out by hand (white minus black) at the default weight.
const PawnCase PAWN_CASES[] = {
    {START_FEN, 0, 0, 0, 0, 1, 1, 0, 0},
    // A lone passer on e5: isolated on an open file, four pawnless runs; black
    // without pawns still has three runs.
    {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", (-20 - 30) - (-30), (-20 - 60) - (-60), 1 << 4, 0, 0, 0, 8 * 16 + 8, 0},
    // Doubled isolated pawns: the front one doubled and open, the rear one closed.
    {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", -60 + 30, -100 + 60, 1 << 4, 0, 1, 0, 6 * 16 + 8, 0},
    // d3 is backward behind c4 with e5 watching d4; c4 is passed; e5 isolated.
    {"4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", -6, -10, 1 << 2, 0, 0, 0, 0, 0},
};

}  // namespace

TEST(Pawn, CasesAtDefaultWeight) {
    TestBoard b;
    for (const PawnCase& c : PAWN_CASES) {
        SCOPED_TRACE(c.fen);
        load_board(b.get(), c.fen);
        PawnInfo pi;
        pawn_comp_info(&pi, b.get());
        EXPECT_EQ(pi.opening, c.opening);
        EXPECT_EQ(pi.endgame, c.endgame);
        EXPECT_EQ(pi.passed_files[WHITE], c.passed_white);
        EXPECT_EQ(pi.passed_files[BLACK], c.passed_black);
        EXPECT_EQ(pi.flags[WHITE], c.flags_white);
        EXPECT_EQ(pi.flags[BLACK], c.flags_black);
        EXPECT_EQ(pi.single_file[WHITE], c.single_white);
        EXPECT_EQ(pi.single_file[BLACK], c.single_black);
    }
}

TEST(Pawn, CandidateGetsTheRankBonus) {
    // c5 backed by b4, with d6 its only sentry.
    TestBoard b, plain;
    load_board(b.get(), "4k3/8/3p4/2P5/1P6/8/8/4K3 w - - 0 1");
    load_board(plain.get(), "4k3/8/8/2P5/1P6/8/8/4K3 w - - 0 1");
    PawnInfo with_sentry, without;
    pawn_comp_info(&with_sentry, b.get());
    pawn_comp_info(&without, plain.get());
    // c5 is a candidate, not passed, when d6 guards its path.
    EXPECT_EQ(with_sentry.passed_files[WHITE], 1 << 1);
    EXPECT_EQ(without.passed_files[WHITE], (1 << 1) | (1 << 2));
    // White: candidate 5 + 15 and 10 + 30, three runs; black: isolated open, three runs net.
    EXPECT_EQ(with_sentry.opening, (20 - 30) - (-20 - 30));
    EXPECT_EQ(with_sentry.endgame, (40 - 60) - (-20 - 60));
}

TEST(Pawn, IslandsOfPawnsOnEveryFileAndOnTheCentre) {
    TestBoard all, centre;
    load_board(all.get(), "4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1");
    load_board(centre.get(), "4k3/8/8/8/8/8/2PPPP2/4K3 w - - 0 1");
    PawnInfo a, c;
    pawn_comp_info(&a, all.get());
    pawn_comp_info(&c, centre.get());
    // Two runs with every file; four with c..f, i.e. two islands' worth more.
    EXPECT_EQ(a.opening - c.opening, 20);
    EXPECT_EQ(a.endgame - c.endgame, 40);
}

TEST(Pawn, WeightZeroKeepsTheFacts) {
    TestBoard b;
    load_board(b.get(), "4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1");
    option_set("Pawn Structure", "0");
    pawn_read_options();
    PawnInfo pi;
    pawn_comp_info(&pi, b.get());
    option_init();
    pawn_read_options();
    EXPECT_EQ(pi.opening, 0);
    EXPECT_EQ(pi.endgame, 0);
    EXPECT_EQ(pi.passed_files[WHITE], 1 << 4);
    EXPECT_EQ(pi.flags[WHITE], 1);
}

TEST(Pawn, CachedEqualsFresh) {
    TestBoard b;
    clear_eval_caches();
    for (const std::string& fen : random_game_fens(3000 / EVAL_TEST_SCALE, 12)) {
        load_board(b.get(), fen);
        PawnInfo cached, fresh;
        pawn_get(&cached, b.get(), 1);
        pawn_comp_info(&fresh, b.get());
        fresh.lock = cached.lock;
        ASSERT_EQ(memcmp(&cached, &fresh, sizeof cached), 0) << fen;
    }
    EXPECT_GT(pawn_tables[1].hits, 0u);
}
