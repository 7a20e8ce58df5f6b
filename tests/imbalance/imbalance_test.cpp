// Orvane's material-imbalance table: the index and the fixed entries, the
// table's antisymmetry, the scaling of the correction, the fallback to the
// classic bonuses, the blend toward the fixed rows and the sweeps over every
// configuration, the material caches after a change of weight, and the
// colour-flip symmetry of Orvane's evaluation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "imbalance/check.h"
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
        // A second queen is clamped away: 2Q against Q would read Q against Q.
        {{0, 0, 0, 0, 2}, none, 1},
        {none, {0, 0, 0, 0, 2}, 2},
        {FULL, {8, 2, 2, 2, 2}, 236195},
        {{8, 2, 2, 2, 3}, FULL, 236195},
    };
    for (const auto& c : overflowing) {
        const ImbalanceLookup r = lookup(c.white, c.black, 100);
        EXPECT_EQ(r.index, c.index);
        EXPECT_TRUE(r.overflow) << c.index;
        EXPECT_TRUE(r.fallback) << c.index;
        EXPECT_EQ(r.correction, 0) << c.index;
    }
    // Two knights, bishops and rooks, eight pawns and a queen fit their digits.
    EXPECT_FALSE(lookup(FULL, FULL, 100).overflow);
    EXPECT_FALSE(lookup({0, 0, 0, 0, 1}, none, 100).overflow);
}

// The material balance Orvane computes: linear values plus the correction
// when the table applies, the classic bonuses (default options) otherwise.
TEST_F(Imbalance, MaterialBalanceWithAndWithoutTheTable) {
    const char* const white_bishop_up = "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* const black_bishop_up = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RN1QKBNR w KQkq - 0 1";
    const char* const pawn_up = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
    const char* const pair_for_knights = "1n2k1n1/pppppppp/8/8/8/8/PPPPPPPP/2B1KB2 w - - 0 1";
    const char* const three_black_knights = "rnbqkbnr/ppppppp1/8/8/8/2n5/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const char* const two_queens_for_one = "q3k3/8/8/8/8/8/8/QQ2K3 w - - 0 1";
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
        // So does a second queen (a queen up: 975 and white's exchange bonus 20).
        {two_queens_for_one, 100, 995, 995},
        {two_queens_for_one, 0, 995, 995},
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

// The build writes what imbalance_build_entry gives, so the fit and the
// engine agree on every entry; imbalance_build_table, which the tuning build
// rebuilds its table with, gives the same.
TEST(ImbalanceTable, GeneratedTableIsTheBlendedModel) {
    const ImbalanceBlend blend = imbalance_blend_of(IMBALANCE_MODEL);
    ASSERT_TRUE(blend.ok);
    for (uint32_t i = 0; i < (uint32_t)IMBALANCE_SIZE; i++)
        ASSERT_EQ(imbalance_table[i], imbalance_build_entry(IMBALANCE_MODEL, blend, i)) << i;
    std::vector<int32_t> rebuilt(IMBALANCE_SIZE);
    ASSERT_TRUE(imbalance_build_table(IMBALANCE_MODEL, rebuilt.data()));
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), imbalance_table));
    // What the lookup reads: the compiled table (in the tuning build, the one
    // its options rebuilt, at their defaults here).
    EXPECT_TRUE(std::equal(rebuilt.begin(), rebuilt.end(), imbalance_active_table()));
}

