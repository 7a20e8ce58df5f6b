// The bench signature: the one-thread bench searches exactly the number of
// nodes kept in tests/data/bench-signature.txt. A changed search constant,
// reduction or margin moves it even where no small position shows a change.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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

TEST(BenchSignature, OneThreadBenchSearchesTheKeptNodeCount) {
    std::string expected = kept_signature();
    ASSERT_FALSE(expected.empty()) << "no count in " BENCH_SIGNATURE_FILE;
    std::string out, err;
    int code = run_with_input({ORVTOOL_PATH, "bench"}, "", &out, &err, BENCH_TIMEOUT_MS);
    ASSERT_EQ(code, 0) << err;
    std::istringstream lines(out);
    std::string line, nodes;
    while (std::getline(lines, line)) {
        if (line.rfind(NODES_PREFIX, 0) == 0) nodes = line.substr(strlen(NODES_PREFIX));
    }
    EXPECT_EQ(nodes, expected) << "the bench signature moved: a commit that changes the search or the evaluation "
                                  "writes the new count into " BENCH_SIGNATURE_FILE " and states it in its message";
}

}  // namespace
