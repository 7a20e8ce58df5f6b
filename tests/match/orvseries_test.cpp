// The learning-series program: without learning a series repeats its game
// move for move, an opponent's fault is counted as its loss, every series runs
// Orvalen in a folder of its own, and the summary adds up the round lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/common/subprocess.h"

namespace fs = std::filesystem;

namespace {

// Starts the program at ORVSERIES_PATH as a child process and judges it by its exit code, standard
// output and standard error. run_series does the launching, and the parsing helpers turn the
// printed text into round results and summary rows that the tests compare. The fixture gives its
// tests a fresh temporary folder for the work files and the game log, and a base command line to
// which they append options. The tests expect exit code 0 for a series without faults, 1 when
// faults were counted and 2 when the setup is refused.
struct RunResult {
    int exit_code;
    std::string out, err;
};

RunResult run_series(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ORVSERIES_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r;
    // The child gets empty input, and the last argument is the time limit in milliseconds, two
    // minutes for a whole run.
    r.exit_code = run_with_input(argv, "", &r.out, &r.err, 120000);
    return r;
}

// A string shorter than the prefix compares unequal, so short lines need no check of their own.
bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The round lines: "NAME round K/R: RESULT PLIES plies, ...".
struct RoundLine {
    std::string series;
    int round;
    double result;
    std::string text;
};

std::vector<RoundLine> round_lines(const std::string& out) {
    std::vector<RoundLine> rounds;
    for (const std::string& line : lines_of(out)) {
        char name[64];
        int round = 0, total = 0;
        double result = -1;
        // Only a line that yields all four fields counts as a round line, which drops headings,
        // the summary and other output. The width 63 leaves room in the buffer for the terminating
        // zero.
        if (sscanf(line.c_str(), "%63s round %d/%d: %lf", name, &round, &total, &result) == 4) {
            rounds.push_back({name, round, result, line});
        }
    }
    return rounds;
}

// The summary row of a mode, from its first cell on.
std::string summary_row(const std::string& out, const std::string& mode) {
    for (const std::string& line : lines_of(out)) {
        // The closing " |" makes the whole first cell match: asking for "learn" must not return
        // the row that begins "| learn - plain". A mode without a row gives an empty string.
        if (starts_with(line, "| " + mode + " |")) return line;
    }
    return "";
}

int count_of(const std::string& text, const std::string& word) {
    int n = 0;
    // The search resumes one character further on, so overlapping matches count too: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) n++;
    return n;
}

class OrvseriesRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orvseries-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so the string must be
        // writable and holds the real folder name only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The first line of the openings file, or of the Chess960 start positions.
    std::vector<std::string> base_args(const std::string& opponent, bool chess960 = false) const {
        std::vector<std::string> args = {"--engine", ORVALEN_PATH, "--opponent", opponent, "--count", "1",
                                         "--rounds", "2", "--concurrency", "2", "--workdir",
                                         (dir_ / "work").string(), "--log", (dir_ / "games.pgn").string()};
        // The two sources of openings exclude each other: the program refuses --chess960 together
        // with --openings, as the setup test checks.
        if (chess960) {
            args.insert(args.end(), {"--chess960", "--chess960-seed", "3"});
        } else {
            args.insert(args.end(), {"--openings", OPENINGS_PATH});
        }
        return args;
    }
    fs::path dir_;
};

TEST_F(OrvseriesRun, PlainSeriesRepeatTheirGame) {
    if (access(STOCKFISH_PATH, X_OK) != 0) GTEST_SKIP() << "no opponent engine";
    for (bool chess960 : {false, true}) {
        SCOPED_TRACE(chess960 ? "Chess960" : "openings file");
        // The log and work folder of the first pass are removed so that the game counts below
        // belong to one pass alone.
        fs::remove(dir_ / "games.pgn");
        fs::remove_all(dir_ / "work");
        std::vector<std::string> args = base_args(STOCKFISH_PATH, chess960);
        // Fixed depth and node limits, not a clock, keep the moves independent of the machine's
        // speed, which the comparison between rounds relies on.
        args.insert(args.end(), {"--depth", "2", "--opponent-nodes", "200", "--learn", "off"});
        RunResult r = run_series(args);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("opening 1 (chess960 "), chess960 ? 0 : std::string::npos) << r.out;

        std::vector<RoundLine> rounds = round_lines(r.out);
        // One opening, two series (-w and -b) and two rounds make 4 games.
        ASSERT_EQ(rounds.size(), 4u) << r.out;
        double points[2] = {0, 0};
        int first_losses = 0;
        for (const RoundLine& line : rounds) {
            EXPECT_TRUE(line.series == "plain-1-w" || line.series == "plain-1-b") << line.text;
            const char* expected = line.round == 1 ? ", first round, " : ", same, ";
            EXPECT_NE(line.text.find(expected), std::string::npos) << line.text;
            EXPECT_NE(line.text.find("; no transfer"), std::string::npos) << line.text;
            // Rounds are numbered from 1, the array from 0; --rounds 2 in the base arguments keeps
            // the index within its two entries.
            points[line.round - 1] += line.result;
            if (line.round == 1 && line.result == 0) first_losses++;
        }
        // The summary adds up the round lines, and every loss of round 1 was replayed.
        char expected[160];
        // Each round has two games, so a point is worth 50% of a round and 25% of the total. With
        // a draw and a loss in both rounds the row reads 0.5/2 (25.0%), 0.5/2 (25.0%), 1/4
        // (25.0%), 1/1.
        snprintf(expected, sizeof expected, "| plain | %g/2 (%.1f%%) | %g/2 (%.1f%%) | %g/4 (%.1f%%) | %d/%d |",
                 points[0], 50 * points[0], points[1], 50 * points[1], points[0] + points[1],
                 25 * (points[0] + points[1]), first_losses, first_losses);
        EXPECT_EQ(summary_row(r.out, "plain"), expected) << r.out;
        EXPECT_NE(r.out.find("| mode | round 1 | round 2 | total | lost games replayed next round |"),
                  std::string::npos);
        EXPECT_EQ(summary_row(r.out, "learn"), "");
        // The line feeds on both sides make this match the whole line.
        EXPECT_NE(r.out.find("\nfaults: 0\n"), std::string::npos) << r.out;

        std::ifstream log(dir_ / "games.pgn");
        std::stringstream pgn;
        pgn << log.rdbuf();
        EXPECT_EQ(count_of(pgn.str(), "[Event \"orvseries plain-1-"), 4) << pgn.str();
        EXPECT_EQ(count_of(pgn.str(), "[Variant \"Chess960\"]"), chess960 ? 4 : 0) << pgn.str();
    }
}

