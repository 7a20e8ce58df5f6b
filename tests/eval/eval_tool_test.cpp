// orvtool eval and evalbench, run as a user would.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/common/subprocess.h"

TEST(EvalTool, FirstLineIsTheEvaluationThenTheTerms) {
    const struct {
        std::vector<std::string> args;
        std::string first;
    } cases[] = {
        {{"eval", "startpos"}, "20"},
        {{"eval", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}, "20"},
        {{"eval", "8/8/8/4k3/8/8/8/R3K2r", "w", "-", "-", "0", "1"}, "0"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {ORVTOOL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        ASSERT_EQ(run_with_input(argv, "", &out, &err, 10000), 0) << err;
        std::istringstream lines(out);
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, c.first);
        for (const char* part : {"tempo", "material", "pawns", "activity", "phase ", "mul white "})
            EXPECT_NE(out.find(part), std::string::npos) << part;
    }
}

TEST(EvalTool, BadFenIsRefused) {
    std::string out, err;
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "eval", "8/8/8/8 w - - 0 1"}, "", &out, &err, 10000), 1);
    EXPECT_NE(err.find("unusable FEN"), std::string::npos);
}

TEST(EvalTool, BenchPrintsRateAndHitRates) {
    std::string out, err;
    ASSERT_EQ(run_with_input({ORVTOOL_PATH, "evalbench", "2"}, "", &out, &err, 30000), 0) << err;
    EXPECT_NE(out.find("evaluations per second"), std::string::npos);
    EXPECT_NE(out.find("material table probes"), std::string::npos);
    EXPECT_NE(out.find("pawn table probes"), std::string::npos);
}
