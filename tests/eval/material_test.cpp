// Material table: recogniser codes, flags, scale factors, phases and balance.
#include <gtest/gtest.h>

#include <cstring>

#include "eval/material.h"
#include "shell/option.h"
#include "tests/eval/eval_test_util.h"

namespace {

struct MaterialCase {
    const char* fen;
    int recog;
    int flags;
    int mul_white, mul_black;
    int phase;
    int opening, endgame;
};

// Balances worked out by hand from the piece values and bonuses at the option defaults.
const MaterialCase MATERIAL_CASES[] = {
    {START_FEN, MAT_NONE, 0, 16, 16, 0, 0, 0},
    // A lone minor cannot win; it is ahead, so 20 + 35 against the pawnless king.
    {"8/8/8/4k3/8/8/8/2B1K3 w - - 0 1", MAT_KBK, MAT_FLAG_RECOG_DRAW, 0, 2, 245, 380, 370},
    {"8/8/8/4k3/8/8/8/R3K2r w - - 0 1", MAT_KRKR, 0, 0, 0, 213, 0, 0},
    {"8/8/8/4k3/8/8/8/1Q2K2q w - - 0 1", MAT_KQKQ, 0, 0, 0, 171, 0, 0},
    {"8/8/8/4k3/8/8/8/1NN1K3 w - - 0 1", MAT_NONE, 0, 0, 2, 235, 705, 685},
    // Against pawns the stalemate may be lifted: one sixteenth left.
    {"8/8/8/4k3/8/p7/8/1NN1K3 w - - 0 1", MAT_NONE, 0, 1, 8, 235, 635, 595},
    // Bishop pair for white only, equal pieces: no exchange bonus.
    {"2b1kn2/8/8/8/8/8/8/2B1KB2 w - - 0 1", MAT_NONE, 0, 2, 2, 213, 50, 70},
    {"2b1kb2/8/8/8/8/8/8/2B1KB2 w - - 0 1", MAT_NONE, 0, 2, 2, 213, 0, 0},
    // A rook ahead against the bare king: exchange bonus 20 and 200 more.
    {"8/8/8/4k3/8/8/8/R3K3 w - - 0 1", MAT_NONE, 0, 16, 2, 235, 720, 720},
    {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", MAT_KPK, MAT_FLAG_RECOG_DRAW, 16, 2, 256, 70, 90},
    {"8/8/8/4k3/8/8/4P3/4K1b1 w - - 0 1", MAT_KPKB, 0, 8, 0, 245, -310, -280},
    {"8/5b2/8/4k3/8/8/4P3/2B1K3 w - - 0 1", MAT_KBPKB, MAT_FLAG_OPP_BISHOPS, 4, 0, 235, 70, 90},
    {"8/5b2/8/4k3/8/8/8/2B1K3 b - - 0 1", MAT_KBKB, MAT_FLAG_RECOG_DRAW | MAT_FLAG_OPP_BISHOPS, 0, 0, 235, 0, 0},
};

}  // namespace

TEST(Material, CasesAtDefaults) {
    TestBoard b;
    for (const MaterialCase& c : MATERIAL_CASES) {
        SCOPED_TRACE(c.fen);
        load_board(b.get(), c.fen);
        MaterialInfo mi;
        material_comp_info(&mi, b.get());
        EXPECT_EQ(mi.recog, c.recog);
        EXPECT_EQ(mi.flags, c.flags);
        EXPECT_EQ(mi.mul[WHITE], c.mul_white);
        EXPECT_EQ(mi.mul[BLACK], c.mul_black);
        EXPECT_EQ(mi.phase, c.phase);
        EXPECT_EQ(mi.opening, c.opening);
        EXPECT_EQ(mi.endgame, c.endgame);
    }
}

TEST(Material, CombinedPhaseCountsPawnsAndPieces) {
    const struct {
        const char* fen;
        int combined;
    } cases[] = {
        {START_FEN, 0},
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 192},
        {"rnbqkbnr/8/8/8/8/8/8/RNBQKBNR w - - 0 1", 192},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 256},
    };
    TestBoard b;
    for (const auto& c : cases) {
        load_board(b.get(), c.fen);
        MaterialInfo mi;
        material_comp_info(&mi, b.get());
        EXPECT_EQ(mi.combined_phase, c.combined) << c.fen;
    }
}