TEST_F(OrvseriesRun, OpponentFaultsLoseAndEachSeriesHasItsFolder) {
    struct Case {
        const char* mode;
        const char* reason;
    };
    for (const Case& c : {Case{"illegal 2", "illegal move"}, Case{"crash 2", "crash of Fake crash"}}) {
        SCOPED_TRACE(c.mode);
        fs::remove_all(dir_ / "work");
        // The opponent's program and its arguments travel as one string, separated by spaces.
        std::vector<std::string> args = base_args(std::string(FAKE_ENGINE_PATH) + " " + c.mode);
        args.insert(args.end(), {"--depth", "1", "--learn", "both", "--concurrency", "4"});
        RunResult r = run_series(args);
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        std::vector<RoundLine> rounds = round_lines(r.out);
        // Learning and plain modes, two series each, two rounds: 8 games, and each one ends in a
        // fault.
        ASSERT_EQ(rounds.size(), 8u) << r.out;
        for (const RoundLine& line : rounds) {
            // Results are counted from Orvalen's side, so the opponent's fault scores 1.
            EXPECT_EQ(line.result, 1) << line.text;
            EXPECT_NE(line.text.find(c.reason), std::string::npos) << line.text;
            EXPECT_NE(line.text.find("[FAULT]"), std::string::npos) << line.text;
        }
        EXPECT_EQ(count_of(r.err, "orvseries: FAULT in "), 8) << r.err;
        EXPECT_NE(r.out.find("\nfaults: 8\n"), std::string::npos) << r.out;
        for (const char* mode : {"learn", "plain"}) {
            EXPECT_TRUE(starts_with(summary_row(r.out, mode), std::string("| ") + mode +
                                                                 " | 2/2 (100.0%) | 2/2 (100.0%) | 4/4 (100.0%) | 0/0 |"))
                << r.out;
        }
        // Both modes score 100% in round 2, so their difference is +0.0.
        EXPECT_NE(r.out.find("| learn - plain, points per 100 games | - | +0.0 |"), std::string::npos) << r.out;
        // Orvalen keeps its learning files in the series' folder, and makes them only when learning.
        for (const char* series : {"learn-1-w", "learn-1-b", "plain-1-w", "plain-1-b"}) {
            bool learning = series[0] == 'l';
            EXPECT_EQ(fs::exists(dir_ / "work" / series / "velk_info.finf"), learning) << series;
        }
    }
}

TEST(OrvseriesSetup, BrokenSetupsAreRefused) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::string work = (fs::temp_directory_path() / ("orvseries-refused-" + std::to_string(getpid()))).string();
    const std::vector<std::string> good = {"--engine", ORVALEN_PATH, "--opponent", FAKE_ENGINE_PATH,
                                           "--openings", OPENINGS_PATH, "--workdir", work};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = good;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    // Most cases add one fault to the good arguments. Two are written out in full: one must lack
    // --engine, and the malformed seed must come without --openings, or that conflict alone would
    // cause the refusal.
    const std::vector<std::vector<std::string>> cases = {
        {"--opponent", FAKE_ENGINE_PATH, "--openings", OPENINGS_PATH, "--workdir", work},
        with({"--learn", "sometimes"}),
        with({"--depth", "4", "--nodes", "1000"}),
        with({"--rounds", "0"}),
        with({"--first", "1000"}),
        with({"--openings", "/nonexistent/openings"}),
        with({"--concurrency", "2.5"}),
        with({"--colour", "blue"}),
        with({"--chess960"}),
        with({"--chess960-seed", "5"}),
        {"--engine", ORVALEN_PATH, "--opponent", FAKE_ENGINE_PATH, "--chess960", "--chess960-seed", "x",
         "--workdir", work},
        with({"--rounds"}),
        with({"--engine", "/nonexistent/engine"}),
        with({"--opponent", "/nonexistent/engine", "--count", "1", "--rounds", "1"}),
    };
    for (const auto& args : cases) {
        RunResult r = run_series(args);
        EXPECT_EQ(r.exit_code, 2) << args.back() << "\n" << r.out << r.err;
        EXPECT_NE(r.err.find("orvseries: "), std::string::npos) << r.err;
    }
    fs::remove_all(work);
}

}  // namespace
