// Both programs searching over pipes: bestmove answers, held-back results,
// commands during a search, stop latency, mates and MultiPV.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/legal.h"
#include "shell/position.h"
#include "tests/common/multipv_lines.h"
#include "tests/common/subprocess.h"
#include "tests/shell/shell_test_setup.h"

namespace {

constexpr int TIMEOUT_MS = 30000;
// Quiet periods in which nothing may be answered.
constexpr int QUIET_MS = 400;
// Bounds on how soon an answer comes are stretched by this factor in the
// sanitizer builds, whose programs run several times slower, and there on a
// small machine running many tests at once.
#ifdef ORV_TEST_SLOW
constexpr int SLOW = 10;
#else
constexpr int SLOW = 1;
#endif

struct Program {
    const char* name;
    const char* path;
};
void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }
const Program PROGRAMS[] = {{"orvalen", ORVALEN_PATH}, {"orvane", ORVANE_PATH}};

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Is the text a legal move on the board? Plays it when it is.
bool play_legal(Board* board, const std::string& text) {
    int move = move_from_string(text.c_str(), board);
    MoveList list;
    movegen_legal(&list, board);
    for (int i = 0; i < list.size; i++) {
        if (list.move[i] == move && move != MOVE_NONE) {
            Undo undo;
            board_make_move(board, move, &undo);
            return true;
        }
    }
    return false;
}

// "bestmove X [ponder Y]": X legal in the FEN, Y legal after X.
void expect_legal_answer(const std::string& fen, const std::string& line) {
    shell_test_setup();
    std::vector<std::string> w = words(line);
    ASSERT_GE(w.size(), 2u) << line;
    ASSERT_EQ(w[0], "bestmove") << line;
    Board board;
    ASSERT_TRUE(board_from_fen(&board, fen.c_str())) << fen;
    EXPECT_TRUE(play_legal(&board, w[1])) << fen << ": " << line;
    if (w.size() >= 4) {
        EXPECT_EQ(w[2], "ponder") << line;
        EXPECT_TRUE(play_legal(&board, w[3])) << fen << ": " << line;
    }
}

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class PlayTest : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        ASSERT_TRUE(child_start(&child_, {GetParam().path}));
        send("isready");
        ASSERT_TRUE(read_until("readyok"));
    }
    void TearDown() override {
        if (child_.pid > 0) {
            send("quit");
            child_wait(&child_, 5000);
        }
    }
    void send(const std::string& line) { ASSERT_TRUE(child_write(&child_, line + "\n")); }
    bool read_until(const std::string& prefix, std::vector<std::string>* lines = nullptr, int ms = TIMEOUT_MS) {
        return child_read_until(&child_, prefix, lines, ms);
    }
    // Lines that arrive within `ms` without any of them starting with `prefix`.
    bool nothing_starting(const std::string& prefix, int ms) {
        std::vector<std::string> lines;
        bool seen = read_until(prefix, &lines, ms);
        return !seen;
    }
    std::string bestmove_line(std::vector<std::string>* lines = nullptr, int ms = TIMEOUT_MS) {
        std::vector<std::string> got;
        if (!read_until("bestmove", &got, ms)) return "";
        if (lines) *lines = got;
        return got.back();
    }

    ChildProcess child_;
};

TEST_P(PlayTest, DepthSearchAnswersOnceWithLegalMoves) {
    const char* const fens[] = {
        START,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2P5/8/8/8/8/5kp1/K7 w - - 0 1",               // promotions on both sides
        "4k3/8/8/8/8/8/3q4/4K3 w - - 0 1",               // in check, one reply
        "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",  // mated: no reply
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        send(std::string("position fen ") + fen);
        send("go depth 6");
        std::string line = bestmove_line();
        if (std::string(fen).find("6Pq") != std::string::npos) {
            EXPECT_EQ(line, "bestmove 0000");
        } else {
            expect_legal_answer(fen, line);
        }
        // One answer only: the next line after isready is readyok.
        send("isready");
        std::string next;
        ASSERT_TRUE(child_read_line(&child_, &next, TIMEOUT_MS));
        EXPECT_EQ(next, "readyok");
    }
}

