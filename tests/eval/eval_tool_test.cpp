// orvtool eval, evalterms and evalbench, run as a user would.
#include <gtest/gtest.h>

#include <map>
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

// orvtool evalterms: the CSV a fit of the material term reads.
namespace {

using TermRow = std::map<std::string, std::string>;

// Runs evalterms on the FENs (through standard input) and returns one row per FEN, by column name.
std::vector<TermRow> eval_terms(const std::vector<std::string>& fens, const std::vector<std::string>& flags = {}) {
    std::vector<std::string> argv = {ORVTOOL_PATH};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.push_back("evalterms");
    argv.push_back("-");
    std::string input, out, err;
    for (const std::string& f : fens) input += f + "\n";
    EXPECT_EQ(run_with_input(argv, input, &out, &err, 10000), 0) << err;
    std::istringstream lines(out);
    std::string line;
    auto split = [](const std::string& s) {
        std::vector<std::string> cols;
        std::istringstream in(s);
        std::string c;
        while (std::getline(in, c, ',')) cols.push_back(c);
        return cols;
    };
    std::getline(lines, line);
    const std::vector<std::string> header = split(line);
    std::vector<TermRow> rows;
    while (std::getline(lines, line)) {
        const std::vector<std::string> cols = split(line);
        EXPECT_EQ(cols.size(), header.size()) << line;
        TermRow row;
        for (size_t i = 0; i < cols.size() && i < header.size(); i++) row[header[i]] = cols[i];
        rows.push_back(row);
    }
    EXPECT_EQ(rows.size(), fens.size());
    return rows;
}

int field(const TermRow& row, const char* name) {
    auto it = row.find(name);
    EXPECT_NE(it, row.end()) << name;
    return it == row.end() ? 0 : std::stoi(it->second);
}

// The documented steps from the halves to the evaluation (C++ division truncates toward 0).
struct Recomputed {
    int blended, scaled, eval;
};
Recomputed recompute(int op, int eg, const TermRow& row) {
    const int phase = field(row, "phase"), mul_w = field(row, "mul_w"), mul_b = field(row, "mul_b");
    Recomputed r;
    r.blended = (op * (256 - phase) + eg * phase) / 256;
    int v = r.blended;
    if (mul_w < 16 && v > 0) v = v * mul_w / 16;
    if (mul_b < 16 && v < 0) v = -((-v) * mul_b / 16);
    r.scaled = v;
    const int n = 100 - field(row, "fifty");
    if (n < 32) v = n < 0 ? 0 : n * v / 32;
    r.eval = v;
    return r;
}

// The position with the colours exchanged: ranks mirrored, cases swapped.
std::string colour_mirror(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castle, ep, fifty, number;
    in >> placement >> side >> castle >> ep >> fifty >> number;
    std::vector<std::string> ranks;
    std::istringstream rs(placement);
    std::string r;
    while (std::getline(rs, r, '/')) ranks.insert(ranks.begin(), r);
    auto swap_case = [](std::string s) {
        for (char& c : s) c = isupper((unsigned char)c) ? (char)tolower(c) : (char)toupper(c);
        return s;
    };
    std::string out;
    for (const std::string& rank : ranks) out += (out.empty() ? "" : "/") + swap_case(rank);
    std::string c = "-";
    if (castle != "-") {
        const std::string swapped = swap_case(castle);
        c.clear();
        for (char k : std::string("KQkq")) {
            if (swapped.find(k) != std::string::npos) c += k;
        }
    }
    if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';
    return out + " " + (side == "w" ? "b" : "w") + " " + c + " " + ep + " " + fifty + " " + number;
}

// Unbalanced material, scale factors below 16, the fifty-move fade, and factors of 0.
const std::vector<std::string> TERM_FENS = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rn1qkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",              // the bishop pair against B+N
    "r1b1kbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNB1KB1R w KQkq e6 0 4",     // queens off, en passant
    "2r3k1/5ppp/8/3N4/8/8/PPP2PPP/3Q2K1 w - - 0 30",                         // queen and knight against a rook
    "1r4k1/5ppp/8/8/2B5/1N6/5PPP/6K1 b - - 0 30",                            // two minors against a rook
    "4k3/5p2/3b4/8/8/2B5/3P1P2/4K3 w - - 0 40",                              // opposite bishops
    "7k/8/8/8/8/3BK3/7P/8 w - - 0 50",                                       // the wrong rook's pawn: white's factor 0
    "4k3/8/8/3b4/8/8/8/R3K3 b - - 0 1",                                      // rook against bishop: white's factor 2
    "6k1/5ppp/8/8/8/8/R4PPP/6K1 w - - 80 60",                                // the fifty-move fade
    "6k1/5ppp/8/8/8/8/R4PPP/6K1 b - - 99 60",
    "8/8/8/4k3/8/8/8/R3K2r w - - 0 1",                                       // both factors 0
};

}  // namespace