TEST(Material, FlagsOfEachColour) {
    TestBoard b;
    MaterialInfo mi;
    // Bishop and pawns against a knight: bishops-only and one-bishop for white;
    // the queen of white puts black's king in danger only with a second piece.
    load_board(b.get(), "4k3/8/3n4/8/8/2P5/1P3B2/4K3 w - - 0 1");
    material_comp_info(&mi, b.get());
    EXPECT_EQ(mi.cflags[WHITE], CFLAG_BISHOPS_ONLY | CFLAG_ONE_BISHOP);
    EXPECT_EQ(mi.cflags[BLACK], 0);
    load_board(b.get(), "4k3/8/3b4/8/8/8/1P6/2N1K3 w - - 0 1");
    material_comp_info(&mi, b.get());
    EXPECT_EQ(mi.cflags[WHITE], CFLAG_KNP);
    load_board(b.get(), START_FEN);
    material_comp_info(&mi, b.get());
    EXPECT_EQ(mi.cflags[WHITE], CFLAG_KING_DANGER);
    EXPECT_EQ(mi.cflags[BLACK], CFLAG_KING_DANGER);
    // The second piece itself: a lone queen, then a queen and a rook.
    load_board(b.get(), "4k3/8/8/8/8/8/8/Q3K3 w - - 0 1");
    material_comp_info(&mi, b.get());
    EXPECT_EQ(mi.cflags[BLACK], 0);
    load_board(b.get(), "4k3/8/8/8/8/8/8/QR2K3 w - - 0 1");
    material_comp_info(&mi, b.get());
    EXPECT_EQ(mi.cflags[BLACK], CFLAG_KING_DANGER);
}

// Bishop against bishop is marked for the opposite-colour test while the pawns
// differ by at most two, either way.
TEST(Material, BishopEndingMarkUpToTwoPawnsApart) {
    const struct {
        const char* fen;
        bool marked;
    } cases[] = {
        {"4k3/5b2/8/8/8/8/PP6/2B1K3 w - - 0 1", true},
        {"4k3/5b2/8/8/8/8/PPP5/2B1K3 w - - 0 1", false},
        {"4k3/pp3b2/8/8/8/8/8/2B1K3 w - - 0 1", true},
        {"4k3/ppp2b2/8/8/8/8/8/2B1K3 w - - 0 1", false},
    };
    TestBoard b;
    for (const auto& c : cases) {
        load_board(b.get(), c.fen);
        MaterialInfo mi;
        material_comp_info(&mi, b.get());
        EXPECT_EQ((mi.flags & MAT_FLAG_OPP_BISHOPS) != 0, c.marked) << c.fen;
    }
}

// The options are read again after each change, as setoption does.
class MaterialOptions : public testing::Test {
protected:
    void TearDown() override {
        option_init();
        material_read_options();
    }
};

TEST_F(MaterialOptions, WeightsFollowTheOptions) {
    TestBoard b;
    MaterialInfo mi;
    load_board(b.get(), "2b1kn2/8/8/8/8/8/8/2B1KB2 w - - 0 1");
    option_set("Bishop Pair Opening", "10");
    option_set("Bishop Pair Endgame", "30");
    material_read_options();
    material_comp_info(&mi, b.get());
    EXPECT_EQ(mi.opening, 10);
    EXPECT_EQ(mi.endgame, 30);

    load_board(b.get(), "4k3/8/8/8/8/8/P7/R3K3 w - - 0 1");
    option_set("Material", "0");
    material_read_options();
    material_comp_info(&mi, b.get());
    EXPECT_EQ(mi.opening, 0);
    EXPECT_EQ(mi.endgame, 0);
    option_set("Material", "200");
    material_read_options();
    material_comp_info(&mi, b.get());
    // 500 + 70 + 20 + 200, times 512/256.
    EXPECT_EQ(mi.opening, 790 * 512 / 256);
}

TEST_F(MaterialOptions, RookPairAndQueenTerm) {
    TestBoard b;
    MaterialInfo mi;
    load_board(b.get(), "3qk3/8/8/8/8/8/8/R2QK2R w - - 0 1");
    material_comp_info(&mi, b.get());
    const int opening = mi.opening, endgame = mi.endgame;
    option_set("Rook Pair Endgame", "30");
    material_read_options();
    material_comp_info(&mi, b.get());
    EXPECT_EQ(mi.opening, opening);
    EXPECT_EQ(mi.endgame, endgame + 30);
    load_board(b.get(), "4k3/8/8/8/8/8/8/Q3K2r w - - 0 1");
    material_comp_info(&mi, b.get());
    MaterialInfo plain;
    option_set("Rook Pair Endgame", "0");
    material_read_options();
    material_comp_info(&plain, b.get());
    EXPECT_EQ(mi.opening - plain.opening, 15);
    EXPECT_EQ(mi.endgame - plain.endgame, 15);
}

TEST(Material, CachedEqualsFresh) {
    TestBoard b;
    clear_eval_caches();
    for (const std::string& fen : random_game_fens(3000 / EVAL_TEST_SCALE, 11)) {
        load_board(b.get(), fen);
        MaterialInfo cached, fresh;
        material_get(&cached, b.get(), 1);
        material_comp_info(&fresh, b.get());
        fresh.lock = cached.lock;
        ASSERT_EQ(memcmp(&cached, &fresh, sizeof cached), 0) << fen;
    }
    EXPECT_GT(material_tables[1].hits, 0u);
    EXPECT_GT(material_tables[1].computations, 0u);
}