TEST_P(PlayTest, AnswersAreForThePositionLastSent) {
    // Missing trailing fields keep their defaults: white moves here, not black
    // in the game before.
    const char* const partial = "4k3/8/8/8/8/8/8/4K2R w K";
    send("position startpos moves e2e4");
    send(std::string("position fen ") + partial);
    send("go depth 2");
    expect_legal_answer("4k3/8/8/8/8/8/8/4K2R w K - 0 1", bestmove_line());

    // A refused FEN leaves nothing to search: every go answers with the null
    // move, never with a move of the position searched before, and the refused
    // line's moves are not played. A go with limits answers at once; an
    // infinite or ponder go waits for stop or ponderhit, as with a real search.
    const char* const refused[] = {
        "position fen 4k3/8/8/8/8/8/8/4KK2 w - - 0 1 moves e1d1",  // two white kings
        "position fen 4k3/8/8/8/8/8/8/4K3 - - - 0 1",             // no side to move
        "position fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",           // black, not to move, in check
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        send("position startpos moves e2e4");
        send("go depth 2");
        expect_legal_answer("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", bestmove_line());
        send(line);
        std::vector<std::string> lines;
        send("isready");
        ASSERT_TRUE(read_until("readyok", &lines));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("info string position refused: ", 0), 0u) << lines[0];
        for (const char* go : {"go depth 2", "go wtime 1000 btime 1000"}) {
            send(go);
            EXPECT_EQ(bestmove_line(), "bestmove 0000") << go;
        }
        struct Waiting {
            const char* go;
            const char* release;
        };
        for (const Waiting& w : {Waiting{"go infinite", "stop"}, Waiting{"go ponder", "ponderhit"},
                                 Waiting{"go ponder wtime 1000 btime 1000", "stop"}}) {
            SCOPED_TRACE(w.go);
            send(w.go);
            // Held back like a search's result: isready is answered, a go is ignored.
            send("isready");
            send("go depth 2");
            lines.clear();
            EXPECT_TRUE(read_until("readyok", &lines));
            EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
            for (const std::string& l : lines) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
            send(w.release);
            lines.clear();
            EXPECT_EQ(bestmove_line(&lines), "bestmove 0000");
            EXPECT_EQ(lines.size(), 1u) << lines.front();
            send("isready");
            std::string next;
            ASSERT_TRUE(child_read_line(&child_, &next, TIMEOUT_MS));
            EXPECT_EQ(next, "readyok") << "one answer only";
        }
    }
    send("position fen 4k3/8/8/8/8/8/8/4K2R b K - 0 1");
    send("go depth 2");
    expect_legal_answer("4k3/8/8/8/8/8/8/4K2R b K - 0 1", bestmove_line());
}

// With several threads the answer may come from a deeper, unfinished depth:
// its ponder move must still be a legal reply to the best move.
TEST_P(PlayTest, PonderMovesAreLegalWithSeveralThreads) {
    shell_test_setup();
    std::mt19937 random(2027);
    for (const char* threads : {"2", "8"}) {
        SCOPED_TRACE(threads);
        send(std::string("setoption name Number of Threads value ") + threads);
        for (int game = 0; game < 30; game++) {
            // A random game of up to 60 plies that has not ended.
            Board board;
            board_from_fen(&board, START);
            std::string line = "position startpos moves";
            int plies = (int)(random() % 60);
            for (int ply = 0; ply < plies; ply++) {
                MoveList list;
                movegen_legal(&list, &board);
                if (list.size <= 1) break;
                int move = list.move[random() % list.size];
                char text[MOVE_STRING_SIZE];
                move_to_string(move, text, sizeof text);
                line += std::string(" ") + text;
                Undo undo;
                board_make_move(&board, move, &undo);
            }
            char fen[128];
            board_to_fen(&board, fen, sizeof fen);
            SCOPED_TRACE(fen);
            send(line);
            send(game % 2 == 0 ? "go movetime 30" : "go depth 5");
            expect_legal_answer(fen, bestmove_line());
        }
    }
}

TEST_P(PlayTest, NoMoveAtTheRootAnswersNullMove) {
    // Stalemate and mate, each with the side to move helpless.
    for (const char* fen : {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}) {
        SCOPED_TRACE(fen);
        send(std::string("position fen ") + fen);
        send("go wtime 1000 btime 1000");
        EXPECT_EQ(bestmove_line(), "bestmove 0000");
        // A held-back search with no move answers the same at stop.
        send("go infinite");
        EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
        send("stop");
        EXPECT_EQ(bestmove_line(), "bestmove 0000");
    }
}

TEST_P(PlayTest, InfiniteWaitsForStop) {
    send("position startpos");
    send("go infinite");
    EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
    double start = now_ms();
    send("stop");
    std::string line = bestmove_line();
    double latency = now_ms() - start;
    expect_legal_answer(START, line);
    printf("stop to bestmove: %.1f ms\n", latency);
    EXPECT_LT(latency, 1000 * SLOW);
}

