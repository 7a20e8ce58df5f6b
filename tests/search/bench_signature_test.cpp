// The bench signature: the one-thread bench searches exactly the number of
// nodes kept in tests/data/bench-signature.txt. A changed search constant,
// reduction or margin moves it even where no small position shows a change.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/subprocess.h"

namespace {

// The bench takes seconds on an idle machine; a loaded one may take many times that.
constexpr int BENCH_TIMEOUT_MS = 280000;
constexpr const char* NODES_PREFIX = "bench nodes ";

// The first line that is neither blank nor a comment.
std::string kept_signature() {
    std::ifstream in(BENCH_SIGNATURE_FILE);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') return line;
    }
    return "";
}

// The tool and both programs run the same bench; harnesses read the signature
// and the speed off the programs' last line.
TEST(BenchSignature, ToolAndProgramsSearchTheKeptNodeCount) {
    std::string expected = kept_signature();
    ASSERT_FALSE(expected.empty()) << "no count in " BENCH_SIGNATURE_FILE;
    const std::regex last_form("([0-9]+) nodes [0-9]+ nps");
    for (const char* program : {ORVTOOL_PATH, ORVALEN_PATH, ORVANE_PATH}) {
        SCOPED_TRACE(program);
        std::string out, err;
        int code = run_with_input({program, "bench"}, "", &out, &err, BENCH_TIMEOUT_MS);
        ASSERT_EQ(code, 0) << err;
        std::vector<std::string> lines = lines_of(out);
        ASSERT_FALSE(lines.empty());
        std::string nodes;
        for (const std::string& line : lines) {
            if (line.rfind(NODES_PREFIX, 0) == 0) nodes = line.substr(strlen(NODES_PREFIX));
        }
        EXPECT_EQ(nodes, expected) << "the bench signature moved: a commit that changes the search or the "
                                      "evaluation writes the new count into " BENCH_SIGNATURE_FILE
                                      " and states it in its message";
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines.back(), match, last_form)) << lines.back();
        EXPECT_EQ(match[1].str(), expected);
    }
}

}  // namespace
