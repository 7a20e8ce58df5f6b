// The threaded search in-process: every thread count up to 16, ending by
// depth and by time, with legal best and ponder moves.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "board/legal.h"
#include "search/info.h"
#include "search/sort.h"
#include "search/trans.h"
#include "search/smp.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/option.h"
#include "tests/common/multipv_lines.h"
#include "tests/common/subprocess.h"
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

// Threads that took depth d, over all threads and both styles' counters.
int threads_on_depth(int d) {
    int sum = 0;
    for (int t = 0; t < MAX_THREADS; t++)
        sum += depth_started[t][d].load(std::memory_order_relaxed) + depth_claimed[t][d].load(std::memory_order_relaxed);
    return sum;
}

// A search limited by depth starts no iteration beyond the limit on any thread
// and ends with the limit depth finished. Depth 0 is marked taken before the
// search starts and is never searched.
TEST_P(ThreadsTest, StartsNothingBeyondTheDepthLimit) {
    struct Case {
        const char* options;  // setoption lines, ';'-separated
        const char* position;
        const char* go;
        int limit;            // the deepest iteration asked for
    };
    const Case cases[] = {
        {"", POSITION, "go depth 6", 6},
        {"", "position startpos", "go depth 7", 7},
        // Few moves: every depth is over in a moment and the threads race for them.
        {"", "position fen 8/2k5/8/8/8/8/1R6/4K3 w - - 0 1", "go depth 8", 8},
        // A single legal move: one thread per depth whatever "Threads Per Depth" says.
        {"Threads Per Depth=4", "position fen 6k1/5ppp/8/8/8/3B4/6PP/4r2K w - - 0 1", "go depth 5", 5},
        // Mate in 1 is searched to depth 2 * 1 - 1 = 1, so every thread has the same single depth.
        {"", "position fen r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "go mate 1", 1},
        // Mate in 2 gives depth 2 * 2 - 1 = 3.
        {"", "position startpos moves f2f3 e7e5", "go mate 2", 3},
        // The option replaces the command's depth.
        {"Search Depth=4", POSITION, "go depth 8", 4},
        // Several threads per depth, each thread's finished depth counting (the smallest ends the search).
        {"Threads Per Depth=2;Skip Moves=true", POSITION, "go depth 6", 6},
        // Every thread on each depth: the ones done with the limit help the others' moves.
        {"Threads Per Depth=16;Skip Moves=true", POSITION, "go depth 7", 7},
        // Tactical and positional threads keep separate counts.
        {"Threads Per Depth=2;Playing Style=Mixed", POSITION, "go depth 6", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go + " / " + c.options);
        option_init();
        std::istringstream options(c.options);
        std::string setting;
        while (std::getline(options, setting, ';')) {
            size_t eq = setting.find('=');
            std::string line = "setoption name " + setting.substr(0, eq) + " value " + setting.substr(eq + 1);
            parse_setoption(line.c_str());
        }
        SearchRun run = go(c.position, c.go);
        expect_legal_answer(run, c.limit > 1);
        EXPECT_EQ(deepest_depth(run), c.limit);
        // A depth is announced once, however often threads come back to it.
        std::vector<int> announced(SEARCH_DEPTH_MAX, 0);
        for (const std::string& line : run.lines) {
            int d = 0;
            char rest = 0;
            if (sscanf(line.c_str(), "info depth %d%c", &d, &rest) == 1 && d > 0 && d < SEARCH_DEPTH_MAX) announced[d]++;
        }
        for (int d = 1; d < SEARCH_DEPTH_MAX; d++) EXPECT_LE(announced[d], 1) << "depth " << d;
        EXPECT_EQ(last_complete_depth.load(), c.limit);
        EXPECT_GE(threads_on_depth(c.limit), 1);
        for (int d = c.limit + 1; d < SEARCH_DEPTH_MAX; d++) EXPECT_EQ(threads_on_depth(d), 0) << "depth " << d;
    }
    option_init();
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

// Every thread of this process, the search's among them, on at most two
// processors while it lives, with busy threads beside the search's: those are
// kept waiting for whole time slices and finish their depths out of order, as
// on a loaded machine, and the other processors stay free. The sanitizer
// builds, slow enough by themselves, look for races without it.
struct Starvation {
    static constexpr int PROCESSORS = 2;
    static constexpr int SPINNERS = 4;
    cpu_set_t saved;
    bool pinned = false;
    std::atomic<bool> done{false};
    std::vector<std::thread> spinners;
    Starvation() {
        if (SLOW > 1) return;
        for (int i = 0; i < SPINNERS; i++) {
            spinners.emplace_back([this] {
                volatile unsigned long long sink = 0;
                while (!done.load(std::memory_order_relaxed)) sink = sink + 1;
            });
        }
        if (sched_getaffinity(0, sizeof saved, &saved) != 0) return;
        cpu_set_t few;
        CPU_ZERO(&few);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < PROCESSORS; cpu++) {
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &few);
                taken++;
            }
        }
        pinned = set_all(&few);
    }
    ~Starvation() {
        done = true;
        for (std::thread& s : spinners) s.join();
        if (pinned) set_all(&saved);
    }
    static bool set_all(const cpu_set_t* set) {
        bool all = true;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            pid_t tid = (pid_t)atoi(task.path().filename().c_str());
            all = sched_setaffinity(tid, sizeof *set, set) == 0 && all;
        }
        return all;
    }
};

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    std::string word;
    while (in >> word) w.push_back(word);
    return w;
}