namespace {

std::string case_text(const ImbalanceCase& c) {
    char text[64];
    imbalance_config_text(c.index, text, sizeof text);
    return std::string(text) + (c.side == WHITE ? " white" : " black") + (c.half == 0 ? " opening " : " endgame ") +
           std::to_string(c.before) + " -> " + std::to_string(c.after);
}

std::string worst_cases(const ImbalanceCheck& c) {
    std::string text;
    for (int k = 0; k < IMB_KINDS; k++) {
        text += std::string("add ") + "PNBRQ"[k] + " " + std::to_string(c.add_worst[k].permille) + "/1000 " +
                case_text(c.add_worst[k]) + "\n";
        text += std::string("trade ") + "PNBRQ"[k] + " " + case_text(c.trade_worst[k]) + "\n";
    }
    return text + "trade to a bare king " + case_text(c.bare_trade_worst) + "\n";
}

// Models far from the current one, for what the blend must do whatever the fit brings.
const ImbalanceModel OTHER_MODELS[] = {
    {110, 3, 14, 27, 35, 18, 44, 60, 44, 20, 440, 0, 0, 0, 0, 0},  // the knowledge-based start
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {300, -20, 50, -40, 100, 80, 150, 200, -60, -50, 900, 40, -30, 12, -15, 80},
};

}  // namespace

// Every representable configuration, every man that can be added to either
// side and every trade of one man each, at both weights the option reaches
// (100 and its top, 200).
TEST(ImbalanceSweep, BuiltTableMeetsTheLimits) {
    for (int percent : {100, 200}) {
        const int weight = option_weight(percent);
        ImbalanceCheck c;
        imbalance_check(imbalance_table, weight, imbalance_limits_of(weight), &c);
        SCOPED_TRACE(std::to_string(percent) + "%\n" + worst_cases(c));
        // A sweep, not a sample: per side, a pawn below eight, a minor or rook
        // below two and no queen; per trade, both sides with one.
        EXPECT_EQ(c.additions, 2 * (IMBALANCE_SIZE / 9 * 8 + 3 * (IMBALANCE_SIZE / 3 * 2) + IMBALANCE_SIZE / 2));
        EXPECT_EQ(c.trades, IMBALANCE_SIZE / 81 * 64 + 3 * (IMBALANCE_SIZE / 9 * 4) + IMBALANCE_SIZE / 4);
        EXPECT_GT(c.limits.add_permille, 0);  // so that a man never lowers its side's balance
        EXPECT_EQ(c.fixed_faults, 0);
        EXPECT_EQ(c.antisymmetry_faults, 0);
        EXPECT_EQ(c.add_drops, 0);
        EXPECT_EQ(c.add_short, 0);
        EXPECT_EQ(c.trade_over, 0);
        EXPECT_TRUE(c.passed);
    }
}