// A long search sends a time line (with its hashfull line) once a second by
// its own clock, and current-move lines once it has run long enough. The test
// reads until it has seen two time lines and a current-move line, however long
// a loaded machine takes, and judges the spacing by the times the engine reports.
TEST_P(PlayTest, PeriodicLinesDuringALongSearch) {
    send("setoption name Number of Threads value 1");
    send("position startpos");
    send("go infinite");
    std::vector<std::string> lines;
    int time_lines = 0, currmove_lines = 0;
    const double deadline = now_ms() + 30000.0 * SLOW;
    std::string line;
    // A time line is followed by its hashfull line: read that one too.
    auto more = [&] {
        return time_lines < 2 || currmove_lines == 0 || lines.back().rfind("info time ", 0) == 0;
    };
    while (more() && now_ms() < deadline &&
           child_read_line(&child_, &line, (int)std::max(1.0, deadline - now_ms()))) {
        ASSERT_NE(line.rfind("bestmove", 0), 0u) << line;
        lines.push_back(line);
        if (line.rfind("info time ", 0) == 0) time_lines++;
        if (line.rfind("info currmove ", 0) == 0) currmove_lines++;
    }
    send("stop");
    expect_legal_answer(START, bestmove_line());
    const std::regex time_form("info time ([0-9]+) nodes [0-9]+ nps [0-9]+ cpuload [0-9]+");
    const std::regex currmove_form("info currmove [a-h][1-8][a-h][1-8] currmovenumber [0-9]+");
    long previous = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        std::smatch m;
        if (lines[i].rfind("info time ", 0) == 0) {
            ASSERT_TRUE(std::regex_match(lines[i], m, time_form)) << lines[i];
            // Not before a second has passed since the last one, and not much later
            // than the next periodic check after it.
            long time = std::stol(m[1]);
            EXPECT_GE(time - previous, 1000) << lines[i];
            EXPECT_LT(time - previous, 1000 + 1000 * SLOW) << lines[i];
            previous = time;
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1].rfind("info hashfull ", 0), 0u) << lines[i + 1];
        }
        if (lines[i].rfind("info currmove ", 0) == 0) {
            EXPECT_TRUE(std::regex_match(lines[i], currmove_form)) << lines[i];
        }
    }
    EXPECT_GE(time_lines, 2);
    EXPECT_GT(currmove_lines, 0);
}

TEST_P(PlayTest, PonderWaitsForPonderhit) {
    send("position startpos moves e2e4");
    // The ponder search has a short budget; it counts from the start, so
    // ponderhit ends it soon after.
    send("go ponder movetime 200");
    EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
    send("ponderhit");
    std::string line = bestmove_line(nullptr, 2000 * SLOW);
    EXPECT_FALSE(line.empty()) << "no bestmove after ponderhit";
    expect_legal_answer("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", line);
}

TEST_P(PlayTest, PonderhitAfterTheSearchEndedAnswersAtOnce) {
    // Bare kings: every depth is done at once, so the search ends by itself
    // long before the ponderhit and its result waits.
    send("position fen 8/8/3k4/8/8/4K3/8/8 w - - 0 1");
    send("go ponder");
    EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS + 600));
    double start = now_ms();
    send("ponderhit");
    std::string line = bestmove_line(nullptr, 1000 * SLOW);
    printf("ponderhit to bestmove: %.1f ms\n", now_ms() - start);
    expect_legal_answer("8/8/3k4/8/8/4K3/8/8 w - - 0 1", line);
}

TEST_P(PlayTest, IsreadyDuringASearchIsAnsweredAtOnce) {
    send("position startpos");
    send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double start = now_ms();
    send("isready");
    std::vector<std::string> lines;
    ASSERT_TRUE(read_until("readyok", &lines, 1000 * SLOW));
    printf("isready to readyok during a search: %.1f ms\n", now_ms() - start);
    for (const std::string& line : lines) EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
    send("stop");
    expect_legal_answer(START, bestmove_line());
}

// A command that reaches the engine in pieces is handled when its line feed
// arrives; until then the search goes on, and ends by its own limits.
TEST_P(PlayTest, CommandsInPiecesDoNotHoldUpTheSearch) {
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    auto put = [&](const std::string& text) { ASSERT_TRUE(child_write(&child_, text)); };
    send("position startpos");
    send("go movetime 300");
    pause();
    put("isr");
    std::vector<std::string> lines;
    std::string line = bestmove_line(&lines, 5000 * SLOW);
    ASSERT_FALSE(line.empty()) << "the search waited for the rest of a line";
    expect_legal_answer(START, line);
    for (const std::string& l : lines) EXPECT_NE(l, "readyok");
    put("eady\n");
    EXPECT_TRUE(read_until("readyok", nullptr, 5000 * SLOW));

    // Completed during a search, the pieces are obeyed at once.
    send("go infinite");
    pause();
    put("isr");
    pause();
    put("eady\n");
    lines.clear();
    ASSERT_TRUE(read_until("readyok", &lines, 5000 * SLOW));
    for (const std::string& l : lines) EXPECT_NE(l.rfind("bestmove", 0), 0u) << l;
    put("st");
    EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
    put("op\n");
    expect_legal_answer(START, bestmove_line(nullptr, 5000 * SLOW));
}

