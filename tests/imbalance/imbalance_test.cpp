// Orvane's material-imbalance table: the index and the fixed entries, the
// table's antisymmetry, the scaling of the correction, the fallback to the
// classic bonuses, and the colour-flip symmetry of Orvane's evaluation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "imbalance/lookup.h"
#include "shell/option.h"
#include "tests/eval/eval_test_util.h"

namespace {

// Men per side, pawns first as in a FEN count: P N B R Q.
struct Men {
    int p, n, b, r, q;
};

void kinds(const Men& w, const Men& b, int kc[12]) {
    for (int i = 0; i < 12; i++) kc[i] = 0;
    kc[KIND_WP] = w.p, kc[KIND_WN] = w.n, kc[KIND_WB] = w.b, kc[KIND_WR] = w.r, kc[KIND_WQ] = w.q;
    kc[KIND_BP] = b.p, kc[KIND_BN] = b.n, kc[KIND_BB] = b.b, kc[KIND_BR] = b.r, kc[KIND_BQ] = b.q;
    kc[KIND_WK] = kc[KIND_BK] = 1;
}

ImbalanceLookup lookup(const Men& w, const Men& b, int percent) {
    int kc[12];
    kinds(w, b, kc);
    ImbalanceLookup r;
    imbalance_lookup(&r, kc, option_weight(percent));
    return r;
}

void set_imbalance(int percent) {
    option_set("Material Imbalance", std::to_string(percent).c_str());
    material_read_options();
    clear_eval_caches();
}

MaterialInfo material_of(const std::string& fen) {
    TestBoard b;
    load_board(b.get(), fen);
    MaterialInfo info;
    material_comp_info(&info, b.get());
    return info;
}

constexpr Men FULL = {8, 2, 2, 2, 1};

class Imbalance : public testing::Test {
protected:
    void TearDown() override { set_imbalance(0); }
};

}  // namespace