// The sweep finds each kind of fault planted in a copy of the table, where it was planted.
TEST(ImbalanceSweep, FindsPlantedFaults) {
    const std::vector<int32_t> built(imbalance_table, imbalance_table + IMBALANCE_SIZE);
    const int weight = option_weight(100);
    const ImbalanceLimits limits = imbalance_limits_of(weight);
    auto index = [](const Men& w, const Men& b) {
        return imbalance_index_of({w.p, w.n, w.b, w.r, w.q}, {b.p, b.n, b.b, b.r, b.q});
    };
    auto plant = [&](std::vector<int32_t>* t, uint32_t i, int entry) {
        (*t)[i] = entry;
        (*t)[imbalance_mirror_index(i)] = -entry;
    };
    ImbalanceCheck c;
    imbalance_check(built.data(), weight, limits, &c);
    ASSERT_TRUE(c.passed);

    // White a queen up with full material but a pawn: more than with the pawn,
    // so adding the pawn loses.
    const uint32_t pawn_short = index({7, 2, 2, 2, 1}, {8, 2, 2, 2, 0});
    std::vector<int32_t> t = built;
    plant(&t, pawn_short, built[index(FULL, {8, 2, 2, 2, 0})] + 300);
    imbalance_check(t.data(), weight, limits, &c);
    EXPECT_FALSE(c.passed);
    EXPECT_GT(c.add_drops, 0);
    EXPECT_LT(c.add_worst[IMB_PAWN].permille, 0);
    EXPECT_TRUE(c.add_worst[IMB_PAWN].index == pawn_short ||
                c.add_worst[IMB_PAWN].index == imbalance_mirror_index(pawn_short))
        << case_text(c.add_worst[IMB_PAWN]);
    EXPECT_EQ(c.antisymmetry_faults, 0);

    // Two bishops against none: far more with four pawns each than with five.
    const uint32_t five = index({5, 1, 2, 1, 0}, {5, 1, 0, 1, 0}), four = index({4, 1, 2, 1, 0}, {4, 1, 0, 1, 0});
    t = built;
    plant(&t, four, built[five] + 400);
    imbalance_check(t.data(), weight, limits, &c);
    EXPECT_FALSE(c.passed);
    EXPECT_GT(c.trade_over, 0);
    const uint32_t at = c.trade_worst[IMB_PAWN].index;
    EXPECT_TRUE(at == five || at == imbalance_mirror_index(five) || at == four || at == imbalance_mirror_index(four))
        << case_text(c.trade_worst[IMB_PAWN]);
    EXPECT_GT(std::abs(c.trade_worst[IMB_PAWN].after - c.trade_worst[IMB_PAWN].before), limits.trade_cp[IMB_PAWN]);

    // An entry whose mirror was not negated, and equal material off 0.
    t = built;
    const uint32_t lone = index({3, 1, 0, 1, 0}, {4, 0, 1, 1, 0});
    t[lone] += 1;
    imbalance_check(t.data(), weight, limits, &c);
    EXPECT_EQ(c.antisymmetry_faults, 2);  // the entry and its mirror
    EXPECT_EQ(c.first_antisymmetry_fault, std::min(lone, imbalance_mirror_index(lone)));
    EXPECT_FALSE(c.passed);
    t = built;
    const uint32_t equal = index({3, 1, 0, 1, 0}, {3, 1, 0, 1, 0});
    t[equal] = 2;
    imbalance_check(t.data(), weight, limits, &c);
    EXPECT_EQ(c.antisymmetry_faults, 1);
    EXPECT_EQ(c.first_antisymmetry_fault, equal);

    // A fixed row moved, its mirror with it.
    t = built;
    plant(&t, index(FULL, {8, 2, 1, 2, 1}), 72);
    imbalance_check(t.data(), weight, limits, &c);
    EXPECT_EQ(c.fixed_faults, 2);
    EXPECT_EQ(c.antisymmetry_faults, 0);
    EXPECT_FALSE(c.passed);
}