TEST_P(PlayTest, CommandsDuringASearchChangeNothing) {
    send("position startpos");
    send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send("setoption name MultiPV value 3");
    send("position fen 4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    send("go depth 1");
    send("ucinewgame");
    EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
    send("stop");
    expect_legal_answer(START, bestmove_line());
    // The ignored go sent no second answer, the position stayed, and so did the option.
    send("go depth 3");
    expect_legal_answer(START, bestmove_line());
    send("uci");
    std::vector<std::string> lines;
    ASSERT_TRUE(read_until("uciok", &lines));
    bool found = false;
    for (const std::string& line : lines) {
        EXPECT_NE(line.rfind("bestmove", 0), 0u) << line;
        if (line.rfind("option name MultiPV ", 0) == 0) {
            found = true;
            EXPECT_NE(line.find("default 1 "), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(found);
}

TEST_P(PlayTest, GoMateFindsTheMate) {
    // Mates in three, checked by the referee engine.
    struct Case {
        const char* fen;
        const char* first_move;
    };
    const Case cases[] = {
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "f6a6"},
        {"2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", "b1g6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        send(std::string("position fen ") + c.fen);
        send("go mate 3");
        std::vector<std::string> lines;
        std::string line = bestmove_line(&lines);
        expect_legal_answer(c.fen, line);
        EXPECT_EQ(words(line)[1], c.first_move);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines[lines.size() - 2].find(" score mate 3 "), std::string::npos) << lines[lines.size() - 2];
    }
}

// Three lines per depth, each for a different root move: in the start position
// the three best moves score alike; in the Italian opening they differ, so a
// line that borrowed another's moves would show.
TEST_P(PlayTest, MultiPvReportsThreeLines) {
    // One thread: with more, a helper that reaches the depth first may end the
    // search before the main thread has reported every line of a depth.
    send("setoption name Number of Threads value 1");
    send("setoption name MultiPV value 3");
    for (const char* fen : {START, "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"}) {
        SCOPED_TRACE(fen);
        send(std::string("position fen ") + fen);
        send("go depth 8");
        std::vector<std::string> lines;
        expect_legal_answer(fen, bestmove_line(&lines));
        bool seen[4] = {false, false, false, false};
        // The latest first move of each line, by depth.
        std::map<int, std::map<int, std::string>> first_moves;
        for (const std::string& line : lines) {
            std::vector<std::string> w = words(line);
            if (w.size() > 4 && w[0] == "info" && w[1] == "multipv" && w[3] == "depth") {
                int n = std::stoi(w[2]);
                ASSERT_GE(n, 1) << line;
                ASSERT_LE(n, 3) << line;
                seen[n] = true;
                auto pv = std::find(w.begin(), w.end(), "pv");
                ASSERT_TRUE(pv != w.end() && pv + 1 != w.end()) << line;
                first_moves[std::stoi(w[4])][n] = *(pv + 1);
            }
        }
        EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
        int full_depths = 0;
        for (const auto& [depth, by_line] : first_moves) {
            if (by_line.size() < 3) continue;
            full_depths++;
            std::set<std::string> distinct;
            for (const auto& [n, move] : by_line) distinct.insert(move);
            EXPECT_EQ(distinct.size(), 3u) << "depth " << depth;
        }
        EXPECT_GT(full_depths, 0);
    }
}

// Every depth shows the N best root moves found, ranked, each with an exact
// score, and the answer is line 1's. In the first two positions the root
// list's order after a depth differs from the order of the scores; the last
// has fewer legal moves than lines asked for.
TEST_P(PlayTest, MultiPvShowsTheBestMovesRanked) {
    send("setoption name Number of Threads value 1");
    send("setoption name MultiPV value 3");
    struct Case {
        const char* fen;
        int lines;
    };
    const Case cases[] = {
        {"1kr5/3n4/q3p2p/p2n2p1/PppB1P2/5BP1/1P2Q2P/3R2K1 w - - 0 1", 3},
        {"r3r1k1/2q3p1/p2p1p2/3P2p1/n2B2P1/8/P1PQ3P/K2R1R2 b - - 0 1", 3},
        {"7k/8/8/8/8/8/8/K6q w - - 0 1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        send("ucinewgame");
        send(std::string("position fen ") + c.fen);
        send("go depth 9");
        std::vector<std::string> lines;
        expect_legal_answer(c.fen, bestmove_line(&lines, TIMEOUT_MS * SLOW));
        std::map<int, std::vector<MultiPvLine>> by_depth = expect_ranked_lines(lines, c.lines, 9);
        for (int d = 7; d <= 9; d++) EXPECT_EQ(by_depth.count(d), 1u) << "depth " << d;
    }
}

// Lines ended with CR LF, as interfaces on other systems send them, are the
// same commands.
TEST_P(PlayTest, CrLfLineEndingsAreObeyed) {
    auto send_crlf = [&](const std::string& line) { ASSERT_TRUE(child_write(&child_, line + "\r\n")); };
    send_crlf("isready");
    ASSERT_TRUE(read_until("readyok"));
    // Both moves are played: the answer is a move for white.
    send_crlf("position startpos moves e2e4 e7e5");
    send_crlf("go depth 5");
    const char* const after = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2";
    expect_legal_answer(after, bestmove_line());
    send_crlf("go infinite");
    EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
    send_crlf("stop");
    expect_legal_answer(after, bestmove_line(nullptr, 5000 * SLOW));
    // quit ends the program while its input is still open.
    send_crlf("quit");
    child_drain(&child_, nullptr, nullptr, 5000 * SLOW);
    EXPECT_EQ(child_.out_fd, -1) << "still running after quit";
    EXPECT_EQ(child_wait(&child_, 5000 * SLOW), 0);
    child_.pid = -1;
}

TEST_P(PlayTest, QuitDuringASearchExitsCleanly) {
    send("position startpos");
    send("go infinite");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    send("quit");
    EXPECT_EQ(child_wait(&child_, 5000 * SLOW), 0);
    child_.pid = -1;
}

// Positions where depth 1 alone is slow: every queen has captures, and the
// quiescence search below each root move is huge. With twelve queens depth 1
// takes some 0.1 s, with sixteen longer than any test waits.
const char* const SLOW_FIRST_DEPTH[] = {
    "rnbqkbnr/qq4qq/8/8/8/8/QQ4QQ/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w KQkq - 0 1",
};

// The answer waits for a whole depth 1, but no limit waits for it without end:
// a clock at most half of what is left, a movetime its own time, a node limit
// its count, and stop not at all. The answer is then the best root move
// searched so far (or the first legal move), with a ponder move only if legal.
TEST_P(PlayTest, LimitsHoldWhereDepthOneIsSlow) {
    struct Limit {
        const char* go;
        double within_ms;
    };
    const Limit limits[] = {
        {"go wtime 2000 btime 2000 winc 20 binc 20", 1000 + 1000.0 * SLOW},
        {"go movetime 100", 100 + 700.0 * SLOW},
        {"go nodes 10000", 1000.0 * SLOW},
    };
    for (int threads : {1, 4}) {
        send("setoption name Number of Threads value " + std::to_string(threads));
        for (const char* fen : SLOW_FIRST_DEPTH) {
            SCOPED_TRACE(std::string(fen) + ", threads " + std::to_string(threads));
            auto fresh = [&] {
                // Nothing from the last search in the table: depth 1 is slow again.
                send("ucinewgame");
                send(std::string("position fen ") + fen);
                send("isready");
                ASSERT_TRUE(read_until("readyok"));
            };
            for (const Limit& limit : limits) {
                SCOPED_TRACE(limit.go);
                fresh();
                double start = now_ms();
                send(limit.go);
                std::string line = bestmove_line(nullptr, 10000 * SLOW);
                double took = now_ms() - start;
                printf("%s, %d threads, %s: bestmove after %.0f ms\n", fen, threads, limit.go, took);
                expect_legal_answer(fen, line);
                EXPECT_LT(took, limit.within_ms);
            }
            for (const char* go : {"go infinite", "go wtime 60000 btime 60000"}) {
                SCOPED_TRACE(go);
                fresh();
                send(go);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                double start = now_ms();
                send("stop");
                std::string line = bestmove_line(nullptr, 10000 * SLOW);
                double took = now_ms() - start;
                printf("%s, %d threads, %s: stop to bestmove %.0f ms\n", fen, threads, go, took);
                expect_legal_answer(fen, line);
                EXPECT_LT(took, 1000.0 * SLOW);
            }
        }
    }
}

// An interface sends stop and then quit, or stop and at once the next
// position and go: during a slow depth 1 the quit ends the program, and the
// next search is obeyed, after the answer to the one stopped.
TEST_P(PlayTest, CommandsRightAfterStopAreObeyed) {
    const char* const fen = SLOW_FIRST_DEPTH[1];
    const char* const after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    for (const char* go : {"go infinite", "go wtime 60000 btime 60000"}) {
        SCOPED_TRACE(go);
        send(std::string("position fen ") + fen);
        send(go);
        EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
        ASSERT_TRUE(child_write(&child_, "stop\nposition startpos moves e2e4\ngo depth 4\nisready\n"));
        std::vector<std::string> lines;
        expect_legal_answer(fen, bestmove_line(&lines, 1000 * SLOW));
        for (const std::string& l : lines) EXPECT_NE(l, "readyok") << "isready answered before the stopped search";
        lines.clear();
        expect_legal_answer(after_e4, bestmove_line(&lines));
        std::string next;
        ASSERT_TRUE(child_read_line(&child_, &next, TIMEOUT_MS));
        EXPECT_EQ(next, "readyok");
    }
    send(std::string("position fen ") + fen);
    send("go infinite");
    EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
    ASSERT_TRUE(child_write(&child_, "stop\nquit\n"));
    EXPECT_EQ(child_wait(&child_, 5000 * SLOW), 0);
    child_.pid = -1;
}

// A movetime is kept as a hard limit (the answer comes before it runs out), on
// purpose: an interface forfeits an engine that answers late.
TEST_P(PlayTest, MovetimeIsKept) {
    const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    for (int movetime : {300, 0}) {
        SCOPED_TRACE(movetime);
        send(std::string("position fen ") + kiwipete);
        double start = now_ms();
        send("go movetime " + std::to_string(movetime));
        std::vector<std::string> lines;
        std::string line = bestmove_line(&lines);
        double took = now_ms() - start;
        expect_legal_answer(kiwipete, line);
        printf("go movetime %d: bestmove after %.1f ms\n", movetime, took);
        EXPECT_LT(took, movetime + 700 * SLOW);
        // The engine's own clock, in its last time line (just before the answer), is
        // free of the pipes and of this test's scheduling. The margin is one
        // periodic check late; a search that ran on to its second or third
        // limit (twice the movetime and more) would show.
        std::string time_line;
        for (const std::string& l : lines) {
            if (l.rfind("info time ", 0) == 0) time_line = l;
        }
        int reported = -1;
        ASSERT_EQ(sscanf(time_line.c_str(), "info time %d ", &reported), 1) << time_line;
        EXPECT_LE(reported, movetime + 100 * SLOW) << time_line;
    }
}

// Every spin option the program declares, set beyond its range (below min,
// 0, above max, very large, negative), then a clock search: the answer is a
// legal move within the clock. Out-of-range values are stored as given; the
// readers must cope (the sanitizer build catches reads past a table).
TEST_P(PlayTest, OutOfRangeSpinValuesStillGiveTimelyAnswers) {
    struct Spin {
        std::string name, default_value;
        long long min, max;
    };
    std::vector<Spin> spins;
    send("uci");
    std::vector<std::string> lines;
    ASSERT_TRUE(read_until("uciok", &lines));
    std::regex declaration("option name (.+) type spin default (-?[0-9]+) min (-?[0-9]+) max (-?[0-9]+)");
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_match(line, m, declaration))
            spins.push_back({m[1], m[2], std::stoll(m[3]), std::stoll(m[4])});
    }
    ASSERT_GT(spins.size(), 30u);
    const char* const fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    // An empty clock (where a zero share of nothing once divided 0 by 0) and a
    // short clock with increment (where a negative count of moves made the
    // limits negative). The empty clock must still be answered, and soon.
    struct Clock {
        const char* go;
        double answer_within_ms;
    };
    const Clock clocks[] = {{"go wtime 0 btime 0", 1000}, {"go wtime 500 btime 500 winc 100 binc 100", 500}};
    for (const Spin& spin : spins) {
        for (const std::string& value : {std::to_string(spin.min - 1), std::string("0"), std::to_string(spin.max + 1),
                                         std::string("99999999999999"), std::string("-3")}) {
            SCOPED_TRACE(spin.name + " = " + value);
            send("setoption name " + spin.name + " value " + value);
            for (const Clock& clock : clocks) {
                SCOPED_TRACE(clock.go);
                send(std::string("position fen ") + fen);
                // A large table takes its time to allocate; the clock starts at go.
                send("isready");
                ASSERT_TRUE(read_until("readyok"));
                double start = now_ms();
                send(clock.go);
                // A fixed search time is meant to override the clock.
                if (spin.name == "Search Time" && atoll(value.c_str()) > 0) send("stop");
                std::string line = bestmove_line(nullptr, 10000 * SLOW);
                double took = now_ms() - start;
                expect_legal_answer(fen, line);
                EXPECT_LT(took, clock.answer_within_ms * SLOW) << line;
            }
        }
        send("setoption name " + spin.name + " value " + spin.default_value);
    }
}

// The nodes of the result line sent just before the best move.
long long final_nodes(const std::vector<std::string>& lines) {
    for (size_t i = lines.size(); i-- > 0;) {
        std::vector<std::string> w = words(lines[i]);
        auto at = std::find(w.begin(), w.end(), "nodes");
        if (lines[i].rfind("info depth ", 0) == 0 && at != w.end() && at + 1 != w.end()) return std::stoll(*(at + 1));
    }
    return -1;
}

// "go nodes N" ends the search once the threads have searched N nodes between
// them (each looks at the sum every 128 of its own nodes), and on one thread
// the same position and count give the same answer every time: fixed-node
// games are reproducible.
TEST_P(PlayTest, NodeLimitEndsTheSearchReproducibly) {
    const char* const kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    for (int threads : {1, 4}) {
        send("setoption name Number of Threads value " + std::to_string(threads));
        // Depth 1 alone takes some 24 000 nodes here. Several threads may pass
        // 40 000 together before one of them has finished it: the limit holds
        // all the same, and the answer is then the best root move searched.
        for (long long limit : {40000LL, 400000LL}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(limit) + " nodes");
            std::set<std::string> answers;
            std::set<long long> counts;
            for (int run = 0; run < 3; run++) {
                send("ucinewgame");
                send(std::string("position fen ") + kiwipete);
                send("go nodes " + std::to_string(limit));
                std::vector<std::string> lines;
                std::string line = bestmove_line(&lines);
                expect_legal_answer(kiwipete, line);
                long long nodes = final_nodes(lines);
                EXPECT_GE(nodes, limit);
                EXPECT_LE(nodes, limit + 300 * threads);
                answers.insert(words(line)[1]);
                counts.insert(nodes);
            }
            if (threads == 1) {
                EXPECT_EQ(answers.size(), 1u);
                EXPECT_EQ(counts.size(), 1u);
            }
        }
    }
    // The other limits of the command still apply: here the depth comes first.
    send("position startpos");
    send("go nodes 100000000 depth 4");
    std::vector<std::string> lines;
    expect_legal_answer(START, bestmove_line(&lines));
    EXPECT_LT(final_nodes(lines), 100000000);
    // Held back like any ponder search, then ended by its nodes once it is a normal one.
    send("go ponder nodes 20000");
    EXPECT_TRUE(nothing_starting("bestmove", QUIET_MS));
    send("ponderhit");
    expect_legal_answer(START, bestmove_line());
}

// "searchmoves" limits the root to the legal moves it names; tokens that are
// no legal move are passed over, and a list without one searches every move.
TEST_P(PlayTest, SearchmovesLimitsTheRoot) {
    struct Case {
        const char* go;
        std::set<std::string> allowed;  // empty: any legal move, with a note
    };
    const Case cases[] = {
        {"go depth 5 searchmoves a2a3 h2h3", {"a2a3", "h2h3"}},
        {"go searchmoves b1a3 depth 4", {"b1a3"}},
        {"go depth 4 searchmoves e2e5 e7e5 xyzzy h2h4 h2h4", {"h2h4"}},
        {"go movetime 100 searchmoves g1h3", {"g1h3"}},
        {"go depth 3 searchmoves e2e5 a1a1", {}},
    };
    for (int threads : {1, 3}) {
        send("setoption name Number of Threads value " + std::to_string(threads));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.go) + ", threads " + std::to_string(threads));
            send("position startpos");
            send(c.go);
            std::vector<std::string> lines;
            std::string line = bestmove_line(&lines);
            expect_legal_answer(START, line);
            bool noted = false;
            for (const std::string& l : lines) noted = noted || l.rfind("info string searchmoves", 0) == 0;
            if (c.allowed.empty()) {
                EXPECT_TRUE(noted);
            } else {
                EXPECT_FALSE(noted);
                EXPECT_EQ(c.allowed.count(words(line)[1]), 1u) << line;
                // Every line's first move is one of the list.
                for (const std::string& l : lines) {
                    std::vector<std::string> w = words(l);
                    auto pv = std::find(w.begin(), w.end(), "pv");
                    if (pv != w.end() && pv + 1 != w.end()) {
                        EXPECT_EQ(c.allowed.count(*(pv + 1)), 1u) << l;
                    }
                }
            }
        }
    }
    // MultiPV counts among the listed moves: two moves give two lines.
    send("setoption name Number of Threads value 1");
    send("setoption name MultiPV value 3");
    send("position startpos");
    send("go depth 8 searchmoves d2d4 g1f3");
    std::vector<std::string> lines;
    expect_legal_answer(START, bestmove_line(&lines));
    std::set<std::string> multipv_moves;
    for (const std::string& l : lines) {
        std::vector<std::string> w = words(l);
        if (w.size() < 3 || w[1] != "multipv") continue;
        EXPECT_LE(std::stoi(w[2]), 2) << l;
        auto pv = std::find(w.begin(), w.end(), "pv");
        if (pv != w.end() && pv + 1 != w.end()) multipv_moves.insert(*(pv + 1));
    }
    EXPECT_EQ(multipv_moves, (std::set<std::string>{"d2d4", "g1f3"}));
    expect_ranked_lines(lines, 2, 8);
}

