// The harness run as a program against the fake engine: each fault is caught
// and counted, and random games end by the rules with results the referee confirms.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/common/subprocess.h"
#include "tools/match/chess960.h"
#include "tools/match/game.h"
#include "tools/match/pgn.h"

namespace {

struct RunResult {
    int exit_code;
    std::string out, err;
};

RunResult run_match(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORVMATCH_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r;
    r.exit_code = run_with_input(argv, "", &r.out, &r.err, 60000);
    return r;
}

std::string fake(const std::string& mode) { return std::string(FAKE_ENGINE_PATH) + " " + mode; }

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool ends_with(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The counts of the "faults:" line: illegal moves, time losses, crashes.
std::vector<int> fault_counts(const std::string& out) {
    for (const std::string& line : lines_of(out)) {
        int a, b, c;
        if (sscanf(line.c_str(), "faults: illegal moves %d, time losses %d, crashes %d", &a, &b, &c) == 3) {
            return {a, b, c};
        }
    }
    return {};
}

// +wins =draws -losses of one engine's summary line.
std::vector<int> score_of(const std::string& out, const std::string& label) {
    for (const std::string& line : lines_of(out)) {
        size_t at = line.find(": +");
        int w, d, l;
        if (starts_with(line, label + " ") && at != std::string::npos &&
            sscanf(line.c_str() + at, ": +%d =%d -%d", &w, &d, &l) == 3) {
            return {w, d, l};
        }
    }
    return {};
}

// The line after the first one that starts with the prefix.
std::string line_after(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines = lines_of(out);
    for (size_t i = 0; i + 1 < lines.size(); i++) {
        if (starts_with(lines[i], prefix)) return lines[i + 1];
    }
    return "";
}

struct FaultCase {
    const char* name;
    const char* mode;         // of the faulty engine2
    std::vector<std::string> extra;
    std::vector<int> faults;  // illegal, time, crash
    const char* reason;       // in every game line
};

const FaultCase FAULT_CASES[] = {
    {"Illegal", "illegal 3", {}, {2, 0, 0}, "(illegal move \""},
    {"NullMove", "null 2", {}, {2, 0, 0}, "(illegal move \"0000\" by"},
    {"Late", "sleep 2", {"--tc", "0.3+0.01"}, {0, 2, 0}, "(time forfeit by"},
    // The fake sleeps its movetime + 200 ms: a forfeit beyond the margin shows
    // that the movetime reached it.
    {"LateAtMovetime", "sleep 2", {"--movetime", "300", "--margin", "100"}, {0, 2, 0}, "(time forfeit by Bad ("},
    {"Crash", "crash 2", {}, {0, 0, 2}, "(crash of Bad (killed by signal 6"},
    {"Hang", "hang 1", {"--tc", "0.3+0.01", "--grace", "200"}, {0, 0, 2}, "(no bestmove from"},
    {"HangAtMovetime", "hang 1", {"--movetime", "100", "--grace", "200"}, {0, 0, 2},
     "(no bestmove from Bad within movetime + 200 ms)"},
    {"EndlessInfo", "chatter 1", {"--tc", "0.3+0.01", "--grace", "200"}, {0, 0, 2}, "(no bestmove from"},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.mode; }

class OrvmatchFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(OrvmatchFault, LosesTheGameAndFailsTheRun) {
    const FaultCase& c = GetParam();
    std::vector<std::string> args = {"--engine1", fake("random"), "--engine2", fake(c.mode), "--name1", "Good",
                                     "--name2", "Bad", "--games", "2"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    bool clock_given = false;
    for (const std::string& a : args) clock_given = clock_given || a == "--tc" || a == "--movetime";
    if (!clock_given) args.insert(args.end(), {"--tc", "1+0.01"});
    RunResult r = run_match(args);
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(fault_counts(r.out), c.faults) << r.out;
    EXPECT_EQ(score_of(r.out, "engine1"), (std::vector<int>{2, 0, 0})) << r.out;
    EXPECT_EQ(score_of(r.out, "engine2"), (std::vector<int>{0, 0, 2}));
    // Bad plays black in game 1 and white in game 2; a crashed or hung engine
    // is started afresh for game 2.
    EXPECT_NE(r.out.find("game 1/2: Good - Bad 1-0 " + std::string(c.reason)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("game 2/2: Bad - Good 0-1 " + std::string(c.reason)), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Modes, OrvmatchFault, ::testing::ValuesIn(FAULT_CASES),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST(OrvmatchFaults, OptionsReachTheEngine) {
    // The faulty behaviour is switched on only by the setoption lines.
    RunResult r = run_match({"--engine1", fake("random"), "--engine2", fake("random"), "--games", "2",
                             "--option2", "Fault Mode=null", "--option2", "Fault Move=2"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(fault_counts(r.out), (std::vector<int>{2, 0, 0})) << r.out;
    EXPECT_EQ(score_of(r.out, "engine2"), (std::vector<int>{0, 0, 2})) << r.out;
}

TEST(OrvmatchFaults, CountedOverGamesPlayedAtOnce) {
    // Every slot's crashed engine is restarted and its faults reach the summary.
    // Its slots run on threads of their own: also run under ThreadSanitizer.
    RunResult r = run_match({"--engine1", fake("random"), "--engine2", fake("crash 2"), "--games", "6",
                             "--concurrency", "3"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_EQ(fault_counts(r.out), (std::vector<int>{0, 0, 6})) << r.out;
    EXPECT_EQ(score_of(r.out, "engine1"), (std::vector<int>{6, 0, 0})) << r.out;
    EXPECT_NE(r.out.find("elo: +inf +/- inf (95%), score 100.0% (+6 =0 -0), 6 games"), std::string::npos) << r.out;
}

TEST(OrvmatchFaults, MarginAndNoFailFlag) {
    // A move 200 ms late is forgiven by a wide enough margin.
    RunResult r = run_match({"--engine1", fake("random"), "--engine2", fake("sleep 1"), "--games", "1",
                             "--tc", "0.3+0.01", "--margin", "1000", "--max-plies", "8"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(fault_counts(r.out), (std::vector<int>{0, 0, 0})) << r.out;

    // At a fixed movetime the margin forgives the same: 50 + 200 ms asleep, 50 + 1000 allowed.
    r = run_match({"--engine1", fake("random"), "--engine2", fake("sleep 1"), "--games", "1", "--movetime", "50",
                   "--margin", "1000", "--max-plies", "8"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(fault_counts(r.out), (std::vector<int>{0, 0, 0})) << r.out;
    EXPECT_NE(r.out.find("summary: 1 games at movetime 50 ms"), std::string::npos) << r.out;

    r = run_match({"--engine1", fake("random"), "--engine2", fake("illegal 1"), "--games", "1", "--no-fail"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(fault_counts(r.out), (std::vector<int>{1, 0, 0})) << r.out;
}

TEST(OrvmatchSetup, BrokenSetupsAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"--engine1", "/nonexistent/engine", "--engine2", fake("random")},
        {"--engine1", "/bin/cat", "--engine2", fake("random"), "--handshake", "300"},
        {"--engine1", fake("random")},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--tc", "fast"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--max-plies", "5000"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--openings", "/nonexistent/file"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--colour", "blue"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--concurrency", "0"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--concurrency", "2.5"},
        {"--engine1", "/nonexistent/engine", "--engine2", fake("random"), "--concurrency", "3"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--movetime", "0"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--tc", "1+0.01", "--movetime", "100"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--sprt", "15,0"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--sprt", "0,15,0.05"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--sprt", "0,15,0.6,0.5"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--sprt", "0,15x"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--sprt", "0,15", "--sprt-min-games", "-1"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--sprt", "0,15", "--sprt-min-games", "2.5"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--chess960", "--openings", OPENINGS_PATH},
        {"--engine1", fake("random"), "--engine2", fake("standard"), "--chess960"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--chess960", "--chess960-seed", "-1"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--chess960", "--chess960-seed", "1x"},
        {"--engine1", fake("random"), "--engine2", fake("random"), "--chess960-seed", "5"},
    };
    for (const auto& args : cases) {
        RunResult r = run_match(args);
        EXPECT_EQ(r.exit_code, 2) << args.back() << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find("orvmatch: "), std::string::npos) << r.err;
    }
}

// The sequential test against a fake that loses every game in which its fifth
// move comes inside the 9-ply cap, that is, every game it plays white in; as
// black it reaches the cap after 4 moves, a draw. The first engine's results run
// draw, win, draw, win, ... when the fake is engine 2, and loss, draw, loss, ...
// when it is engine 1. With bounds 0,100 (s0 = 0.5, s1 = 0.6400650) and
// ln 19 = 2.9444 (worked out in stats_test.cpp, LLR = N (s1 - s0)(2 s - s0 - s1) / (2 var)):
//   +k =k: s = 0.75, var = 0.0625, LLR = 2k * 0.1400650 * 0.3599350 / 0.125 = 0.8066287 k:
//     6 games 2.42, 7 games (+3 =4) 2.31, 8 games 3.23: H1 after 8 games.
//   =1 -1: s = 0.25, var = 0.0625, LLR = 2 * 0.1400650 * (0.5 - 1.1400650) / 0.125 = -1.43;
//     3 games (=1 -2) -3.05: H0 after 3 games.
//   With at least 12 games before a verdict: +6 =6, 6 * 0.8066287 = 4.84.
struct SprtCase {
    const char* name;
    bool fake_first;   // the faulty fake is engine 1
    int min_games;     // --sprt-min-games, 0 for none
    int games;         // played before the test decides
    const char* verdict;
};

const SprtCase SPRT_CASES[] = {
    {"H1", false, 0, 8, "sprt: H1 accepted (elo >= 100), llr +3.23 (-2.94, +2.94)"},
    {"H0", true, 0, 3, "sprt: H0 accepted (elo <= 0), llr -3.05 (-2.94, +2.94)"},
    {"H1 not before 12 games", false, 12, 12, "sprt: H1 accepted (elo >= 100), llr +4.84 (-2.94, +2.94)"},
};

TEST(OrvmatchSprt, StopsOnceTheResultIsClear) {
    for (const SprtCase& c : SPRT_CASES) {
        SCOPED_TRACE(c.name);
        std::string bad = fake("illegal 5"), good = fake("random");
        std::vector<std::string> args = {"--engine1", c.fake_first ? bad : good, "--engine2", c.fake_first ? good : bad,
                                         "--games", "100", "--max-plies", "9", "--sprt", "0,100", "--no-fail"};
        if (c.min_games > 0) {
            args.push_back("--sprt-min-games");
            args.push_back(std::to_string(c.min_games));
        }
        RunResult r = run_match(args);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        std::vector<std::string> game_lines;
        for (const std::string& line : lines_of(r.out)) {
            if (starts_with(line, "game ")) game_lines.push_back(line);
        }
        ASSERT_EQ((int)game_lines.size(), c.games) << r.out;
        for (int k = 0; k < c.games; k++) {
            // The fake loses as white and draws as black; each line shows the test's state.
            bool fake_white = (k % 2 == 0) == c.fake_first;
            EXPECT_NE(game_lines[k].find(fake_white ? " 0-1 (illegal move" : " 1/2-1/2 (maximum length)"),
                      std::string::npos)
                << game_lines[k];
            EXPECT_TRUE(ends_with(game_lines[k], " (-2.94, +2.94)")) << game_lines[k];
        }
        EXPECT_NE(r.out.find("summary: " + std::to_string(c.games) + " games at"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("\n") + c.verdict + "\n"), std::string::npos) << r.out;
    }
    // Games played at once: those under way when the test decides still count.
    RunResult r = run_match({"--engine1", fake("random"), "--engine2", fake("illegal 5"), "--games", "100",
                             "--max-plies", "9", "--sprt", "0,100", "--no-fail", "--concurrency", "2"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    int game_lines = 0;
    for (const std::string& line : lines_of(r.out)) game_lines += starts_with(line, "game ");
    // In the order the games end, +3 =1 already crosses (LLR 3.65); the schedule's order needs 8.
    EXPECT_GE(game_lines, 4) << r.out;
    EXPECT_LE(game_lines, 12) << r.out;
    EXPECT_NE(r.out.find("summary: " + std::to_string(game_lines) + " games at"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nsprt: H1 accepted (elo >= 100), llr "), std::string::npos) << r.out;
}

// The referee's view of a position: side to move, legal move count, checkers, FEN and key.
struct RefereeView {
    char side;
    long legal_moves;
    bool in_check;
    std::string fen, key;
};

RefereeView referee_view(ChildProcess* referee, const std::string& position) {
    RefereeView v = {'?', -1, false, "", ""};
    std::vector<std::string> lines;
    child_write(referee, position + "\nd\ngo perft 1\n");
    child_read_until(referee, "Nodes searched", &lines, 10000);
    for (const std::string& l : lines) {
        if (l.compare(0, 5, "Fen: ") == 0) v.fen = l.substr(5);
        if (l.compare(0, 5, "Key: ") == 0) v.key = l.substr(5);
        if (l.compare(0, 10, "Checkers: ") == 0) v.in_check = l.find_first_not_of(' ', 10) != std::string::npos;
        if (l.compare(0, 16, "Nodes searched: ") == 0) v.legal_moves = atol(l.c_str() + 16);
    }
    std::istringstream fen(v.fen);
    std::string field;
    fen >> field >> field;
    v.side = field.empty() ? '?' : field[0];
    return v;
}

// Random games must end by a rule, and the referee must agree with the rule
// and the result from the moves the harness printed.
TEST(OrvmatchGames, RandomGamesEndByRulesTheRefereeConfirms) {
    std::string pgn = testing::TempDir() + "orvmatch_random.pgn";
    unlink(pgn.c_str());
    const int games = 10;
    RunResult r = run_match({"--engine1", fake("random seed 1"), "--engine2", fake("random seed 2"), "--games",
                             std::to_string(games), "--tc", "1+0.01", "--verbose", "--pgn", pgn});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(fault_counts(r.out), (std::vector<int>{0, 0, 0}));
    std::vector<int> s1 = score_of(r.out, "engine1"), s2 = score_of(r.out, "engine2");
    ASSERT_EQ(s1.size(), 3u);
    ASSERT_EQ(s2.size(), 3u);
    EXPECT_EQ(s1[0], s2[2]);
    EXPECT_EQ(s1[1], s2[1]);
    EXPECT_EQ(s1[2], s2[0]);
    EXPECT_EQ(s1[0] + s1[1] + s1[2], games);

    if (access(STOCKFISH_PATH, X_OK) != 0) GTEST_SKIP() << "no referee engine";
    ChildProcess referee;
    ASSERT_TRUE(child_start(&referee, {STOCKFISH_PATH}));
    std::vector<std::string> lines;
    child_write(&referee, "uci\nisready\n");
    ASSERT_TRUE(child_read_until(&referee, "readyok", &lines, 10000));

    std::vector<std::string> moves;
    int games_seen = 0;
    for (const std::string& line : lines_of(r.out)) {
        int ply = 0;
        char move[16];
        if (sscanf(line.c_str(), "  ply %d %15s", &ply, move) == 2) {
            ASSERT_EQ(ply, (int)moves.size() + 1) << line;
            moves.push_back(move);
            continue;
        }
        if (!starts_with(line, "game ")) continue;
        games_seen++;
        // "game K/N: WHITE - BLACK RESULT (REASON), PLIES plies, opening ..."
        std::string result;
        size_t open = std::string::npos;
        for (const char* mark : {" 1-0 (", " 0-1 (", " 1/2-1/2 ("}) {
            size_t at = line.find(mark);
            if (at != std::string::npos && at < open) {
                open = at + strlen(mark);
                result = std::string(mark).substr(1, strlen(mark) - 3);
            }
        }
        size_t close = line.find("), ", open);
        ASSERT_NE(close, std::string::npos) << line;
        std::string reason = line.substr(open, close - open);
        ASSERT_EQ(atoi(line.c_str() + close + 3), (int)moves.size()) << line;
        std::string position = "position startpos moves";
        for (const std::string& mv : moves) position += " " + mv;
        RefereeView end = referee_view(&referee, position);
        if (reason == "checkmate") {
            EXPECT_EQ(end.legal_moves, 0) << line;
            EXPECT_TRUE(end.in_check) << line;
            EXPECT_EQ(result, end.side == 'w' ? "0-1" : "1-0") << line;
        } else {
            EXPECT_EQ(result, "1/2-1/2") << line;
            EXPECT_GT(end.legal_moves, reason == "stalemate" ? -1 : 0) << line;
            if (reason == "stalemate") {
                EXPECT_EQ(end.legal_moves, 0) << line;
                EXPECT_FALSE(end.in_check) << line;
            } else if (reason == "fifty-move rule") {
                std::istringstream fen(end.fen);
                std::string f[5];
                for (std::string& x : f) fen >> x;
                int halfmoves = 0;
                fen >> halfmoves;
                EXPECT_GE(halfmoves, 100) << line << " " << end.fen;
            } else if (reason == "insufficient material") {
                std::string placement = end.fen.substr(0, end.fen.find(' '));
                EXPECT_EQ(placement.find_first_of("pPrRqQ"), std::string::npos) << end.fen;
            } else if (reason == "threefold repetition") {
                int seen = 0;
                for (size_t back = 0; back <= moves.size(); back += 2) {
                    std::string earlier = "position startpos moves";
                    for (size_t i = 0; i + back < moves.size(); i++) earlier += " " + moves[i];
                    if (referee_view(&referee, earlier).key == end.key) seen++;
                    if (seen == 3) break;
                }
                EXPECT_EQ(seen, 3) << line;
            } else {
                EXPECT_EQ(reason, "maximum length") << line;
                EXPECT_EQ((int)moves.size(), 600) << line;
            }
        }
        moves.clear();
    }
    EXPECT_EQ(games_seen, games);
    child_write(&referee, "quit\n");
    child_wait(&referee, 5000);

    std::ifstream pgn_file(pgn);
    std::stringstream pgn_text;
    pgn_text << pgn_file.rdbuf();
    std::string text = pgn_text.str();
    int results = 0;
    for (size_t at = text.find("[Result \""); at != std::string::npos; at = text.find("[Result \"", at + 1)) results++;
    EXPECT_EQ(results, games);
}

TEST(OrvmatchGames, OpeningsAlternateColoursAndCapLength) {
    std::string path = testing::TempDir() + "orvmatch_openings.txt";
    std::ofstream(path) << "# two lines\ne2e4 e7e5 g1f3\n4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\n";
    RunResult r = run_match({"--engine1", fake("random"), "--engine2", fake("random seed 5"), "--name1", "A",
                             "--name2", "B", "--games", "4", "--openings", path, "--max-plies", "12", "--verbose"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // Each line is played twice, the engines swapping colours; the first
    // engine move follows the opening's plies.
    const char* expected[] = {
        "game 1/4: A - B 1/2-1/2 (maximum length), 12 plies, opening line 2",
        "game 2/4: B - A 1/2-1/2 (maximum length), 12 plies, opening line 2",
        "game 3/4: A - B",
        "game 4/4: B - A",
    };
    for (const char* e : expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
    // Game 1 starts after white's third ply with B as black; game 3 starts from
    // the FEN, black (B again) to move; in game 4 A has black.
    ASSERT_FALSE(r.out.empty());
    std::string first = lines_of(r.out)[0];
    EXPECT_TRUE(starts_with(first, "  ply   4 ") && ends_with(first, " B")) << first;
    std::string game3 = line_after(r.out, "game 2/4");
    EXPECT_TRUE(starts_with(game3, "  ply   1 ") && ends_with(game3, " B")) << game3;
    std::string game4 = line_after(r.out, "game 3/4");
    EXPECT_TRUE(starts_with(game4, "  ply   1 ") && ends_with(game4, " A")) << game4;
    EXPECT_NE(r.out.find("opening line 3"), std::string::npos) << r.out;
}

// Games played at once keep each game's lines together, each game once with
// its opening and colours, and the totals equal what the game lines say.
// Also run under ThreadSanitizer, by its name.
TEST(OrvmatchGames, GamesAtOnceStayWholeAndAddUp) {
    std::string openings = testing::TempDir() + "orvmatch_concurrent_openings.txt";
    std::ofstream(openings) << "e2e4 e7e5\nd2d4 d7d5 c2c4\ng1f3\n";
    std::string pgn = testing::TempDir() + "orvmatch_concurrent.pgn";
    unlink(pgn.c_str());
    const int games = 12;
    RunResult r = run_match({"--engine1", fake("random seed 3"), "--engine2", fake("random seed 4"), "--name1",
                             "A", "--name2", "B", "--games", std::to_string(games), "--concurrency", "4",
                             "--openings", openings, "--verbose", "--pgn", pgn});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    const int opening_plies[] = {2, 3, 1};
    std::vector<int> seen(games + 1, 0);
    int wins = 0, draws = 0, losses = 0;  // of A, from the game lines
    int next_ply = 0;                      // of the game whose move lines are running, 0 before one
    int first_ply = 0;
    for (const std::string& line : lines_of(r.out)) {
        int ply = 0;
        if (sscanf(line.c_str(), "  ply %d", &ply) == 1) {
            if (next_ply == 0) {
                first_ply = ply;
            } else {
                EXPECT_EQ(ply, next_ply) << line;
            }
            next_ply = ply + 1;
            continue;
        }
        int k = 0, n = 0, plies = 0, opening = 0;
        char white[8], black[8], result[8];
        if (!starts_with(line, "game ")) continue;
        ASSERT_EQ(sscanf(line.c_str(), "game %d/%d: %7s - %7s %7s", &k, &n, white, black, result), 5) << line;
        ASSERT_TRUE(k >= 1 && k <= games) << line;
        seen[k]++;
        size_t at = line.find("), ");
        ASSERT_EQ(sscanf(line.c_str() + at, "), %d plies, opening line %d", &plies, &opening), 2) << line;
        int expected_opening = (k - 1) / 2 % 3;
        EXPECT_EQ(opening, expected_opening + 1) << line;
        EXPECT_EQ(std::string(white), k % 2 == 1 ? "A" : "B") << line;
        // The move lines just before belong to this game: from the first
        // engine move after the opening to its last ply.
        EXPECT_EQ(first_ply, opening_plies[expected_opening] + 1) << line;
        EXPECT_EQ(next_ply - 1, plies) << line;
        next_ply = 0;
        std::string res = result;
        bool a_white = k % 2 == 1;
        if (res == "1/2-1/2") {
            draws++;
        } else if ((res == "1-0") == a_white) {
            wins++;
        } else {
            losses++;
        }
    }
    for (int k = 1; k <= games; k++) EXPECT_EQ(seen[k], 1) << "game " << k;
    EXPECT_EQ(score_of(r.out, "engine1"), (std::vector<int>{wins, draws, losses})) << r.out;
    EXPECT_EQ(score_of(r.out, "engine2"), (std::vector<int>{losses, draws, wins})) << r.out;
    char counts[64];
    snprintf(counts, sizeof counts, "(+%d =%d -%d), %d games", wins, draws, losses, games);
    EXPECT_NE(r.out.find(counts), std::string::npos) << r.out;

    // One whole record per game: its tags come before its moves, each round once.
    std::ifstream pgn_file(pgn);
    std::string line;
    std::vector<int> rounds(games + 1, 0);
    int event = 0, blank_after_moves = 0;
    bool in_moves = false;
    while (std::getline(pgn_file, line)) {
        int round = 0;
        if (starts_with(line, "[Event ")) {
            EXPECT_FALSE(in_moves) << "tags inside a game's moves";
            event++;
        } else if (sscanf(line.c_str(), "[Round \"%d\"]", &round) == 1) {
            ASSERT_TRUE(round >= 1 && round <= games) << line;
            rounds[round]++;
        } else if (!line.empty() && line[0] != '[') {
            in_moves = true;
        } else if (line.empty() && in_moves) {
            in_moves = false;
            blank_after_moves++;
        }
    }
    EXPECT_EQ(event, games);
    EXPECT_EQ(blank_after_moves, games);
    for (int k = 1; k <= games; k++) EXPECT_EQ(rounds[k], 1) << "round " << k;
}

// One game of a Chess960 run as its lines show it.
struct Played960 {
    int number;                      // in the schedule, from 1
    std::string white;
    int start;                       // the start position's number
    std::vector<std::string> moves;  // from the --verbose lines
};

std::vector<Played960> games_of(const std::string& out) {
    std::vector<Played960> games;
    std::vector<std::string> moves;
    for (const std::string& line : lines_of(out)) {
        int ply = 0;
        char move[16];
        if (sscanf(line.c_str(), "  ply %d %15s", &ply, move) == 2) {
            moves.push_back(move);
            continue;
        }
        Played960 g;
        char white[16];
        if (sscanf(line.c_str(), "game %d/%*d: %15s", &g.number, white) != 2) continue;
        g.white = white;
        size_t at = line.find("opening chess960 ");
        g.start = at == std::string::npos ? -1 : atoi(line.c_str() + at + 17);
        g.moves = moves;
        moves.clear();
        games.push_back(g);
    }
    return games;
}

// Games in which our board, replaying the moves, sees either side castle.
int castled_in(const std::vector<Played960>& games) {
    int castled = 0;
    std::unique_ptr<MatchGame> board(new MatchGame);  // a Board is large
    for (const Played960& g : games) {
        bool any = false;
        EXPECT_TRUE(game_start(board.get(), chess960_fen(g.start), true));
        for (const std::string& m : g.moves) {
            Move move = game_find_move(board.get(), m);
            EXPECT_NE(move, MOVE_NONE) << "game " << g.number << ": " << m;
            if (move == MOVE_NONE) break;
            any = any || move_is_castle(move);
            game_play(board.get(), move);
        }
        castled += any;
    }
    return castled;
}

// N of "castling: N of M games", -1 without that line.
int castled_games(const std::string& out, int games) {
    for (const std::string& line : lines_of(out)) {
        int n = 0, m = 0;
        if (sscanf(line.c_str(), "castling: %d of %d games", &n, &m) == 2 && m == games) return n;
    }
    return -1;
}

// Every start position twice, the engines swapping colours, and games 2k - 1
// and 2k from the same one; the positions as the seed draws them.
void expect_both_colours_per_start(const std::vector<Played960>& games, int count, uint64_t seed) {
    ASSERT_EQ((int)games.size(), count);
    std::vector<int> drawn = chess960_draw(seed, (count + 1) / 2);
    std::vector<const Played960*> by_number(count + 1, nullptr);
    for (const Played960& g : games) {
        ASSERT_TRUE(g.number >= 1 && g.number <= count);
        by_number[g.number] = &g;
    }
    for (int k = 1; k <= count; k++) {
        ASSERT_NE(by_number[k], nullptr) << "game " << k;
        EXPECT_EQ(by_number[k]->start, drawn[(k - 1) / 2]) << "game " << k;
        if (k % 2 == 0) {
            EXPECT_NE(by_number[k]->white, by_number[k - 1]->white) << "game " << k;
        }
    }
}

// The referee, told it plays Chess960, lists every move the harness accepted
// among the legal moves of its position, castling written king takes rook.
void expect_moves_legal_by_referee(const std::vector<Played960>& games) {
    if (access(STOCKFISH_PATH, X_OK) != 0) GTEST_SKIP() << "no referee engine";
    ChildProcess referee;
    ASSERT_TRUE(child_start(&referee, {STOCKFISH_PATH}));
    std::vector<std::string> lines;
    child_write(&referee, "uci\nsetoption name UCI_Chess960 value true\nisready\n");
    ASSERT_TRUE(child_read_until(&referee, "readyok", &lines, 10000));
    for (const Played960& g : games) {
        std::string position = "position fen " + chess960_fen(g.start) + " moves";
        for (const std::string& move : g.moves) {
            lines.clear();
            child_write(&referee, position + "\ngo perft 1\n");
            ASSERT_TRUE(child_read_until(&referee, "Nodes searched", &lines, 10000));
            bool listed = false;
            for (const std::string& l : lines) listed = listed || l == move + ": 1";
            ASSERT_TRUE(listed) << "game " << g.number << ": " << position << " then " << move;
            position += " " + move;
        }
    }
    child_write(&referee, "quit\n");
    child_wait(&referee, 5000);
}

// The PGN record of each game: the Chess960 tags, and SAN that our reader
// turns back into the moves that were played.
void expect_pgn_replays(const std::string& path, const std::vector<Played960>& games) {
    static MatchGame replay;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    int setups = 0;
    for (size_t at = text.str().find("[SetUp \"1\"]"); at != std::string::npos;
         at = text.str().find("[SetUp \"1\"]", at + 1)) {
        setups++;
    }
    EXPECT_EQ(setups, (int)games.size());
    text.seekg(0);
    PgnGame pgn;
    int read = 0;
    while (pgn_read_game(text, &pgn)) {
        read++;
        ASSERT_TRUE(pgn.round >= 1 && pgn.round <= (int)games.size());
        const Played960* g = nullptr;
        for (const Played960& x : games) g = x.number == pgn.round ? &x : g;
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(pgn.variant, "Chess960");
        EXPECT_TRUE(pgn_is_chess960(&pgn));
        EXPECT_EQ(pgn.fen, chess960_fen(g->start));
        EXPECT_EQ(pgn_replay(&pgn, &replay), (int)g->moves.size()) << "round " << pgn.round;
        EXPECT_EQ(replay.moves, g->moves) << "round " << pgn.round;
    }
    EXPECT_EQ(read, (int)games.size());
}

// The test reads the games back on our own board.
class OrvmatchChess960 : public ::testing::Test {
protected:
    static void SetUpTestSuite() { game_tables_init(); }
};

TEST_F(OrvmatchChess960, StartPositionsBothColoursLegalMovesAndRecord) {
    std::string pgn = testing::TempDir() + "orvmatch_chess960.pgn";
    unlink(pgn.c_str());
    const int games = 6;
    // Fakes that castle whenever they may, so that castling comes up in most games.
    std::vector<std::string> args = {"--engine1", fake("castler seed 1"), "--engine2", fake("castler seed 2"),
                                     "--name1", "A", "--name2", "B", "--games", std::to_string(games),
                                     "--chess960", "--chess960-seed", "5", "--max-plies", "60", "--verbose",
                                     "--pgn", pgn};
    RunResult r = run_match(args);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(fault_counts(r.out), (std::vector<int>{0, 0, 0})) << r.out;
    EXPECT_NE(r.out.find("\nchess960: seed 5, 3 start positions\n"), std::string::npos) << r.out;
    std::vector<Played960> played = games_of(r.out);
    expect_both_colours_per_start(played, games, 5);
    int castled = castled_in(played);
    EXPECT_EQ(castled_games(r.out, games), castled) << r.out;
    // Seeded fakes and one game at a time: the same games every run, castling in four.
    EXPECT_GE(castled, 3);
    expect_pgn_replays(pgn, played);
    expect_moves_legal_by_referee(played);
}

// Two of our own engines: no fault, each start position with both colours.
TEST_F(OrvmatchChess960, RealEnginesPlayWithoutFaults) {
    const int games = 4;
    RunResult r = run_match({"--engine1", ORVANE_PATH, "--engine2", ORVANE_PATH, "--name1", "A", "--name2", "B",
                             "--option", "Number of Threads=1", "--games", std::to_string(games), "--chess960",
                             "--tc", "2+0.05", "--max-plies", "80", "--verbose", "--concurrency", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(fault_counts(r.out), (std::vector<int>{0, 0, 0})) << r.out;
    std::vector<Played960> played = games_of(r.out);
    expect_both_colours_per_start(played, games, 1);
    EXPECT_EQ(castled_games(r.out, games), castled_in(played)) << r.out;
    expect_moves_legal_by_referee(played);
}

}  // namespace
