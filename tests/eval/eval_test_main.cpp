// Test entry point: board tables, options at their defaults, the weighted
// tables and two threads' material and pawn caches.
#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "shell/option.h"

namespace {

class EvalEnvironment : public testing::Environment {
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
    testing::AddGlobalTestEnvironment(new EvalEnvironment);
    return RUN_ALL_TESTS();
}