// Scripts and match runners end the input right after their last go, over a
// pipe or from a file: the search still answers, once and with a legal move,
// and the program then ends with exit code 0. A search that would wait for
// stop or ponderhit is stopped by the end of the input; a result already held
// back is sent.
class EndOfInputTest : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv_end_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    struct Run {
        int exit_code = -1;
        std::string out, err;
    };
    Run over_pipe(const std::string& input) {
        Run r;
        r.exit_code = run_with_input({GetParam().path}, input, &r.out, &r.err, TIMEOUT_MS);
        return r;
    }
    Run from_file(const std::string& input) {
        std::filesystem::path path = dir_ / "commands.txt";
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        Run r;
        if (f == nullptr) return r;
        fwrite(input.data(), 1, input.size(), f);
        fclose(f);
        ChildProcess child;
        EXPECT_TRUE(child_start_reading(&child, {GetParam().path}, path.string()));
        child_drain(&child, &r.out, &r.err, TIMEOUT_MS);
        r.exit_code = child_wait(&child, 5000);
        return r;
    }

    std::filesystem::path dir_;
};

// The answer is the last line, and the only bestmove.
void expect_one_answer_at_the_end(const std::string& out, const char* fen) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    int answers = 0;
    while (std::getline(in, line)) {
        lines.push_back(line);
        if (line.rfind("bestmove", 0) == 0) answers++;
    }
    EXPECT_EQ(answers, 1) << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
    ASSERT_FALSE(lines.empty());
    if (fen == nullptr) {
        EXPECT_EQ(lines.back(), "bestmove 0000");
    } else {
        expect_legal_answer(fen, lines.back());
    }
}