// The result line before the best move, and the best move.
void last_result(const SearchRun& run, std::string* result, std::string* best) {
    ASSERT_GE(run.lines.size(), 2u);
    *result = run.lines[run.lines.size() - 2];
    std::vector<std::string> w = words_of(run.lines.back());
    ASSERT_GE(w.size(), 2u) << run.lines.back();
    *best = w[1];
}

// A depth- or mate-limited search answers from that depth searched whole, as
// one thread would: threads that start deep with nothing in the table miss
// the quiet first move of a short mate, and must neither answer nor mislead
// the thread that answers.
TEST_P(ThreadsTest, DepthAndMateLimitsFindShortMates) {
    struct Case {
        const char* position;
        const char* go;
        const char* best;
        const char* score;
        int rounds;  // the first position shows the fault most often
    };
    const Case cases[] = {
        {"position fen kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", "go mate 2", "a1a6", "score mate 2 ", 20},
        {"position fen kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", "go depth 3", "a1a6", "score mate 2 ", 20},
        {"position fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "go mate 3", "f6a6", "score mate 3 ", 3},
        {"position fen 2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", "go depth 5", "b1g6", "score mate 3 ", 3},
    };
    Starvation starvation;
    EXPECT_TRUE(starvation.pinned || SLOW > 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        // The sanitizer builds look for races here, not for the rare bad order.
        for (int round = 0; round < std::max(1, c.rounds / SLOW); round++) {
            // Each round as in a new game: nothing in the table from the last.
            trans_clear();
            sort_reset();
            SearchRun run = go(c.position, c.go);
            std::string result, best;
            last_result(run, &result, &best);
            EXPECT_EQ(best, c.best) << result;
            EXPECT_NE(result.find(c.score), std::string::npos) << result;
        }
    }
}

// However small the budget, an answer that comes before the wait for depth 1
// is over (20 ms under a movetime, half the clock, a node limit's count) comes
// from a whole depth. Here the knight is attacked by a pawn, and the moves
// generated first (the king's, then the queen's) lose it. The acceptable moves
// are those the referee engine scores within 80 cp of its best at depth 14:
// the knight's flights and the queen taking or hitting the pawn. Starved
// threads may see the wait run out (depth 1 takes a millisecond or two here,
// but a thread can wait for longer than that for its slice): the answer then
// need only be legal, and the budgets with a longer wait show the rule.
TEST_P(ThreadsTest, TinyBudgetsAnswerFromAWholeDepth) {
    struct Case {
        const char* position;
        std::vector<std::string> acceptable;
    };
    const Case cases[] = {
        {"position fen 4k3/pppp1ppp/8/8/3Qp3/5N2/PPPP1PPP/4K3 w - - 0 1",
         {"d4e4", "d4e5", "f3g5", "f3g1", "f3h4", "f3e5"}},
        // The same with the colours exchanged.
        {"position fen 4k3/pppp1ppp/5n2/3qP3/8/8/PPPP1PPP/4K3 b - - 0 1",
         {"d5e5", "d5e4", "f6g4", "f6g8", "f6h5", "f6e4"}},
    };
    struct Budget {
        const char* go;
        int wait_ms;  // how long the answer waits for depth 1; 0: as long as the node limit allows
    };
    // The clock of 400 ms stops after 10 ms but waits up to 200 ms for depth
    // 1. While thread 0 searches its 1 500 nodes of depth 1, fifteen more
    // threads search deeper: the node limit leaves room for them.
    const Budget budgets[] = {{"go movetime 0", 20},         {"go movetime 1", 20},
                              {"go movetime 5", 20},         {"go wtime 20 btime 20", 10},
                              {"go wtime 400 btime 400", 200}, {"go nodes 1000000", 0}};
    Starvation starvation;
    for (const Case& c : cases) {
        for (const Budget& budget : budgets) {
            SCOPED_TRACE(std::string(c.position) + " / " + budget.go);
            trans_clear();
            sort_reset();
            SearchRun run = go(c.position, budget.go);
            expect_legal_answer(run, false);
            std::string result, best;
            last_result(run, &result, &best);
            // The engine's own clock when it answered, from the go command on.
            int answered_ms = -1;
            for (const std::string& line : run.lines) sscanf(line.c_str(), "info time %d ", &answered_ms);
            ASSERT_GE(answered_ms, 0);
            if (budget.wait_ms > 0 && answered_ms + 1 >= budget.wait_ms) continue;
            EXPECT_NE(std::find(c.acceptable.begin(), c.acceptable.end(), best), c.acceptable.end()) << result;
        }
    }
}

// Depths for which some info line was sent ("info depth", a result line or a
// multipv line).
std::vector<bool> depths_reported(const SearchRun& run) {
    std::vector<bool> seen(SEARCH_DEPTH_MAX, false);
    for (const std::string& line : run.lines) {
        std::vector<std::string> w = words_of(line);
        for (size_t i = 1; i + 1 < w.size() && w[0] == "info"; i++) {
            if (w[i] != "depth") continue;
            int d = atoi(w[i + 1].c_str());
            if (d > 0 && d < SEARCH_DEPTH_MAX) seen[d] = true;
            break;
        }
    }
    return seen;
}

// With "Skip Moves" and two threads per depth on four threads, a depth is
// complete once every thread has finished it. Under a movetime, also beside a
// depth limit or "Search Depth", the workers search from the start, and every
// depth that becomes complete is announced whichever thread finished it last.
// Up to a depth limit alone, the workers wait for thread 0's first depths:
// meanwhile they finish nothing, and must not hold the complete depth back.
TEST(ThreadsSkipMoves, EveryCompleteDepthIsReported) {
    engine_setup();
    struct Case {
        const char* search_depth;  // option "Search Depth"
        std::string go;
        int deepest;               // the depths from 1 to this one each have a line
        int alone;                 // depths thread 0 searches before the workers join
    };
    const std::string movetime = std::to_string(300 * SLOW);
    const Case cases[] = {
        {"0", "go movetime " + movetime, 4, 0},
        {"0", "go depth 30 movetime " + movetime, 4, 0},
        {"30", "go movetime " + movetime, 4, 0},
        {"0", "go depth 7", 7, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go + ", Search Depth " + c.search_depth);
        // On a machine loaded enough, the four threads may not all finish
        // the early depths within the movetime (a depth is complete once
        // every thread has finished it), and there is nothing more to
        // announce: by the engine's own count the depths were not complete,
        // so the case is played again.
        SearchRun run;
        int complete = 0;
        for (int attempt = 0; attempt < 3 && complete < c.deepest; attempt++) {
            option_init();
            parse_setoption("setoption name Number of Threads value 4");
            parse_setoption("setoption name Threads Per Depth value 2");
            parse_setoption("setoption name Skip Moves value true");
            parse_setoption((std::string("setoption name Search Depth value ") + c.search_depth).c_str());
            ASSERT_EQ(thread_count, 4);
            trans_clear();
            sort_reset();
            run = go(POSITION, c.go);
            complete = last_complete_depth.load(std::memory_order_relaxed);
        }
        EXPECT_GE(complete, c.deepest) << "three runs without depth " << c.deepest << " complete";
        if (complete < c.deepest) continue;
        expect_legal_answer(run, false);
        std::vector<bool> seen = depths_reported(run);
        for (int d = 1; d <= c.deepest; d++) EXPECT_TRUE(seen[d]) << "depth " << d;
        // Thread 0's depths searched alone are each announced complete before
        // anything deeper comes.
        size_t deeper = run.lines.size();
        for (size_t i = 0; i < run.lines.size() && deeper == run.lines.size(); i++) {
            std::vector<std::string> w = words_of(run.lines[i]);
            auto at = std::find(w.begin(), w.end(), "depth");
            if (at != w.end() && at + 1 != w.end() && atoi((at + 1)->c_str()) > c.alone) deeper = i;
        }
        for (int d = 1; d <= c.alone; d++) {
            std::string complete = "info depth " + std::to_string(d) + " seldepth ";
            bool before = false;
            for (size_t i = 0; i < deeper; i++) before = before || run.lines[i].rfind(complete, 0) == 0;
            EXPECT_TRUE(before) << "depth " << d;
        }
    }
    option_init();
}

// With several threads the lines of a depth are the threads' finished lines
// merged: still the N best, ranked, exact, and the answer line 1's. Skip
// Moves leaves moves to the other threads, so no thread alone has them all.
TEST(ThreadsMultiPv, LinesComeRankedFromTheMergedResults) {
    engine_setup();
    struct Case {
        int threads;
        int per_depth;  // "Threads Per Depth"
        bool skip;      // "Skip Moves"
    };
    const Case cases[] = {{2, 1, false}, {3, 3, false}, {4, 2, true}};
    const char* const fens[] = {"1kr5/3n4/q3p2p/p2n2p1/PppB1P2/5BP1/1P2Q2P/3R2K1 w - - 0 1",
                                "r3r1k1/2q3p1/p2p1p2/3P2p1/n2B2P1/8/P1PQ3P/K2R1R2 b - - 0 1"};
    // The sanitizer builds run slower: the first depth with lines is enough there.
    const int depth = SLOW > 1 ? 7 : 9;
    for (const Case& c : cases) {
        for (const char* fen : fens) {
            SCOPED_TRACE(std::string(fen) + ", threads " + std::to_string(c.threads));
            option_init();
            parse_setoption(("setoption name Number of Threads value " + std::to_string(c.threads)).c_str());
            parse_setoption(("setoption name Threads Per Depth value " + std::to_string(c.per_depth)).c_str());
            parse_setoption(c.skip ? "setoption name Skip Moves value true" : "setoption name Skip Moves value false");
            parse_setoption("setoption name MultiPV value 3");
            search_limits.multipv_extra = 2;  // as the command loop's setoption sets it
            ASSERT_EQ(thread_count, c.threads);
            trans_clear();
            sort_reset();
            SearchRun run = go(std::string("position fen ") + fen, "go depth " + std::to_string(depth));
            expect_legal_answer(run, false);
            expect_ranked_lines(run.lines, 3, depth);
        }
    }
    search_limits.multipv_extra = 0;
    option_init();
}

INSTANTIATE_TEST_SUITE_P(Counts, ThreadsTest, ::testing::Values(1, 2, 4, 8, 16));

}  // namespace
