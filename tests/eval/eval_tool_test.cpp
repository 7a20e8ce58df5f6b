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

// orvtool imbalance: one "name value" line per step of the lookup, the weight
// as the option's percentage after the FEN.
TEST(EvalTool, ImbalancePrintsTheLookup) {
    const char* const bishop_short = "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"imbalance", bishop_short},
         "index 236087\nentry 71\nfallback no\nnumerator 14940\ndenominator 16340\ncorrection 32\n"},
        {{"imbalance", "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-", "0", "1", "200"},
         "index 236087\nentry 71\nfallback no\nnumerator 14940\ndenominator 16340\ncorrection 64\n"},
        {{"imbalance", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RN1QKBNR w KQkq - 0 1", "100"},
         "index 236159\nentry -71\nfallback no\nnumerator 14940\ndenominator 16340\ncorrection -32\n"},
        {{"imbalance", bishop_short, "0"},
         "index 236087\nentry 71\nfallback yes\nnumerator 14940\ndenominator 16340\ncorrection 0\n"},
        {{"imbalance", "startpos"},
         "index 236195\nentry 0\nfallback no\nnumerator 15580\ndenominator 16976\ncorrection 0\n"},
        // A FEN of four fields: the number after it is the weight, not a move clock.
        {{"imbalance", "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "200"},
         "index 236087\nentry 71\nfallback no\nnumerator 14940\ndenominator 16340\ncorrection 64\n"},
        {{"imbalance", "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-", "200"},
         "index 236087\nentry 71\nfallback no\nnumerator 14940\ndenominator 16340\ncorrection 64\n"},
        {{"imbalance", "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", "0"},
         "index 236087\nentry 71\nfallback yes\nnumerator 14940\ndenominator 16340\ncorrection 0\n"},
        {{"imbalance", "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
         "index 236087\nentry 71\nfallback no\nnumerator 14940\ndenominator 16340\ncorrection 32\n"},
        {{"imbalance", "startpos", "200"},
         "index 236195\nentry 0\nfallback no\nnumerator 15580\ndenominator 16976\ncorrection 0\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {ORVTOOL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        ASSERT_EQ(run_with_input(argv, "", &out, &err, 10000), 0) << err;
        EXPECT_EQ(out, c.expected) << c.args.back();
    }
    std::string out, err;
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "imbalance", bishop_short, "201"}, "", &out, &err, 10000), 2);
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "imbalance", "8/8 w - - 0 1"}, "", &out, &err, 10000), 1);
    // A four-field FEN with a weight out of range, and more than a FEN and a weight.
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "imbalance", "4k3/8/8/8/8/8/4P3/4K3 w - -", "300"}, "", &out, &err, 10000),
              2);
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "imbalance", bishop_short, "100", "7"}, "", &out, &err, 10000), 2);
}

// orvtool imbalancecheck: the sweep over the built table passes at both ends
// of the option's range and names the worst case of each kind.
TEST(EvalTool, ImbalanceCheckSweepsTheTable) {
    for (const char* weight : {"100", "200"}) {
        std::string out, err;
        ASSERT_EQ(run_with_input({ORVTOOL_PATH, "imbalancecheck", weight}, "", &out, &err, 60000), 0) << out << err;
        EXPECT_NE(out.find("table built\n"), std::string::npos) << out;
        EXPECT_NE(out.find("additions 1600884 trades 560601\n"), std::string::npos) << out;
        EXPECT_NE(out.find("fixed rows 0 faults\nantisymmetry 0 faults\n"), std::string::npos) << out;
        for (const char* line : {"add P ", "add Q ", "trade P ", "trade Q ", "trade to a bare king "})
            EXPECT_NE(out.find(line), std::string::npos) << line;
        EXPECT_NE(out.find("\npassed yes\n"), std::string::npos) << out;
    }
    // The unblended model runs too; whether it passes depends on the model.
    std::string out, err;
    const int rc = run_with_input({ORVTOOL_PATH, "imbalancecheck", "--raw"}, "", &out, &err, 60000);
    EXPECT_TRUE(rc == 0 || rc == 1) << err;
    EXPECT_NE(out.find("table model.h unblended\n"), std::string::npos) << out;
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "imbalancecheck", "300"}, "", &out, &err, 10000), 2);
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "imbalancecheck", "0"}, "", &out, &err, 10000), 2);
}

// orvtool eval --orvane: Orvane's material hook under the given options, the
// correction shown as its own line; without --orvane the classic bonuses.
TEST(EvalTool, EvalWithOrvaneMaterialAndOptions) {
    const std::string fen = "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const struct {
        std::vector<std::string> flags;
        std::string material, imbalance;
    } cases[] = {
        // Linear 325/315 plus the correction 32.
        {{"--orvane", "--option", "Material Imbalance=100"}, "material        357    347", "imbalance        32     32"},
        {{"--option", "Material Imbalance=200", "--orvane"}, "material        389    379", "imbalance        64     64"},
        // The table off: the bishop pair and the exchange bonus.
        {{"--orvane"}, "material        395    405", "imbalance         0      0 (classic"},
        {{}, "material        395    405", ""},
        // Other options apply as setoption would: "Material" 50 halves the balance.
        {{"--orvane", "--option", "Material Imbalance=100", "--option", "material=50"}, "material        178    173",
         "imbalance        32     32"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {ORVTOOL_PATH, "eval"};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        argv.push_back(fen);
        std::string out, err;
        ASSERT_EQ(run_with_input(argv, "", &out, &err, 10000), 0) << err;
        EXPECT_NE(out.find(c.material), std::string::npos) << out;
        if (c.imbalance.empty()) EXPECT_EQ(out.find("imbalance"), std::string::npos) << out;
        else EXPECT_NE(out.find(c.imbalance), std::string::npos) << out;
    }
    const std::vector<std::vector<std::string>> refused = {
        {"eval", "--option", "Material Imbalance=100", "startpos"},  // needs --orvane
        {"eval", "--orvane", "--option", "Material Imbalance=300", "startpos"},
        {"eval", "--orvane", "--option", "No Such Option=1", "startpos"},
        {"eval", "--orvane", "--option"},
    };
    for (const auto& args : refused) {
        std::vector<std::string> argv = {ORVTOOL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out, err;
        EXPECT_EQ(run_with_input(argv, "", &out, &err, 10000), 2) << args[2];
        EXPECT_NE(err.find("orvtool:"), std::string::npos);
    }
}