TEST_P(EndOfInputTest, TheLastGoIsAnswered) {
    const char* const after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
    const char* const mate_in_3 = "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1";
    const char* const bare_kings = "8/8/3k4/8/8/4K3/8/8 w - - 0 1";
    struct Case {
        std::string commands;
        const char* fen;  // where the answer must be legal; null: "bestmove 0000"
    };
    const Case cases[] = {
        {"position startpos moves e2e4\ngo depth 6\n", after_e4},
        {"position startpos moves e2e4\r\ngo depth 6", after_e4},  // no line feed at the end
        {"position startpos moves e2e4\ngo movetime 200\n", after_e4},
        {"position startpos moves e2e4\ngo nodes 50000\n", after_e4},
        {"position startpos moves e2e4\ngo wtime 3000 btime 3000\n", after_e4},
        {std::string("position fen ") + mate_in_3 + "\ngo mate 3\n", mate_in_3},
        // Lines after the go are still handled before the end.
        {"position startpos moves e2e4\ngo depth 7\nisready\n", after_e4},
        {"position startpos moves e2e4\ngo ponder movetime 200\nponderhit\n", after_e4},
        // Searches that would wait for stop or ponderhit.
        {"position startpos moves e2e4\ngo infinite\n", after_e4},
        {"position startpos moves e2e4\ngo ponder\n", after_e4},
        {"position startpos moves e2e4\ngo ponder wtime 60000 btime 60000\n", after_e4},
        // Bare kings: the search ends by itself and its result is held back.
        {std::string("position fen ") + bare_kings + "\ngo infinite\n", bare_kings},
        {std::string("position fen ") + bare_kings + "\ngo ponder\n", bare_kings},
        // A refused position is answered without a move.
        {"position startpos moves e2e4\ngo depth 2\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1\ngo infinite\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.commands));
        const std::string input = "isready\n" + c.commands;
        for (bool file : {false, true}) {
            SCOPED_TRACE(file ? "from a file" : "over a pipe");
            Run r = file ? from_file(input) : over_pipe(input);
            EXPECT_EQ(r.exit_code, 0);
            if (c.fen == nullptr) {
                // The refused position's search before it answered too.
                std::string last = r.out.substr(r.out.rfind("bestmove"));
                expect_one_answer_at_the_end(last, nullptr);
            } else {
                expect_one_answer_at_the_end(r.out, c.fen);
                EXPECT_EQ(r.err, "");
            }
        }
    }
}

// The end comes while an infinite or ponder search runs: it answers at once.
TEST_P(EndOfInputTest, EndDuringAWaitingSearchStopsIt) {
    for (const char* go : {"go infinite", "go ponder", "go ponder wtime 60000 btime 60000"}) {
        SCOPED_TRACE(go);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {GetParam().path}));
        ASSERT_TRUE(child_write(&child, std::string("position startpos\n") + go + "\n"));
        std::vector<std::string> lines;
        EXPECT_FALSE(child_read_until(&child, "bestmove", &lines, QUIET_MS));
        double start = now_ms();
        child_close_input(&child);
        lines.clear();
        ASSERT_TRUE(child_read_until(&child, "bestmove", &lines, 1000 * SLOW));
        printf("%s: end of input to bestmove: %.1f ms\n", go, now_ms() - start);
        expect_legal_answer(START, lines.back());
        std::string out, err;
        child_drain(&child, &out, &err, TIMEOUT_MS);
        EXPECT_EQ(out, "") << "nothing after the answer";
        EXPECT_EQ(child_wait(&child, 5000), 0);
    }
}