TEST(ImbalanceTable, FixedEntriesAndTheirMirrors) {
    const struct {
        Men white, black;
        int entry;
    } cases[] = {
        {FULL, FULL, 0},
        {FULL, {8, 2, 1, 2, 1}, 71},
        {{7, 2, 2, 2, 1}, FULL, 25},
        {{8, 2, 2, 2, 0}, FULL, 165},
        {{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 62},
        {{5, 1, 2, 1, 0}, {5, 1, 0, 1, 0}, 49},
    };
    for (const auto& c : cases) {
        const ImbalanceLookup r = lookup(c.white, c.black, 100);
        const ImbalanceLookup m = lookup(c.black, c.white, 100);
        EXPECT_EQ(r.entry, c.entry) << "index " << r.index;
        EXPECT_EQ(m.entry, -c.entry) << "index " << m.index;
        EXPECT_FALSE(r.fallback);
        EXPECT_FALSE(m.fallback);
    }
}

TEST(ImbalanceTable, IndexIsTheMixedRadixOfTheCounts) {
    const struct {
        Men white, black;
        uint32_t index;
    } cases[] = {
        {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0},
        {{0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, 1},
        {{0, 0, 0, 0, 3}, {0, 0, 0, 0, 2}, 3},  // queens clamped to one
        {{0, 0, 0, 2, 0}, {0, 0, 0, 1, 0}, 8 + 12},
        {{0, 0, 2, 0, 0}, {0, 0, 1, 0, 0}, 72 + 108},
        {{0, 2, 0, 0, 0}, {0, 1, 0, 0, 0}, 648 + 972},
        {{8, 0, 0, 0, 0}, {8, 0, 0, 0, 0}, 8 * 2916 + 8 * 26244},
        {FULL, FULL, 236195},
        {{0, 3, 0, 0, 0}, {0, 0, 0, 0, 0}, 972},  // the third knight runs into black's knight digit
    };
    for (const auto& c : cases) EXPECT_EQ(lookup(c.white, c.black, 100).index, c.index);
}

// Every valid index against the index of its colour mirror, digits swapped here
// by hand: entries are opposite, equal material is 0.
TEST(ImbalanceTable, AntisymmetricOverEveryValidIndex) {
    const int radix[10] = {2, 2, 3, 3, 3, 3, 3, 3, 9, 9};
    int checked = 0;
    for (int index = 0; index < 236196; index++) {
        int digit[10];
        int rest = index;
        for (int d = 0; d < 10; d++) digit[d] = rest % radix[d], rest /= radix[d];
        int mirror = 0, place = 1;
        for (int d = 0; d < 10; d++) {
            mirror += digit[d ^ 1] * place;
            place *= radix[d];
        }
        ASSERT_EQ(imbalance_table[index], -imbalance_table[mirror]) << index << " mirror " << mirror;
        if (mirror == index) {
            ASSERT_EQ(imbalance_table[index], 0) << index;
            checked++;
        }
    }
    EXPECT_EQ(checked, 2 * 2 * 3 * 3 * 3 * 3 * 3 * 3 * 9 * 9 / (2 * 3 * 3 * 3 * 9));  // equal-material configurations
}

// Corrections worked out by hand from the scaling rule: x = weight * entry / 256,
// then x * numerator / denominator and halved, each truncating toward zero.
TEST(ImbalanceTable, CorrectionScalesEntriesOfBothSigns) {
    const Men short_bishop = {8, 2, 1, 2, 1};
    const struct {
        Men white, black;
        int percent;
        int numerator, denominator, correction;
    } cases[] = {
        // 71 * 14940 / 16340 = 64, halved to 32; the mirror exactly the negation.
        {FULL, short_bishop, 100, 14940, 16340, 32},
        {short_bishop, FULL, 100, 14940, 16340, -32},
        // Weight 512: 142 * 14940 / 16340 = 129, halved to 64.
        {FULL, short_bishop, 200, 14940, 16340, 64},
        {short_bishop, FULL, 200, 14940, 16340, -64},
        // Weight 128: 35 * 14940 / 16340 = 32, halved to 16, both signs alike.
        {FULL, short_bishop, 50, 14940, 16340, 16},
        {short_bishop, FULL, 50, 14940, 16340, -16},
        // King and pawn: 62 * 160 / 212 = 46, halved to 23.
        {{1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 100, 160, 212, 23},
        {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 100, 160, 212, -23},
        // Weight 3 (1%): 3 * 71 / 256 = 0, nothing added.
        {FULL, short_bishop, 1, 14940, 16340, 0},
    };
    for (const auto& c : cases) {
        const ImbalanceLookup r = lookup(c.white, c.black, c.percent);
        EXPECT_FALSE(r.fallback);
        EXPECT_EQ(r.numerator, c.numerator);
        EXPECT_EQ(r.denominator, c.denominator);
        EXPECT_EQ(r.correction, c.correction) << c.percent;
    }
}

TEST(ImbalanceTable, FallsBackAboveTheTableAndAtWeightZero) {
    // Black's third knight pushes the index past the last entry.
    const ImbalanceLookup above = lookup(FULL, {8, 3, 2, 2, 1}, 100);
    EXPECT_EQ(above.index, 236195u + 972u);
    EXPECT_TRUE(above.fallback);
    EXPECT_EQ(above.correction, 0);
    const ImbalanceLookup off = lookup(FULL, {8, 2, 1, 2, 1}, 0);
    EXPECT_TRUE(off.fallback);
    EXPECT_EQ(off.correction, 0);
    // A third piece of a kind overflows into the next digit, whose entry belongs
    // to other material (three white knights read as one black knight): the
    // classic bonuses apply, for each such kind and either colour.
    const Men none = {0, 0, 0, 0, 0};
    const struct {
        Men white, black;
        uint32_t index;
    } overflowing[] = {
        {{0, 3, 0, 0, 0}, none, 972},
        {none, {0, 3, 0, 0, 0}, 2916},
        {{0, 0, 3, 0, 0}, none, 108},
        {none, {0, 0, 3, 0, 0}, 324},
        {{0, 0, 0, 3, 0}, none, 12},
        {none, {0, 0, 0, 3, 0}, 36},
        {{5, 3, 2, 2, 1}, {7, 2, 2, 2, 1}, 5 * 2916 + 7 * 26244 + 3 * 324 + 2 * 972 + 2 * 36 + 2 * 108 + 8 + 24 + 3},
    };
    for (const auto& c : overflowing) {
        const ImbalanceLookup r = lookup(c.white, c.black, 100);
        EXPECT_EQ(r.index, c.index);
        EXPECT_TRUE(r.overflow) << c.index;
        EXPECT_TRUE(r.fallback) << c.index;
        EXPECT_EQ(r.correction, 0) << c.index;
    }
    // Two of each piece kind and eight pawns fit their digits.
    EXPECT_FALSE(lookup(FULL, {8, 2, 2, 2, 2}, 100).overflow);
}

// The material balance Orvane computes: linear values plus the correction
// when the table applies, the classic bonuses (default options) otherwise.
TEST_F(Imbalance, MaterialBalanceWithAndWithoutTheTable) {
    const char* const white_bishop_up = "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* const black_bishop_up = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RN1QKBNR w KQkq - 0 1";
    const char* const pawn_up = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    const char* const pair_for_knights = "1n2k1n1/pppppppp/8/8/8/8/PPPPPPPP/2B1KB2 w - - 0 1";
    const char* const three_black_knights = "rnbqkbnr/ppppppp1/8/8/8/2n5/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const struct {
        const char* fen;
        int percent;
        int opening, endgame;
    } cases[] = {
        // Weight 0: a bishop up is 325/315, the pair +50/+70 and the exchange bonus +20.
        {white_bishop_up, 0, 395, 405},
        {black_bishop_up, 0, -395, -405},
        // Bishop pair against two knights, nothing else unequal: +50/+70 only.
        {pair_for_knights, 0, 50, 70},
        // A lone pawn: 70/90, no other bonus.
        {pawn_up, 0, 70, 90},
        // The table: the linear values plus the corrections worked out above.
        {white_bishop_up, 100, 325 + 32, 315 + 32},
        {black_bishop_up, 100, -325 - 32, -315 - 32},
        {white_bishop_up, 200, 325 + 64, 315 + 64},
        {pawn_up, 100, 70 + 23, 90 + 23},
        // A third knight overflows its digit: the classic bonuses even with the
        // table on (a knight for a pawn: -325+70/-315+90, black's exchange bonus -20).
        {three_black_knights, 100, -275, -245},
        {three_black_knights, 0, -275, -245},
    };
    for (const auto& c : cases) {
        set_imbalance(c.percent);
        const MaterialInfo info = material_of(c.fen);
        EXPECT_EQ(info.opening, c.opening) << c.fen << " at " << c.percent;
        EXPECT_EQ(info.endgame, c.endgame) << c.fen << " at " << c.percent;
    }
}

// Weight 0 is the classic material evaluation in every configuration: the
// correction never reaches the balance, whatever the table holds.
TEST_F(Imbalance, WeightZeroNeverConsultsTheTable) {
    set_imbalance(0);
    for (const std::string& fen : random_game_fens(2000 / EVAL_TEST_SCALE, 5)) {
        TestBoard b;
        load_board(b.get(), fen);
        ImbalanceLookup r;
        imbalance_lookup(&r, b->kind_count, imbalance_weight);
        ASSERT_TRUE(r.fallback) << fen;
    }
}

TEST_F(Imbalance, FlippedPositionEvaluatesTheSameWithTheTable) {
    std::vector<std::string> fens = random_game_fens(2000 / EVAL_TEST_SCALE, 77);
    fens.push_back("rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    fens.push_back("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    TestBoard b, f;
    for (int percent : {100, 200, 37}) {
        set_imbalance(percent);
        int corrected = 0;
        for (const std::string& fen : fens) {
            load_board(b.get(), fen);
            load_board(f.get(), flip_fen(fen));
            ImbalanceLookup r;
            imbalance_lookup(&r, b->kind_count, imbalance_weight);
            corrected += r.correction != 0;
            const int v = evaluate(b.get(), -32767, 32767, 0, 0);
            const int vf = evaluate(f.get(), -32767, 32767, 0, 1);
            ASSERT_EQ(v, vf) << fen << " at " << percent;
            MaterialInfo mb, mf;
            material_comp_info(&mb, b.get());
            material_comp_info(&mf, f.get());
            ASSERT_EQ(mb.opening, -mf.opening) << fen;
            ASSERT_EQ(mb.endgame, -mf.endgame) << fen;
        }
        // The sample must exercise the table, not only equal material.
        EXPECT_GT(corrected, (int)fens.size() / 4) << percent;
    }
}

namespace {
class ImbalanceEnvironment : public testing::Environment {
public:
    void SetUp() override {
        board_tables_init();
        option_init();
        pst_init();
        pawn_init();
        pawn_alloc(2);
        material_init();
        material_alloc(2);
        eval_init_parameters();
    }
};
}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new ImbalanceEnvironment);
    return RUN_ALL_TESTS();
}
