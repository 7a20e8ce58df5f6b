// The go command's arguments and the three time limits it derives from them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "search/info.h"
#include "search/smp.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/position.h"
#include "shell/report.h"
#include "tests/shell/shell_test_setup.h"

namespace {

struct Limits {
    bool time_is_limited;
    double t1, t2, t3;
};

struct OptionValue {
    const char* name;
    const char* value;
};

// Options back to their defaults but for the given ones, the settings mark as
// given, then the limits for the line; the options go back to their defaults after.
Limits limits_of(const char* line, bool settings = false, int side = WHITE,
                 const std::vector<OptionValue>& options = {}) {
    shell_test_setup();
    option_init();
    for (const OptionValue& o : options) option_set(o.name, o.value);
    settings_changed = settings;
    GoArgs args;
    go_read_args(line, &args);
    search_limits_reset();
    go_set_limits(&args, side, &search_limits);
    Limits l = {search_limits.time_is_limited, search_limits.time_limit_1, search_limits.time_limit_2,
                search_limits.time_limit_3};
    if (!options.empty()) option_init();
    return l;
}

TEST(TimeBudget, ClockExamples) {
    struct Case {
        const char* line;
        bool settings_changed;
        int side;
        double t1, t2, t3;
        std::vector<OptionValue> options = {};
    };
    const Case cases[] = {
        // One minute each, no increment: avail 52, base 1.625, then 52 / 6.6 capped at 52 / 8.
        {"go wtime 60000 btime 60000", false, WHITE, 1.625, 2.4375, 6.5},
        // After ucinewgame the normal time grows by a quarter (2.03125, extended 3.046875),
        // still under avail / 24 and avail / 16.
        {"go wtime 60000 btime 60000", true, WHITE, 2.03125, 3.046875, 6.5},
        // Three seconds left: 0.95 * 3 - 5 is negative, so avail = 0.6.
        {"go wtime 3000 btime 3000", false, WHITE, 0.6 / 32, 0.6 / 32 * 1.5, 0.6 * 0.125},
        // The side to move picks the clock.
        {"go wtime 3000 btime 60000", false, BLACK, 1.625, 2.4375, 6.5},
        // movestogo 1: all the time left is the move's, caps avail / 4.5, / 3 and avail.
        {"go wtime 10000 btime 10000 movestogo 1", false, WHITE, 1.0, 1.5, 4.5},
        // An increment adds (mtg - 1) shares: total = 52 + 31, base 83 / 32, now
        // above the caps avail / 24 and avail / 16.
        {"go wtime 60000 btime 60000 winc 1000 binc 1000", false, WHITE, 52.0 / 24, 3.25, 6.5},
        // A small increment stays under them: total = 52 + 31 * 0.1.
        {"go wtime 60000 btime 60000 winc 100 binc 100", false, WHITE, 55.1 / 32, 55.1 / 32 * 1.5, 6.5},
        // movestogo beyond "MovesToGo Max" counts as the maximum.
        {"go wtime 60000 btime 60000 movestogo 40", false, WHITE, 1.625, 2.4375, 6.5},
        // movestogo 10: base = 52 / 10 = 5.2, caps avail / 4.5, / 3, avail; base 52 / 6.6.
        {"go wtime 60000 btime 60000 movestogo 10", false, WHITE, 5.2, 7.8, 52 / 6.6},
        // Pondering, by the go command or by the "Ponder" option, gives the normal
        // time a quarter more, as after ucinewgame: 1.625 * 1.25 and 1.5 times that.
        {"go ponder wtime 60000 btime 60000", false, WHITE, 2.03125, 3.046875, 6.5},
        {"go wtime 60000 btime 60000", false, WHITE, 2.03125, 3.046875, 6.5, {{"Ponder", "true"}}},
        // "Search Time" 5 keeps its fixed-time factors: 5 / 0.75, 2 * 5 and 5 / 0.15,
        // whatever movetime says.
        {"go movetime 1000", false, WHITE, 5 / 0.75, 10, 5 / 0.15, {{"Search Time", "5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Limits l = limits_of(c.line, c.settings_changed, c.side, c.options);
        EXPECT_TRUE(l.time_is_limited);
        EXPECT_NEAR(l.t1, c.t1, 1e-9);
        EXPECT_NEAR(l.t2, c.t2, 1e-9);
        EXPECT_NEAR(l.t3, c.t3, 1e-9);
    }
}

TEST(TimeBudget, LimitsNeverShrinkAsTheClockGrows) {
    // A fine sweep over the range where the two shares of the clock cross
    // (near 6.7 s), then a coarser one up to ten minutes.
    std::vector<int> clocks;
    for (int ms = 0; ms <= 20000; ms += 10) clocks.push_back(ms);
    for (int ms = 21000; ms <= 600000; ms += 1000) clocks.push_back(ms);
    for (const char* extra : {"", " winc 100 binc 100", " winc 2000 binc 2000", " movestogo 1", " movestogo 5",
                              " movestogo 20 winc 500 binc 500", " movestogo 40"}) {
        SCOPED_TRACE(extra);
        Limits last = {false, 0, 0, 0};
        for (int ms : clocks) {
            std::string line = "go wtime " + std::to_string(ms) + " btime " + std::to_string(ms) + extra;
            Limits l = limits_of(line.c_str());
            ASSERT_TRUE(l.time_is_limited) << line;
            ASSERT_GE(l.t1, last.t1) << line;
            ASSERT_GE(l.t2, last.t2) << line;
            ASSERT_GE(l.t3, last.t3) << line;
            last = l;
        }
    }
    // The example of the fault: 5.3 s gave 35 ms where 5.2 s gave 47 ms.
    EXPECT_NEAR(limits_of("go wtime 5300 btime 5300").t3, 5.3 / 5 * 0.125, 1e-9);
}

TEST(TimeBudget, OutOfRangeMovesToGoMaxGivesFiniteLimits) {
    for (const char* mtg_max : {"0", "-3", "29", "61", "99999999999"}) {
        for (const char* line : {"go wtime 0 btime 0", "go wtime 500 btime 500 winc 100 binc 100",
                                 "go wtime 60000 btime 60000 movestogo 40"}) {
            SCOPED_TRACE(std::string(mtg_max) + " / " + line);
            Limits l = limits_of(line, false, WHITE, {{"MovesToGo Max", mtg_max}});
            GoArgs args;
            go_read_args(line, &args);
            double time = args.wtime;
            for (double limit : {l.t1, l.t2, l.t3}) {
                EXPECT_TRUE(std::isfinite(limit)) << limit;
                EXPECT_GE(limit, 0);
                EXPECT_LE(limit, time);
            }
        }
    }
    option_init();
}

TEST(TimeBudget, ClockSearchClearsTheSettingsMark) {
    limits_of("go wtime 60000 btime 60000", true);
    EXPECT_FALSE(settings_changed);
    // A fixed-time search leaves it for the next clock search.
    limits_of("go movetime 1000", true);
    EXPECT_TRUE(settings_changed);
}

TEST(TimeBudget, MovetimeIsACeilingWithRoomForTheAnswer) {
    // Never beyond the movetime less 5 ms for writing the answer, whatever the
    // fixed-time factors give; never below zero. On purpose: the fixed-time
    // factors (4/3, 2 and 1/0.15 of the time) suit "Search Time", but a UCI
    // movetime is a hard limit, and an interface forfeits an engine that answers
    // after it. Do not restore the factors for movetime.
    struct Case {
        const char* line;
        double limit;
    };
    const Case cases[] = {
        {"go movetime 1000", 0.995},
        {"go movetime 100", 0.095},
        {"go movetime 6", 0.001},
        {"go movetime 5", 0},
        {"go movetime 3", 0},
        {"go movetime 0", 0},
        // The clocks do not matter once a movetime is given.
        {"go wtime 60000 btime 60000 movetime 1000", 0.995},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Limits l = limits_of(c.line);
        EXPECT_TRUE(l.time_is_limited);
        EXPECT_NEAR(l.t1, c.limit, 1e-12);
        EXPECT_NEAR(l.t2, c.limit, 1e-12);
        EXPECT_NEAR(l.t3, c.limit, 1e-12);
    }
}

// Between two periodic checks (10 000 nodes and more apart) the search looks at
// the clock every few nodes, so that slow nodes cannot carry it past its hard
// limit; only a timed search that may end by itself is stopped so.
TEST(TimeBudget, HardLimitIsWatchedBetweenPeriodicChecks) {
    struct Case {
        const char* what;
        bool time_is_limited;
        bool infinite;
        double limit_3;
        bool depth_done;  // a depth has been searched whole
        double first_depth_wait;
        bool stopped;
    };
    const Case cases[] = {
        {"limit reached", true, false, 0, true, 0, true},
        {"limit ahead", true, false, 1000, true, 0, false},
        {"infinite", true, true, 0, true, 0, false},
        {"no time limit", false, false, 0, true, 0, false},
        // The answer needs a whole depth: the stop waits for it, as long as
        // the clock's share for depth 1 lasts.
        {"limit reached before any depth", true, false, 0, false, 1000, false},
        {"limit reached before any depth, its wait over", true, false, 0, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell_test_setup();
        option_init();
        search_limits_reset();
        search_clear();
        last_complete_depth.store(c.depth_done ? 1 : 0);
        search_limits.time_is_limited = c.time_is_limited;
        search_limits.infinite = c.infinite;
        search_limits.time_limit_1 = search_limits.time_limit_2 = search_limits.time_limit_3 = c.limit_3;
        search_limits.first_depth_wait = c.first_depth_wait;
        search_time_start(0);
        // A few hundred nodes: far from the next periodic check.
        for (int node = 0; node < 300; node++) search_count_node(0, 1);
        EXPECT_GT(search_info[0].check_countdown, 0);
        EXPECT_EQ(search_info[0].stop.load(), c.stopped);
        // The full check runs only once it may stop the search.
        EXPECT_EQ(root_state[0].finish, c.stopped);
    }
    search_limits_reset();
    search_clear();
}

// How long a stop due by time waits for a whole depth 1: half the clock left,
// and under a movetime the time it keeps for the search, but 20 ms at least.
TEST(TimeBudget, WaitForTheFirstDepth) {
    struct Case {
        const char* line;
        int side;
        double wait;
        std::vector<OptionValue> options = {};
    };
    const Case cases[] = {
        {"go wtime 2000 btime 2000 winc 20 binc 20", WHITE, 1.0},
        {"go wtime 60000 btime 3000", BLACK, 1.5},
        {"go wtime 60000 btime 60000 movestogo 1", WHITE, 30},
        {"go wtime 1 btime 1", WHITE, 0.0005},
        {"go wtime 0 btime 0", WHITE, 0},
        {"go movetime 300", WHITE, 0.295},
        {"go movetime 25", WHITE, 0.020},
        {"go movetime 1", WHITE, 0.020},
        {"go movetime 0", WHITE, 0.020},
        {"go movetime 1000", WHITE, 5, {{"Search Time", "5"}}},
        {"go depth 5", WHITE, 0},
        {"go infinite", WHITE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        limits_of(c.line, false, c.side, c.options);
        EXPECT_NEAR(search_limits.first_depth_wait, c.wait, 1e-9);
    }
}

// Only a search that ends by its depth or mate alone lets thread 0 search its
// first depths alone; under a clock, a movetime or a node limit, also with a
// depth limit or "Search Depth" beside it, and while the search waits for
// stop or ponderhit, the workers start at once.
TEST(TimeBudget, WorkersWaitOnlyInSearchesWithoutOtherLimits) {
    struct Case {
        const char* line;
        int alone;
        std::vector<OptionValue> options = {};
    };
    const Case cases[] = {
        {"go depth 12", 6},
        {"go depth 4", 3},  // never the last depth
        {"go depth 1", 0},
        {"go mate 2", 2},
        {"go wtime 1000 btime 1000", 0, {{"Search Depth", "12"}}},
        {"go movetime 500", 0, {{"Search Depth", "12"}}},
        {"go depth 12", 6, {{"Search Depth", "12"}}},
        {"go depth 12 movetime 200", 0},
        {"go depth 12 wtime 1000 btime 1000", 0},
        {"go mate 4 wtime 1000 btime 1000", 0},
        {"go depth 12 nodes 100000", 0},
        {"go depth 12", 0, {{"Search Time", "2"}}},
        {"go infinite depth 12", 0},
        {"go ponder depth 12", 0},
        {"go movetime 200", 0},
        {"go infinite", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        shell_test_setup();
        option_init();
        for (const OptionValue& o : c.options) option_set(o.name, o.value);
        GoArgs args;
        go_read_args(c.line, &args);
        search_limits_reset();
        go_set_limits(&args, WHITE, &search_limits);
        search_limits.infinite = args.infinite || args.ponder;
        EXPECT_EQ(search_helpers_join_depth(), c.alone);
    }
    option_init();
    search_limits_reset();
}

// Thread 0's clock runs from the go command's arrival, as the interface's does;
// the mark is used once, and the other threads count from their own start.
TEST(TimeBudget, ThreadZeroCountsFromTheGoCommand) {
    constexpr double PAUSE = 0.1;
    search_time_mark_go();
    std::this_thread::sleep_for(std::chrono::duration<double>(PAUSE));
    search_time_start(0);
    search_time_start(1);
    double worker = search_time_real(1);
    double main_thread = search_time_real(0);
    EXPECT_GE(main_thread, PAUSE);
    EXPECT_GE(main_thread - worker, PAUSE);
    // A second start of thread 0 (the fallback search) counts from itself.
    search_time_start(0);
    EXPECT_LT(search_time_real(0), main_thread);
}

TEST(TimeBudget, NoClockNoTimeLimit) {
    for (const char* line : {"go depth 5", "go infinite", "go nodes 1000", "go btime 5000"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(limits_of(line).time_is_limited);
    }
}

TEST(GoArgs, DepthAndMate) {
    struct Case {
        const char* line;
        const char* search_depth;  // option "Search Depth"
        bool limited;
        int limit;
    };
    const Case cases[] = {
        {"go depth 4", "0", true, 4},
        {"go depth 0", "0", true, 0},
        {"go mate 3", "0", true, 5},
        {"go depth 4", "10", true, 10},
        {"go infinite", "0", false, 0},
        {"go wtime 1000 btime 1000", "0", false, 0},
        // Unknown tokens and the moves after searchmoves are skipped.
        {"go searchmoves e2e4 d2d4 depth 6 banana", "0", true, 6},
        {"go depth", "0", false, 0},
        {"go mate 99999999999", "0", true, 199},
    };
    shell_test_setup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        option_init();
        option_set("Search Depth", c.search_depth);
        GoArgs args;
        go_read_args(c.line, &args);
        search_limits_reset();
        go_set_limits(&args, WHITE, &search_limits);
        EXPECT_EQ(search_limits.depth_is_limited, c.limited);
        EXPECT_EQ(search_limits.depth_limit, c.limit);
    }
    option_init();
}

TEST(GoArgs, FlagsAndValues) {
    GoArgs args;
    go_read_args("go ponder wtime 1500 btime 2500 winc 10 binc 20 movestogo 7 nodes 123456789012 movetime 300",
                 &args);
    EXPECT_TRUE(args.ponder);
    EXPECT_FALSE(args.infinite);
    EXPECT_DOUBLE_EQ(args.wtime, 1.5);
    EXPECT_DOUBLE_EQ(args.btime, 2.5);
    EXPECT_DOUBLE_EQ(args.winc, 0.01);
    EXPECT_DOUBLE_EQ(args.binc, 0.02);
    EXPECT_EQ(args.movestogo, 7);
    EXPECT_DOUBLE_EQ(args.movetime, 0.3);
    EXPECT_EQ(args.nodes, 123456789012LL);
    EXPECT_EQ(args.searchmoves, nullptr);
    go_read_args("go infinite", &args);
    EXPECT_TRUE(args.infinite);
    EXPECT_EQ(args.nodes, -1);
    EXPECT_EQ(args.depth, -1);
    EXPECT_DOUBLE_EQ(args.wtime, -1);
    // Case matters: "Depth" is no keyword.
    go_read_args("go Depth 5", &args);
    EXPECT_EQ(args.depth, -1);
}

// The moves after "searchmoves" run up to the next keyword, and only the legal
// ones count, each once.
TEST(GoArgs, SearchmovesRunUpToTheNextKeyword) {
    shell_test_setup();
    GoArgs args;
    go_read_args("go searchmoves e2e4 e7e5 g1f3 e2e4 e2e4e2e4 wtime 100 depth 3", &args);
    ASSERT_NE(args.searchmoves, nullptr);
    EXPECT_DOUBLE_EQ(args.wtime, 0.1);
    EXPECT_EQ(args.depth, 3);
    Board board;
    ASSERT_TRUE(board_from_fen(&board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    SearchLimits limits = {};
    ASSERT_TRUE(go_set_root_moves(args.searchmoves, &board, &limits));
    ASSERT_EQ(limits.root_move_count, 2);
    EXPECT_EQ(limits.root_moves[0], move_from_string("e2e4", &board));
    EXPECT_EQ(limits.root_moves[1], move_from_string("g1f3", &board));
    go_read_args("go depth 2 searchmoves", &args);
    ASSERT_NE(args.searchmoves, nullptr);
    EXPECT_FALSE(go_set_root_moves(args.searchmoves, &board, &limits));
    EXPECT_EQ(limits.root_move_count, 0);
}

TEST(GoArgs, MissingValueIsReported) {
    testing::internal::CaptureStderr();
    GoArgs args;
    go_read_args("go wtime 1000 movetime", &args);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "parse_go(): missing argument\n");
    EXPECT_DOUBLE_EQ(args.wtime, 1.0);
    EXPECT_DOUBLE_EQ(args.movetime, -1);
}

TEST(Report, MateConversion) {
    const int cases[][2] = {
        {29745, 128}, {29999, 1}, {29998, 1}, {29997, 2}, {-29998, -1}, {-29999, 0},
        {-29745, -127}, {29744, 0}, {-29744, 0}, {0, 0}, {30000, 0}, {-30000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(report_mate_moves(c[0]), c[1]) << c[0];
}

}  // namespace
