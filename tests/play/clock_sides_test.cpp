// The clock limits at the edges the worked examples of the time budget leave
// open: whose increment counts, a movestogo of 0, and the two sides of the
// movestogo from which the third limit is spread over 6.6 moves.
#include <gtest/gtest.h>

#include <string>

#include "search/info.h"
#include "shell/go.h"
#include "shell/option.h"
#include "tests/shell/shell_test_setup.h"

namespace {

struct Limits {
    double t1, t2, t3;
};

Limits clock_limits(const char* line, int side) {
    shell_test_setup();
    option_init();
    settings_changed = false;
    GoArgs args;
    go_read_args(line, &args);
    search_limits_reset();
    go_set_limits(&args, side, &search_limits);
    EXPECT_TRUE(search_limits.time_is_limited) << line;
    return {search_limits.time_limit_1, search_limits.time_limit_2, search_limits.time_limit_3};
}

TEST(ClockSides, IncrementOfTheSideToMoveAndMovesToGoEdges) {
    struct Case {
        const char* line;
        int side;
        double t1, t2, t3;
    };
    // One minute: avail = 0.95 * 60 - 5 = 52 s; "MovesToGo Max" is 32.
    const Case cases[] = {
        // Only the mover's increment counts: total 52 + 31 * 1 = 83, base 83 / 32,
        // capped at avail / 24 and avail / 16; the third limit 83 / 6.6 is capped at 52 / 8.
        {"go wtime 60000 btime 60000 winc 0 binc 1000", BLACK, 52.0 / 24, 3.25, 6.5},
        {"go wtime 60000 btime 60000 winc 1000 binc 0", WHITE, 52.0 / 24, 3.25, 6.5},
        // The other side's increment is none of the mover's: 52 / 32, 1.5 times that, 52 / 8.
        {"go wtime 60000 btime 60000 winc 1000 binc 0", BLACK, 1.625, 2.4375, 6.5},
        // movestogo 0 names no moves: as without movestogo.
        {"go wtime 60000 btime 60000 movestogo 0", WHITE, 1.625, 2.4375, 6.5},
        // movestogo 7: 52 / 7 and 1.5 times that; the third limit is spread: 52 / 6.6.
        {"go wtime 60000 btime 60000 movestogo 7", WHITE, 52.0 / 7, 1.5 * 52 / 7, 52 / 6.6},
        // movestogo 6: not spread, so the third limit is the base 52 / 6.
        {"go wtime 60000 btime 60000 movestogo 6", WHITE, 52.0 / 6, 13.0, 52.0 / 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.side == WHITE ? " (white)" : " (black)"));
        Limits l = clock_limits(c.line, c.side);
        EXPECT_NEAR(l.t1, c.t1, 1e-9);
        EXPECT_NEAR(l.t2, c.t2, 1e-9);
        EXPECT_NEAR(l.t3, c.t3, 1e-9);
    }
}

}  // namespace
