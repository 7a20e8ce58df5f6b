// The threaded search in-process: every thread count up to 16, ending by
// depth and by time, with legal best and ponder moves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "board/legal.h"
#include "search/info.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/position.h"
#include "tests/shell/shell_test_setup.h"

namespace {

#ifdef ORV_TEST_SLOW
constexpr int SLOW = 10;  // the sanitizer builds run several times slower
#else
constexpr int SLOW = 1;
#endif

void engine_setup() {
    static bool done = false;
    if (done) return;
    done = true;
    // The search polls standard input: give it one that never has a line.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    dup2(fds[0], 0);
    shell_test_setup();
    sort_reset();
    trans_init();
    cpus = MAX_THREADS;
    engine_prepare();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool play_legal(Board* board, const std::string& text) {
    int move = move_from_string(text.c_str(), board);
    MoveList list;
    movegen_legal(&list, board);
    for (int i = 0; i < list.size; i++) {
        if (move != MOVE_NONE && list.move[i] == move) {
            Undo undo;
            board_make_move(board, move, &undo);
            return true;
        }
    }
    return false;
}

struct SearchRun {
    std::vector<std::string> lines;
    double ms;
};

SearchRun go(const std::string& position, const std::string& go_line) {
    parse_position(position.c_str());
    testing::internal::CaptureStdout();
    auto start = std::chrono::steady_clock::now();
    parse_go(go_line.c_str());
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {lines_of(testing::internal::GetCapturedStdout()), ms};
}

// A ponder move is required unless the search may have been stopped with a
// one-move line (a short movetime on a slow machine); one that is sent must
// always be legal after the best move.
void expect_legal_answer(const SearchRun& run, bool ponder_required = true) {
    ASSERT_FALSE(run.lines.empty());
    std::istringstream in(run.lines.back());
    std::string word, best, ponder_word, ponder;
    in >> word >> best >> ponder_word >> ponder;
    ASSERT_EQ(word, "bestmove") << run.lines.back();
    Board board = root_board;
    EXPECT_TRUE(play_legal(&board, best)) << run.lines.back();
    if (!ponder_required && ponder_word.empty()) return;
    EXPECT_EQ(ponder_word, "ponder") << run.lines.back();
    EXPECT_TRUE(play_legal(&board, ponder)) << run.lines.back();
}

// Deepest depth a result line or depth line reports.
int deepest_depth(const SearchRun& run) {
    int deepest = 0;
    for (const std::string& line : run.lines) {
        size_t at = line.find(" depth ");
        if (line.rfind("info", 0) == 0 && at != std::string::npos) deepest = std::max(deepest, atoi(line.c_str() + at + 7));
    }
    return deepest;
}

class ThreadsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        engine_setup();
        option_init();
        std::string line = "setoption name Number of Threads value " + std::to_string(GetParam());
        parse_setoption(line.c_str());
        ASSERT_EQ(thread_count, GetParam());
    }
};

const char* const POSITION = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

TEST_P(ThreadsTest, EndsByDepth) {
    SearchRun run = go(POSITION, "go depth 6");
    expect_legal_answer(run);
    EXPECT_GE(deepest_depth(run), 6);
}

// Without its movetime this search would run on for minutes. Sixteen threads on
// a small machine, or under a sanitizer, take a while to wind down: the bound
// is generous, and the engine's own clock in the time line before the answer
// shows where it stopped.
TEST_P(ThreadsTest, EndsByTime) {
    SearchRun run = go("position startpos moves e2e4 e7e5 g1f3", "go movetime 150");
    expect_legal_answer(run, false);
    printf("%d threads, movetime 150: %.1f ms\n", GetParam(), run.ms);
    EXPECT_LT(run.ms, 3000 * SLOW);
    std::string time_line;
    for (const std::string& line : run.lines) {
        if (line.rfind("info time ", 0) == 0) time_line = line;
    }
    int reported = -1;
    ASSERT_EQ(sscanf(time_line.c_str(), "info time %d ", &reported), 1) << time_line;
    EXPECT_LE(reported, 150 + 100 * SLOW) << time_line;
}

TEST_P(ThreadsTest, SharedDepthsAndSkippedMoves) {
    // Two threads per depth sharing the root moves, tactical and positional halves.
    parse_setoption("setoption name Threads Per Depth value 2");
    parse_setoption("setoption name Skip Moves value true");
    parse_setoption("setoption name Playing Style value Mixed");
    SearchRun run = go(POSITION, "go depth 6");
    expect_legal_answer(run);
    run = go("position startpos", "go movetime 150");
    expect_legal_answer(run, false);
    option_init();
}

INSTANTIATE_TEST_SUITE_P(Counts, ThreadsTest, ::testing::Values(1, 2, 4, 8, 16));

}  // namespace