// Whatever the model's parameters, the blended entries meet the fixed rows,
// stay antisymmetric with equal material at 0, equal the model wherever no
// fixed row reaches, and beside a lone fixed row lie between the model and
// the model moved by the row's whole difference.
TEST(ImbalanceBlend, KeepsTheFixedRowsForAnyModel) {
    std::vector<ImbalanceModel> models = {IMBALANCE_MODEL};
    for (int i = 0; i < (EVAL_TEST_SCALE > 1 ? 1 : 3); i++) models.push_back(OTHER_MODELS[i]);
    for (const ImbalanceModel& m : models) {
        const ImbalanceBlend blend = imbalance_blend_of(m);
        ASSERT_TRUE(blend.ok);
        // The rows no other row's reach overlaps, and what they miss the model by.
        bool lone[IMBALANCE_FIXED_COUNT];
        int miss[IMBALANCE_FIXED_COUNT];
        for (int j = 0; j < IMBALANCE_FIXED_COUNT; j++) {
            const ImbalanceFixed& f = IMBALANCE_FIXED[j];
            miss[j] = f.entry - imbalance_model_entry(m, f.white, f.black);
            lone[j] = true;
            for (const ImbalanceFixed& g : IMBALANCE_FIXED) {
                if (&g == &f) continue;
                const int near = std::min(imbalance_distance(f.white, f.black, g.white, g.black),
                                          imbalance_distance(f.white, f.black, g.black, g.white));
                lone[j] = lone[j] && near >= 2 * IMBALANCE_BLEND_REACH;
            }
        }
        std::vector<int> entry(IMBALANCE_SIZE);
        for (uint32_t i = 0; i < (uint32_t)IMBALANCE_SIZE; i++) entry[i] = imbalance_build_entry(m, blend, i);
        int pulled = 0;
        for (uint32_t i = 0; i < (uint32_t)IMBALANCE_SIZE; i++) {
            const uint32_t mirror = imbalance_mirror_index(i);
            ASSERT_EQ(entry[i], -entry[mirror]) << i;
            ImbalanceSide w, b;
            imbalance_decode(i, &w, &b);
            const int model = imbalance_model_entry(m, w, b);
            int nearest = 1 << 20, row = -1, to_row = 0, to_mirror = 0;
            for (int j = 0; j < IMBALANCE_FIXED_COUNT; j++) {
                const ImbalanceFixed& f = IMBALANCE_FIXED[j];
                const int d1 = imbalance_distance(w, b, f.white, f.black), d2 = imbalance_distance(w, b, f.black, f.white);
                if (std::min(d1, d2) < nearest) nearest = std::min(d1, d2), row = j, to_row = d1, to_mirror = d2;
            }
            if (nearest >= IMBALANCE_BLEND_REACH) {
                ASSERT_EQ(entry[i], model) << i;
                continue;
            }
            pulled += entry[i] != model;
            if (!lone[row] || nearest == 0) continue;
            // Nearer the row: toward its value; nearer the mirror: away; halfway: not at all.
            const int sign = to_row < to_mirror ? 1 : to_row > to_mirror ? -1 : 0;
            const int lo = std::min(model, model + sign * miss[row]), hi = std::max(model, model + sign * miss[row]);
            ASSERT_GE(entry[i], lo) << i << " beside row " << row;
            ASSERT_LE(entry[i], hi) << i << " beside row " << row;
        }
        for (const ImbalanceFixed& f : IMBALANCE_FIXED) {
            EXPECT_EQ(entry[imbalance_index_of(f.white, f.black)], f.entry);
            EXPECT_EQ(entry[imbalance_index_of(f.black, f.white)], -f.entry);
        }
        EXPECT_GT(pulled, 0);
    }
}

// A change of "Material Imbalance" (or of "Material") reaches configurations
// the threads' material tables already hold: what they give afterwards is
// what fresh tables give.
TEST_F(Imbalance, ChangedWeightEmptiesTheMaterialCaches) {
    std::vector<std::string> fens = random_game_fens(300 / EVAL_TEST_SCALE, 11);
    const char* const bishop_up = "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    fens.push_back(bishop_up);
    TestBoard b;
    auto fill = [&]() {
        for (const std::string& fen : fens) {
            load_board(b.get(), fen);
            MaterialInfo info;
            for (int thread = 0; thread < 2; thread++) material_get(&info, b.get(), thread);
        }
    };
    auto expect_fresh = [&](const std::string& setting) {
        SCOPED_TRACE(setting);
        for (const std::string& fen : fens) {
            load_board(b.get(), fen);
            MaterialInfo fresh;
            material_comp_info(&fresh, b.get());
            for (int thread = 0; thread < 2; thread++) {
                MaterialInfo cached;
                material_get(&cached, b.get(), thread);
                ASSERT_EQ(cached.opening, fresh.opening) << fen << " thread " << thread;
                ASSERT_EQ(cached.endgame, fresh.endgame) << fen << " thread " << thread;
            }
        }
    };
    parse_setoption("setoption name Material Imbalance value 100");
    fill();
    load_board(b.get(), bishop_up);
    MaterialInfo before;
    material_get(&before, b.get(), 0);
    parse_setoption("setoption name Material Imbalance value 200");
    expect_fresh("Material Imbalance 200");
    MaterialInfo after;
    material_get(&after, b.get(), 0);
    EXPECT_NE(after.opening, before.opening);  // the change matters here
    fill();
    parse_setoption("setoption name Material value 50");
    expect_fresh("Material 50");
    parse_setoption("setoption name Material value 100");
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