TEST(EvalTool, EvalTermsRecomputeTheEvaluationFromTheHalves) {
    const std::vector<TermRow> rows = eval_terms(TERM_FENS, {"--orvane"});
    ASSERT_EQ(rows.size(), TERM_FENS.size());
    bool saw_scaled = false, saw_faded = false;
    for (size_t i = 0; i < rows.size(); i++) {
        const TermRow& row = rows[i];
        EXPECT_EQ(row.at("fen"), TERM_FENS[i]);
        // The classic material swapped for itself gives back every step.
        const Recomputed r = recompute(field(row, "total_op") - field(row, "material_op") + field(row, "material_op"),
                                       field(row, "total_eg") - field(row, "material_eg") + field(row, "material_eg"),
                                       row);
        EXPECT_EQ(r.blended, field(row, "blended")) << TERM_FENS[i];
        EXPECT_EQ(r.scaled, field(row, "scaled")) << TERM_FENS[i];
        EXPECT_EQ(r.eval, field(row, "eval")) << TERM_FENS[i];
        saw_scaled |= r.scaled != r.blended;
        saw_faded |= r.eval != r.scaled;
        // The evaluation is the one orvtool eval prints, there from the side to move's view.
        std::string out, err;
        ASSERT_EQ(run_with_input({ORVTOOL_PATH, "--orvane", "eval", TERM_FENS[i]}, "", &out, &err, 10000), 0) << err;
        const int sign = TERM_FENS[i].find(" w ") != std::string::npos ? 1 : -1;
        EXPECT_EQ(sign * std::stoi(out), field(row, "eval")) << TERM_FENS[i];
    }
    EXPECT_TRUE(saw_scaled);
    EXPECT_TRUE(saw_faded);
    // Piece counts of the second position: black lacks a bishop.
    EXPECT_EQ(field(rows[1], "bB"), 1);
    EXPECT_EQ(field(rows[1], "wB"), 2);
    EXPECT_EQ(field(rows[1], "bP"), 8);
}

// Swapping in another material term through the halves gives the evaluation
// that the engine itself computes with that term: here Orvane's table.
TEST(EvalTool, EvalTermsSwapTheMaterialTerm) {
    const std::vector<TermRow> classic = eval_terms(TERM_FENS, {"--orvane"});
    const std::vector<TermRow> table = eval_terms(TERM_FENS, {"--orvane", "--option", "Material Imbalance=100"});
    ASSERT_EQ(classic.size(), table.size());
    int changed = 0;
    for (size_t i = 0; i < classic.size(); i++) {
        const TermRow &c = classic[i], &t = table[i];
        if (field(c, "mul_w") == 0 && field(c, "mul_b") == 0) continue;  // 0 whatever the material
        const Recomputed r = recompute(field(c, "total_op") - field(c, "material_op") + field(t, "material_op"),
                                       field(c, "total_eg") - field(c, "material_eg") + field(t, "material_eg"), c);
        EXPECT_EQ(r.eval, field(t, "eval")) << TERM_FENS[i];
        EXPECT_EQ(r.scaled, field(t, "scaled")) << TERM_FENS[i];
        changed += field(c, "material_op") != field(t, "material_op");
    }
    EXPECT_GT(changed, 2);
}

TEST(EvalTool, EvalTermsOfTheColourMirrorAreNegated) {
    std::vector<std::string> mirrors;
    for (const std::string& f : TERM_FENS) mirrors.push_back(colour_mirror(f));
    const std::vector<TermRow> rows = eval_terms(TERM_FENS), flipped = eval_terms(mirrors);
    ASSERT_EQ(rows.size(), flipped.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const TermRow &a = rows[i], &b = flipped[i];
        for (const char* name : {"material_op", "material_eg", "total_op", "total_eg", "blended", "scaled", "eval"})
            EXPECT_EQ(field(a, name), -field(b, name)) << name << " " << TERM_FENS[i] << " / " << mirrors[i];
        EXPECT_EQ(field(a, "phase"), field(b, "phase"));
        EXPECT_EQ(field(a, "mul_w"), field(b, "mul_b"));
        for (const char* piece : {"P", "N", "B", "R", "Q"})
            EXPECT_EQ(field(a, (std::string("w") + piece).c_str()), field(b, (std::string("b") + piece).c_str()));
    }
}

TEST(EvalTool, EvalTermsRefuseAnUnusableFenByLine) {
    std::string out, err;
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "evalterms", "-"}, "startpos\n", &out, &err, 10000), 1);
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "evalterms", "-"},
                             std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1") + "\n\n8/8/8/8 w - - 0 1\n", &out, &err, 10000),
              1);
    EXPECT_NE(err.find("line 3"), std::string::npos) << err;
    EXPECT_EQ(run_with_input({ORVTOOL_PATH, "evalterms", "/nonexistent/fens.txt"}, "", &out, &err, 10000), 1);
}
