// Start-up work the shell's unit tests need before any Board is used.
#pragma once

#include "board/board.h"
#include "eval/pst.h"
#include "shell/option.h"

inline void shell_test_setup() {
    static bool done = false;
    if (done) return;
    done = true;
    option_init();
    board_tables_init();
    pst_init();
}
