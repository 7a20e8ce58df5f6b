// What a setoption line changes besides the option row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/report.h"
#include "tests/shell/shell_test_setup.h"

namespace {

class SetoptionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shell_test_setup(); }
    void SetUp() override { option_init(); }
    void TearDown() override { option_init(); }

    // Runs one setoption line and returns what it printed.
    std::string set(const std::string& line) {
        testing::internal::CaptureStdout();
        parse_setoption(line.c_str());
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(SetoptionTest, ThreadCountStaysBetweenOneAndTheProcessors) {
    cpus = 4;
    struct Case {
        const char* value;
        int threads;
    };
    const Case cases[] = {{"1", 1}, {"3", 3}, {"4", 4}, {"16", 4}, {"0", 1}, {"-5", 1}, {"abc", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string printed = set(std::string("setoption name Number of Threads value ") + c.value);
        EXPECT_EQ(thread_count, c.threads);
        EXPECT_EQ(printed, "EgbbProbe NOT Loaded!\n");
        EXPECT_EQ(egbb_cache_bytes, 16u * 1048576u / (unsigned)c.threads);
    }
}

// "Threads" is taken as "Number of Threads", as match runners send it, with
// everything a thread count brings: the count, the bitbase share and reload,
// and a pawn and a material table for each thread. It is never announced.
TEST_F(SetoptionTest, ThreadsIsAnotherNameForTheThreadCount) {
    cpus = 4;
    struct Case {
        const char* name;
        const char* value;
        int threads;
    };
    const Case cases[] = {{"Threads", "3", 3},           {"threads", "1", 1}, {"THREADS", "16", 4},
                          {"Number of Threads", "2", 2}, {"Threads", "0", 1}, {"tHrEaDs", "4", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        set("setoption name Threads value 2");
        std::string printed = set(std::string("setoption name ") + c.name + " value " + c.value);
        EXPECT_EQ(printed, "EgbbProbe NOT Loaded!\n");
        EXPECT_EQ(thread_count, c.threads);
        EXPECT_STREQ(option_get("Number of Threads"), c.value);
        EXPECT_EQ(egbb_cache_bytes, 16u * 1048576u / (unsigned)c.threads);
        for (int t = 0; t < MAX_THREADS; t++) {
            EXPECT_EQ(pawn_tables[t].table != nullptr, t < c.threads) << "pawn table of thread " << t;
            EXPECT_EQ(material_tables[t].table != nullptr, t < c.threads) << "material table of thread " << t;
        }
    }
    EXPECT_FALSE(option_exists("Threads"));
    // Only the whole name is another name.
    set("setoption name Threads value 3");
    EXPECT_EQ(set("setoption name Threads Per Depth value 2"), "");
    EXPECT_EQ(thread_count, 3);
    EXPECT_EQ(option_get_int("Threads Per Depth"), 2);
    EXPECT_EQ(set("setoption name Thread value 1"), "");
    EXPECT_EQ(thread_count, 3);

    // The declarations after uci still have no "Threads", and announce the
    // count it set as the default of "Number of Threads".
    testing::internal::CaptureStdout();
    option_list();
    std::string declared = testing::internal::GetCapturedStdout();
    EXPECT_EQ(declared.find("option name Threads type "), std::string::npos);
    EXPECT_NE(declared.find("option name Number of Threads type spin default 3 min 1 max 16\n"), std::string::npos);
}

TEST_F(SetoptionTest, BitbaseSettingsAreHandedOn) {
    cpus = 2;
    set("setoption name Number of Threads value 2");
    EXPECT_EQ(set("setoption name Bitbases Cache Size value 64"), "EgbbProbe NOT Loaded!\n");
    EXPECT_EQ(egbb_cache_bytes, 32u * 1048576u);
    EXPECT_EQ(set("setoption name bitbases path value /data/egbb/"), "EgbbProbe NOT Loaded!\n");
    EXPECT_STREQ(egbb_path, "/data/egbb/");
    EXPECT_FALSE(egbb_loaded);
    EXPECT_EQ(set("setoption name Use Bitbases value true"), "");
    EXPECT_FALSE(egbb_loaded);
}

TEST_F(SetoptionTest, EverySettingRebuildsThePieceSquareTables) {
    set("setoption name Piece Square Tables value 0");
    // The knight's table is weighted by "Piece Square Tables" alone.
    for (int sq = 0; sq < 64; sq++) ASSERT_EQ(pst[KIND_WN][sq][1], 0) << sq;
    set("setoption name Piece Square Tables value 100");
    EXPECT_NE(pst[KIND_WN][0][1], 0);

    // Even an unknown name rebuilds, and this build starts again from the base table.
    pst[KIND_WP][28][0] = 999;
    set("setoption name Foo value 1");
    EXPECT_EQ(memcmp(pst, pst_base, sizeof pst), 0);
}

TEST_F(SetoptionTest, MateMarkIsClearedEvenWithoutAName) {
    for (const char* line : {"setoption name Hash value 32", "setoption name Foo value 1",
                             "setoption name value 1"}) {
        last_best_was_mate = true;
        set(line);
        EXPECT_FALSE(last_best_was_mate) << line;
    }
    // A line without "value " is not a setting at all.
    last_best_was_mate = true;
    set("setoption name Hash");
    EXPECT_TRUE(last_best_was_mate);
    last_best_was_mate = false;
}

TEST_F(SetoptionTest, NameAndValueAreSplitAtValue) {
    set("setoption name Information File value my info.finf");
    EXPECT_STREQ(option_get("Information File"), "my info.finf");
    // The first "value " ends the name; the rest, blanks and all, is the value.
    set("setoption name BookFile value value 2 ");
    EXPECT_STREQ(option_get("BookFile"), "value 2 ");
    set("setoption name MultiPV value 3");
    EXPECT_EQ(option_get_int("MultiPV"), 3);
}

}  // namespace