// The end of the input also ends the wait for a slow depth 1: an infinite
// search answers at once, a timed one within its clock.
TEST_P(EndOfInputTest, EndEndsTheWaitForASlowFirstDepth) {
    const char* const fen = SLOW_FIRST_DEPTH[1];
    struct Case {
        const char* go;
        double within_ms;
    };
    for (const Case& c : {Case{"go infinite", 1000.0 * SLOW}, Case{"go wtime 2000 btime 2000", 1000 + 1000.0 * SLOW}}) {
        SCOPED_TRACE(c.go);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {GetParam().path}));
        double start = now_ms();
        ASSERT_TRUE(child_write(&child, std::string("position fen ") + fen + "\n" + c.go + "\n"));
        child_close_input(&child);
        std::vector<std::string> lines;
        ASSERT_TRUE(child_read_until(&child, "bestmove", &lines, 10000 * SLOW));
        double took = now_ms() - start;
        printf("%s: end of input to bestmove: %.1f ms\n", c.go, took);
        expect_legal_answer(fen, lines.back());
        EXPECT_LT(took, c.within_ms);
        std::string out, err;
        child_drain(&child, &out, &err, TIMEOUT_MS);
        EXPECT_EQ(out, "") << "nothing after the answer";
        EXPECT_EQ(child_wait(&child, 5000), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, EndOfInputTest, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Programs, PlayTest, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<Program>& info) { return info.param.name; });

}  // namespace
