// The iterative-deepening rules of one thread, white-box: when a completed
// iteration ends the search by time, and which depth a thread takes next.
#include <gtest/gtest.h>

#include "search/info.h"
#include "search/params.h"
#include "search/root.h"
#include "search/smp.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/report.h"
#include "tests/search/search_test_util.h"

namespace {

class RootRules : public ::testing::Test {
protected:
    void SetUp() override {
        search_test_setup();
        search_clear();
    }
    void TearDown() override {
        search_limits_reset();
        settings_changed = false;
        last_best_was_mate = false;
        thread_count = 1;
        search_clear();
    }
};

void set_merged(int depth, int move, int value) {
    search_best_merged[depth].move = move;
    search_best_merged[depth].value = value;
}

// The first time limit is 2 s, so 0.6 of it is 1.2 s and an easy move may end
// the search from 0.125 * 2 = 0.25 s. "Calm" is an iteration with neither a
// value drop nor a change of the best move. Depth 5's merged best is e2e4 at
// +30 unless a case says otherwise.
TEST_F(RootRules, TimeRulesAfterAnIteration) {
    enum Next { NEXT_EMPTY, NEXT_SAME, NEXT_OTHER };
    struct Case {
        const char* what;
        double time;
        bool easy, best_changed, value_drop;
        bool new_settings;      // a setting or a new game since the last search
        Next next;              // depth 6's merged row
        bool last_was_mate;     // the previous bestmove announced a mate
        int value;              // depth 5's merged value
        bool finish;
    };
    const Case cases[] = {
        {"first limit reached, best move changed", 2.0, false, true, false, false, NEXT_EMPTY, false, 30, true},
        {"first limit passed, after a setting change", 2.5, false, false, false, true, NEXT_EMPTY, false, 30, true},
        {"below the first limit, best move changed", 1.99, false, true, false, false, NEXT_EMPTY, false, 30, false},
        {"past the first limit on a value drop", 2.5, false, false, true, false, NEXT_EMPTY, false, 30, false},
        {"0.6 of the limit on a calm iteration", 1.2, false, false, false, false, NEXT_EMPTY, false, 30, true},
        {"just below 0.6 of the limit", 1.19, false, false, false, false, NEXT_EMPTY, false, 30, false},
        {"0.6 of the limit, but the best move changed", 1.5, false, true, false, false, NEXT_EMPTY, false, 30, false},
        {"0.6 of the limit, first search after a setting", 1.5, false, false, false, true, NEXT_EMPTY, false, 30,
         false},
        {"0.6 of the limit, next depth already on another move", 1.5, false, false, false, false, NEXT_OTHER, false, 30,
         false},
        {"0.6 of the limit, next depth on the same move", 1.5, false, false, false, false, NEXT_SAME, false, 30, true},
        {"easy move at 0.125 of the limit", 0.25, true, false, false, false, NEXT_EMPTY, false, 30, true},
        {"easy move just below 0.125 of the limit", 0.24, true, false, false, false, NEXT_EMPTY, false, 30, false},
        {"easy move, but the best move changed", 0.5, true, true, false, false, NEXT_EMPTY, false, 30, false},
        {"easy move on a value drop", 0.5, true, false, true, false, NEXT_EMPTY, false, 30, false},
        {"no rule reached", 1.0, false, false, false, false, NEXT_EMPTY, false, 30, false},
        {"last answer a mate, no mate now", 2.5, true, false, false, false, NEXT_EMPTY, true, 30, false},
        {"last answer a mate, mate again", 2.5, false, false, false, false, NEXT_EMPTY, true, 29990, true},
    };
    Board* board = load_board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const int best = move_of_text(board, "e2e4"), other = move_of_text(board, "d2d4");
    constexpr int DEPTH = 5;
    for (const Case& c : cases) {
        search_clear();
        search_limits.time_is_limited = true;
        search_limits.time_limit_1 = 2.0;
        search_limits.time_limit_2 = 3.0;
        search_limits.time_limit_3 = 10.0;
        settings_changed = c.new_settings;
        last_best_was_mate = c.last_was_mate;
        set_merged(DEPTH, best, c.value);
        if (c.next != NEXT_EMPTY) set_merged(DEPTH + 1, c.next == NEXT_SAME ? best : other, c.value);
        search_progress[0].time = c.time;
        RootState* root = &root_state[0];
        root->easy = c.easy;
        root->best_changed = c.best_changed;
        root->value_drop = c.value_drop;
        root->finish = false;
        search_time_rules(root, DEPTH, 0);
        EXPECT_EQ(root->finish, c.finish) << c.what;
    }
}

// Each step is one thread asking for its next depth from `from` on (the depth
// after the one it finished). A depth is free while fewer threads of the
// asking thread's style than min(root moves, threads per depth) took it.
TEST_F(RootRules, DepthDistribution) {
    struct Step {
        int thread, from, depth;
    };
    struct Case {
        const char* what;
        int threads, per_depth, root_moves;
        bool positional_1;  // thread 1 follows the positional threads' count
        Step steps[6];
        bool limited = false;  // a depth limit of `limit`
        int limit = 0;
        bool infinite = false;
    };
    const Case cases[] = {
        // One thread per depth: thread 1 starts one deeper, and every thread
        // then takes the next depth nobody has started.
        {"one per depth", 2, 1, 20, false, {{0, 1, 1}, {1, 1, 2}, {0, 2, 3}, {1, 3, 4}, {0, 4, 5}, {1, 5, 6}}},
        // Two per depth: threads 0 and 1 share depth 1, thread 2 goes to 2, and
        // thread 0 after depth 1 joins it there.
        {"two per depth", 3, 2, 20, false, {{0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {0, 2, 2}, {1, 2, 3}, {2, 3, 3}}},
        // A single root move cannot be shared: min(1, 2) = 1 thread per depth.
        {"one root move", 2, 2, 1, false, {{0, 1, 1}, {1, 1, 2}, {0, 2, 3}, {1, 3, 4}}},
        // Tactical and positional threads are counted apart: both take depth 1.
        {"styles counted apart", 2, 1, 20, true, {{0, 1, 1}, {1, 1, 1}, {1, 2, 2}, {0, 2, 2}}},
        // With depth limit 3 nothing deeper is taken: a thread that finds 1 to 3
        // taken joins depth 3, also after finishing depth 3 itself.
        {"depth limit", 3, 1, 20, false, {{0, 1, 1}, {1, 1, 2}, {2, 1, 3}, {0, 2, 3}, {1, 3, 3}, {2, 4, 3}}, true, 3},
        // Limit 0 still gives depth 1, to every thread.
        {"depth limit 0", 2, 1, 20, false, {{0, 1, 1}, {1, 1, 1}, {0, 2, 1}}, true, 0},
        // Both styles stop at the limit.
        {"depth limit, styles", 2, 1, 20, true, {{0, 1, 1}, {1, 1, 1}, {1, 2, 2}, {0, 2, 2}, {1, 3, 2}}, true, 2},
        // An infinite search ends by "stop" only: the limit does not hold it back.
        {"infinite", 2, 1, 20, false, {{0, 1, 1}, {1, 1, 2}, {0, 2, 3}, {1, 3, 4}}, true, 2, true},
    };
    for (const Case& c : cases) {
        search_clear();
        thread_count = c.threads;
        threads_per_depth = c.per_depth;
        for (int t = 0; t < c.threads; t++) tactical[t] = !(t == 1 && c.positional_1);
        search_limits_reset();
        search_limits.depth_is_limited = c.limited;
        search_limits.depth_limit = c.limit;
        search_limits.infinite = c.infinite;
        for (const Step& s : c.steps) {
            if (s.depth == 0) break;
            const bool positional = !tactical[s.thread];
            auto& counter = positional ? depth_claimed[s.thread][s.depth] : depth_started[s.thread][s.depth];
            const int before = counter.load();
            EXPECT_EQ(search_choose_depth(s.from, s.thread, c.root_moves), s.depth)
                << c.what << ": thread " << s.thread << " from " << s.from;
            EXPECT_EQ(counter.load(), before + 1) << c.what << ": the take is counted";
        }
    }
    // Every depth up to 63 taken: no depth is left.
    search_limits_reset();
    search_clear();
    thread_count = 2;
    threads_per_depth = 1;
    tactical[0] = tactical[1] = true;
    for (int d = 1; d < SEARCH_DEPTH_MAX; d++) depth_started[1][d] = 1;
    EXPECT_EQ(search_choose_depth(1, 0, 20), SEARCH_DEPTH_MAX);
}

// One root move stands out by 150 or more at depth 1 (easy); later depths only
// clear it. A value drop: with one line, at the last depth every thread has
// completed, when the merged value fell by 35 or more from the depth before.
// A drop clears easy and finish.
TEST_F(RootRules, EasyMoveAndValueDrop) {
    struct Case {
        const char* what;
        int depth, moves, first, second;  // root list: size and its two first values
        bool easy_before;
        int value_before, value_now;      // merged values of depth - 1 and depth
        int threads, other_completed;     // thread 1's completed depth (thread 0: depth)
        int last_complete, multipv_extra;
        bool easy, drop;
    };
    const Case cases[] = {
        // 200 >= 49 + 150 = 199; 200 < 51 + 150 = 201.
        {"depth 1, ahead by 151", 1, 20, 200, 49, false, 0, 0, 1, 0, 1, 0, true, false},
        {"depth 1, ahead by exactly 150", 1, 20, 200, 50, false, 0, 0, 1, 0, 1, 0, true, false},
        {"depth 1, ahead by 149", 1, 20, 200, 51, false, 0, 0, 1, 0, 1, 0, false, false},
        {"depth 1, a single move", 1, 1, 200, 0, false, 0, 0, 1, 0, 1, 0, false, false},
        {"depth 3 keeps easy at 150", 3, 20, 200, 50, true, 30, 30, 1, 0, 3, 0, true, false},
        {"depth 3 clears easy at 149", 3, 20, 200, 51, true, 30, 30, 1, 0, 3, 0, false, false},
        {"depth 3 never sets easy", 3, 20, 400, 0, false, 30, 30, 1, 0, 3, 0, false, false},
        // 100 - 35 = 65 >= 65: a drop; 66 is none.
        {"fell by 35", 4, 20, 300, 0, true, 100, 65, 1, 0, 4, 0, false, true},
        {"fell by 34", 4, 20, 300, 0, true, 100, 66, 1, 0, 4, 0, true, false},
        {"rose", 4, 20, 300, 0, true, 100, 200, 1, 0, 4, 0, true, false},
        {"fell, but not the last complete depth", 4, 20, 300, 0, true, 100, 0, 1, 0, 3, 0, true, false},
        {"fell, another thread short of depth 3", 4, 20, 300, 0, true, 100, 0, 2, 2, 4, 0, true, false},
        {"fell, every thread through depth 3", 4, 20, 300, 0, true, 100, 0, 2, 3, 4, 0, false, true},
        {"fell, with MultiPV 2", 4, 20, 300, 0, true, 100, 0, 1, 0, 4, 1, true, false},
    };
    Board* board = load_board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    const int best = move_of_text(board, "e2e4");
    for (const Case& c : cases) {
        search_clear();
        search_limits_reset();
        search_limits.multipv_extra = c.multipv_extra;
        thread_count = c.threads;
        completed_depth[0] = c.depth;
        if (c.threads > 1) completed_depth[1] = c.other_completed;
        last_complete_depth = c.last_complete;
        if (c.depth > 1) set_merged(c.depth - 1, best, c.value_before);
        set_merged(c.depth, best, c.value_now);
        RootState* root = &root_state[0];
        root->list.size = c.moves;
        root->list.value[0] = c.first;
        root->list.value[1] = c.second;
        root->easy = c.easy_before;
        root->value_drop = false;
        root->finish = true;
        search_easy_and_drop(root, c.depth);
        EXPECT_EQ(root->easy, c.easy) << c.what;
        EXPECT_EQ(root->value_drop, c.drop) << c.what;
        EXPECT_EQ(root->finish, !c.drop) << c.what << ": a drop clears finish";
    }
}

// The periodic check inside an iteration, on a clock held still: it stops at
// the second time limit (3 s here) only on the first root move of the depth
// after the last complete one, without a value drop and with a mate found
// again if the last answer was one; at the third limit (10 s) always; an
// infinite search keeps going.
TEST_F(RootRules, PeriodicCheckStopsAtTheLaterLimits) {
    struct Case {
        const char* what;
        double time;
        int move_pos, depth;  // the root move being searched, and its depth (last complete: 5)
        bool value_drop, last_was_mate, mate_found, infinite;
        bool stop;
    };
    const Case cases[] = {
        {"second limit, first move of depth 6", 3.0, 0, 6, false, false, false, false, true},
        {"just below the second limit", 2.99, 0, 6, false, false, false, false, false},
        {"second limit, second move", 3.5, 1, 6, false, false, false, false, false},
        {"second limit, first move of depth 7", 3.5, 0, 7, false, false, false, false, false},
        {"second limit on a value drop", 3.5, 0, 6, true, false, false, false, false},
        {"second limit, last answer a mate, none found", 3.5, 0, 6, false, true, false, false, false},
        {"second limit, last answer a mate, found again", 3.5, 0, 6, false, true, true, false, true},
        {"third limit, in the middle of a depth", 10.0, 7, 6, true, true, false, false, true},
        {"just below the third limit", 9.99, 7, 6, false, false, false, false, false},
        {"third limit, infinite", 10.0, 7, 6, false, false, false, true, false},
    };
    constexpr int T = 1;  // a helper thread: no input polling, no time lines
    for (const Case& c : cases) {
        search_clear();
        search_limits_reset();
        search_limits.time_is_limited = true;
        search_limits.time_limit_1 = 2.0;
        search_limits.time_limit_2 = 3.0;
        search_limits.time_limit_3 = 10.0;
        search_limits.infinite = c.infinite;
        last_best_was_mate = c.last_was_mate;
        root_mate_found = c.mate_found;
        last_complete_depth = 5;
        search_progress[T].running = false;
        search_progress[T].elapsed_real = c.time;
        RootState* root = &root_state[T];
        root->move_pos = c.move_pos;
        root->depth = c.depth;
        root->value_drop = c.value_drop;
        root->finish = false;
        search_info[T].stop = false;
        search_info[T].stop_request = false;
        search_check(T);
        EXPECT_EQ(search_info[T].stop.load(), c.stop) << c.what;
    }
    root_mate_found = false;
}

}  // namespace
