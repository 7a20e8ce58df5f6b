// "MultiPV" against the referee engine: the lines our program ranks first are
// the moves the referee, at a fixed depth with every root move scored, ranks
// among the best too. The scores of two programs differ by tens of
// centipawns on quiet positions; a line that is not among the best differs
// by more.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/common/multipv_lines.h"
#include "tests/common/subprocess.h"

namespace {

constexpr const char* REFEREE_PATH = "/usr/games/stockfish";
constexpr int TIMEOUT_MS = 120000;
constexpr int LINES = 3;
constexpr int OUR_DEPTH = 9;
constexpr int REFEREE_DEPTH = 12;
// How far below the referee's k-th best our k-th line's move may score.
constexpr int MARGIN_CP = 60;

// Every line of one search: the script is sent and the output read up to the answer.
std::vector<std::string> search_lines(const std::string& path, const std::string& script) {
    ChildProcess child;
    std::vector<std::string> lines;
    if (!child_start(&child, {path})) {
        ADD_FAILURE() << "cannot start " << path;
        return lines;
    }
    EXPECT_TRUE(child_write(&child, script));
    EXPECT_TRUE(child_read_until(&child, "bestmove", &lines, TIMEOUT_MS)) << path;
    child_write(&child, "quit\n");
    child_close_input(&child);
    child_wait(&child, 10000);
    return lines;
}

// The referee's score of every root move at its depth.
std::map<std::string, int> referee_scores(const std::string& fen) {
    std::vector<std::string> lines =
        search_lines(REFEREE_PATH, "uci\nsetoption name Threads value 1\nsetoption name MultiPV value 250\n"
                                   "isready\nposition fen " + fen + "\ngo depth " + std::to_string(REFEREE_DEPTH) + "\n");
    std::map<std::string, int> scores;
    for (const auto& [depth, got] : multipv_lines_by_depth(lines)) {
        if (depth != REFEREE_DEPTH) continue;
        for (const MultiPvLine& l : got)
            if (!l.pv.empty()) scores[l.pv[0]] = l.score;
    }
    return scores;
}

TEST(RefereeMultiPv, OurBestLinesAreAmongTheRefereesBest) {
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r1bq1rk1/ppp1bppp/2n2n2/3pp3/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 7",
        "2r3k1/pp3ppp/4p3/3p4/3P4/4P3/PP3PPP/2R3K1 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        std::map<std::string, int> referee = referee_scores(fen);
        ASSERT_GE((int)referee.size(), LINES);
        std::vector<int> best;
        for (const auto& [move, score] : referee) best.push_back(score);
        std::sort(best.begin(), best.end(), std::greater<int>());

        std::vector<std::string> lines =
            search_lines(ORVANE_PATH, "uci\nsetoption name Number of Threads value 1\nsetoption name MultiPV value " +
                                          std::to_string(LINES) + "\nisready\nposition fen " + fen + "\ngo depth " +
                                          std::to_string(OUR_DEPTH) + "\n");
        std::map<int, std::vector<MultiPvLine>> ours = expect_ranked_lines(lines, LINES, OUR_DEPTH);
        if (!ours.count(OUR_DEPTH)) continue;
        const std::vector<MultiPvLine>& got = ours[OUR_DEPTH];
        for (int k = 0; k < (int)got.size() && k < LINES; k++) {
            ASSERT_FALSE(got[k].pv.empty());
            const std::string& move = got[k].pv[0];
            ASSERT_TRUE(referee.count(move)) << move;
            EXPECT_GE(referee[move], best[k] - MARGIN_CP) << "line " << k + 1 << ": " << move;
        }
    }
}

}  // namespace
