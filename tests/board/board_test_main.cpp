// Test entry point: the board tables and the piece-square tables (from the
// option defaults, so the incremental sums are not all zero) are built once.
#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/pst.h"
#include "shell/option.h"

namespace {

class BoardEnvironment : public testing::Environment {
public:
    void SetUp() override {
        board_tables_init();
        option_init();
        pst_init();
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new BoardEnvironment);
    return RUN_ALL_TESTS();
}
