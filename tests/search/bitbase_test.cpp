// The bitbase shortcut of the full-width search, over the real library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "eval/egbb.h"
#include "search/trans.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "tests/search/search_test_util.h"

namespace fs = std::filesystem;

namespace {

class BitbaseSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        search_test_setup();
        std::string pattern = (fs::temp_directory_path() / "orv_search_egbb_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::create_symlink(EGBB_LIBRARY, fs::path(folder) / "egbbdll.dll");
        for (const auto& file : fs::directory_iterator(GAVIOTA_TABLES)) {
            fs::create_symlink(file.path(), fs::path(folder) / file.path().filename());
        }
        loaded = egbb_load_library((folder + "/").c_str(), 1u << 20, 1) == 1;
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }
    void SetUp() override {
        ASSERT_TRUE(loaded);
        egbb_loaded = true;
        option_set("Use Bitbases", "true");
    }
    void TearDown() override {
        egbb_loaded = false;
        option_set("Use Bitbases", "false");
    }
    static std::string folder;
    static bool loaded;
};
std::string BitbaseSearchTest::folder;
bool BitbaseSearchTest::loaded = false;

TEST_F(BitbaseSearchTest, WinsBecomeMateScoresAndQueenAgainstRookIsSearched) {
    // A rook ending that takes many moves to mate: only the bitbases see the mate at depth 2.
    Board* krk = load_board("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
    int with = search_clean(krk, 2).value;
    EXPECT_GT(with, VALUE_MATE_BOUND);
    EXPECT_LT(with, VALUE_MATE - 20);
    // A bitbase draw: king and pawn that cannot win, with white free to move (the
    // defending king holds the opposition; the referee agrees). Without the
    // bitbases the same search sees only the extra pawn.
    Board* kpk = load_board("8/3k4/8/3K4/3P4/8/8/8 w - - 0 1");
    EXPECT_EQ(search_clean(kpk, 3).value, 0);
    // Queen against rook is won, but the bitbase value is ignored and the position searched.
    Board* kqkr = load_board("8/8/3k4/8/8/2r5/8/4K2Q w - - 0 1");
    int searched = search_clean(kqkr, 2).value;
    EXPECT_LT(searched, VALUE_MATE_BOUND);
    EXPECT_GT(searched, 200);

    egbb_loaded = false;
    EXPECT_LT(search_clean(krk, 2).value, VALUE_MATE_BOUND);
    EXPECT_GT(search_clean(kpk, 3).value, 50);
}

}  // namespace
