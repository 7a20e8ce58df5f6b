// The tuning build's "Tune ..." options: with the defaults the rebuilt table is
// the compiled one, entry for entry; any setting rebuilds it exactly as the
// build's generator would build that model (so the sweep's properties carry
// over), the options clamp to their ranges, and a change reaches the material
// caches. Built only with ORV_TUNE.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/material.h"
#include "imbalance/check.h"
#include "imbalance/lookup.h"
#include "imbalance/tune.h"
#include "shell/option.h"
#include "tests/eval/eval_test_util.h"

namespace {

void set_model(const ImbalanceModel& m) {
    for (int i = 0; i < IMBALANCE_PARAM_COUNT; i++) {
        const std::string line = std::string("setoption name ") + TUNE_OPTION_NAMES[i] + " value " +
                                 std::to_string(m.*IMBALANCE_PARAMS[i]);
        parse_setoption(line.c_str());
    }
}

std::vector<int32_t> generated(const ImbalanceModel& m) {
    std::vector<int32_t> t(IMBALANCE_SIZE);
    EXPECT_TRUE(imbalance_build_table(m, t.data()));
    return t;
}

bool same_table(const int32_t* a, const int32_t* b) {
    return memcmp(a, b, sizeof(int32_t) * IMBALANCE_SIZE) == 0;
}

class TuneOptions : public testing::Test {
protected:
    void TearDown() override {
        set_model(IMBALANCE_MODEL);
        parse_setoption("setoption name Material Imbalance value 0");
    }
};

// Models within the ranges: the built one moved a little, as a tuning step
// moves it, and ones far from it.
const ImbalanceModel MODELS[] = {
    {107, 3, 12, 11, 45, 20, 40, 80, 38, 20, 440, 0, 0, 0, 0, 0},
    {100, 4, 10, 13, 50, 15, 45, 70, 40, 22, 430, 5, -5, 2, -2, 6},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {300, -20, 50, -40, 100, 80, 150, 200, -60, -50, 900, 40, -30, 12, -15, 80},
};

}  // namespace

TEST_F(TuneOptions, DefaultsGiveTheCompiledTable) {
    for (int i = 0; i < IMBALANCE_PARAM_COUNT; i++) {
        EXPECT_EQ(option_get_int(TUNE_OPTION_NAMES[i]), IMBALANCE_MODEL.*IMBALANCE_PARAMS[i]) << TUNE_OPTION_NAMES[i];
    }
    ASSERT_NE(imbalance_tune_entries(), nullptr);  // rebuilt at start-up, not the compiled one standing in
    EXPECT_EQ(imbalance_active_table(), imbalance_tune_entries());
    EXPECT_TRUE(same_table(imbalance_tune_entries(), imbalance_table));
    // Away and back again.
    set_model(MODELS[3]);
    EXPECT_FALSE(same_table(imbalance_active_table(), imbalance_table));
    set_model(IMBALANCE_MODEL);
    EXPECT_TRUE(same_table(imbalance_active_table(), imbalance_table));
}

// Each model through the options is the generator's table of that model: the
// fixed rows exact and the entries antisymmetric whatever the model, and the
// sweep's verdict the same as on the generator's table.
TEST_F(TuneOptions, EveryModelRebuildsAsTheGeneratorBuildsIt) {
    const int weight = option_weight(100);
    for (const ImbalanceModel& m : MODELS) {
        set_model(m);
        SCOPED_TRACE(std::to_string(m.pair_base) + " " + std::to_string(m.bare_king));
        const ImbalanceModel now = imbalance_tune_model();
        for (const auto param : IMBALANCE_PARAMS) EXPECT_EQ(now.*param, m.*param);
        const std::vector<int32_t> want = generated(m);
        ASSERT_TRUE(same_table(imbalance_active_table(), want.data()));
        ImbalanceCheck rebuilt, reference;
        imbalance_check(imbalance_active_table(), weight, imbalance_limits_of(weight), &rebuilt);
        imbalance_check(want.data(), weight, imbalance_limits_of(weight), &reference);
        EXPECT_EQ(rebuilt.fixed_faults, 0);
        EXPECT_EQ(rebuilt.antisymmetry_faults, 0);
        EXPECT_EQ(rebuilt.passed, reference.passed);
    }
    // The two near the built values keep to the limits at both weights.
    for (int k = 0; k < 2; k++) {
        set_model(MODELS[k]);
        for (int percent : {100, 200}) {
            ImbalanceCheck c;
            imbalance_check(imbalance_active_table(), option_weight(percent), imbalance_limits_of(option_weight(percent)), &c);
            EXPECT_TRUE(c.passed) << "model " << k << " at " << percent << "%";
        }
    }
}

// One option alone changes the entries it reaches, and the lookup reads them.
TEST_F(TuneOptions, OneOptionReachesTheLookup) {
    // Full material, white with the bishop pair against bishop and knight: the
    // pair's term, far from every fixed row but one bishop.
    ImbalanceSide w = {6, 1, 2, 2, 1}, b = {6, 2, 1, 2, 1};
    const uint32_t index = imbalance_index_of(w, b);
    const int before = imbalance_active_table()[index];
    parse_setoption("setoption name Tune pair_base value 206");
    ImbalanceModel m = IMBALANCE_MODEL;
    m.pair_base = 206;
    EXPECT_EQ(imbalance_active_table()[index], generated(m)[index]);
    EXPECT_GT(imbalance_active_table()[index], before);
    int kc[12] = {};
    kc[KIND_WP] = w.p, kc[KIND_WN] = w.n, kc[KIND_WB] = w.b, kc[KIND_WR] = w.r, kc[KIND_WQ] = w.q;
    kc[KIND_BP] = b.p, kc[KIND_BN] = b.n, kc[KIND_BB] = b.b, kc[KIND_BR] = b.r, kc[KIND_BQ] = b.q;
    kc[KIND_WK] = kc[KIND_BK] = 1;
    ImbalanceLookup r;
    imbalance_lookup(&r, kc, option_weight(100));
    EXPECT_EQ(r.entry, imbalance_active_table()[index]);
}

// Values beyond a range are held to it, as the option announces.
TEST_F(TuneOptions, ValuesAreHeldToTheRanges) {
    const struct {
        int param;
        const char* value;
        int expected;
    } cases[] = {
        {0, "-5", IMBALANCE_PARAM_RANGES[0].lo},
        {0, "100000", IMBALANCE_PARAM_RANGES[0].hi},
        {1, "-21", IMBALANCE_PARAM_RANGES[1].lo},
        {10, "1001", IMBALANCE_PARAM_RANGES[10].hi},
        {15, "-7", -7},
    };
    for (const auto& c : cases) {
        const std::string line = std::string("setoption name ") + TUNE_OPTION_NAMES[c.param] + " value " + c.value;
        parse_setoption(line.c_str());
        EXPECT_EQ(imbalance_tune_model().*IMBALANCE_PARAMS[c.param], c.expected) << line;
        parse_setoption((std::string("setoption name ") + TUNE_OPTION_NAMES[c.param] + " value " +
                         TUNE_DEFAULT_TEXTS[c.param].data()).c_str());
    }
    EXPECT_TRUE(same_table(imbalance_active_table(), imbalance_table));
}

// The threads' material tables forget what the old table gave.
TEST_F(TuneOptions, ChangeEmptiesTheMaterialCaches) {
    parse_setoption("setoption name Material Imbalance value 100");
    std::vector<std::string> fens = random_game_fens(200 / EVAL_TEST_SCALE, 5);
    const char* const pair_up = "rn1qk1nr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    fens.push_back(pair_up);
    TestBoard board;
    for (const std::string& fen : fens) {
        load_board(board.get(), fen);
        MaterialInfo info;
        for (int thread = 0; thread < 2; thread++) material_get(&info, board.get(), thread);
    }
    load_board(board.get(), pair_up);
    MaterialInfo before;
    material_get(&before, board.get(), 0);
    parse_setoption("setoption name Tune bare_king value 0");
    parse_setoption("setoption name Tune pair_base value 250");
    for (const std::string& fen : fens) {
        load_board(board.get(), fen);
        MaterialInfo fresh;
        material_comp_info(&fresh, board.get());
        for (int thread = 0; thread < 2; thread++) {
            MaterialInfo cached;
            material_get(&cached, board.get(), thread);
            ASSERT_EQ(cached.opening, fresh.opening) << fen << " thread " << thread;
            ASSERT_EQ(cached.endgame, fresh.endgame) << fen << " thread " << thread;
        }
    }
    load_board(board.get(), pair_up);
    MaterialInfo after;
    material_get(&after, board.get(), 0);
    EXPECT_NE(after.opening, before.opening);  // the change matters here
}
