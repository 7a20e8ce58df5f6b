// Perft counts of the reference positions: generation, legality and
// make/unmake together, checked against known node counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/board/board_test_util.h"

namespace {

// Lines whose count is above this are left out, so the whole table stays a few
// seconds in an optimised build and tolerable under the sanitizers.
constexpr uint64_t PERFT_NODE_CAP = 2500000;

struct PerftCase {
    std::string fen;
    int depth;
    uint64_t nodes;
    int line;
};

std::vector<PerftCase> perft_cases(const char* file = "perft.txt") {
    std::vector<PerftCase> cases;
    int line = 0;
    for (const std::string& text : read_data_lines(file)) {
        line++;
        std::vector<std::string> parts = split(text, ';');
        if (parts.size() != 3) continue;
        PerftCase c{parts[0], std::atoi(parts[1].c_str()), std::strtoull(parts[2].c_str(), nullptr, 10), line};
        if (c.nodes <= PERFT_NODE_CAP) cases.push_back(c);
    }
    return cases;
}

// The case's count on `board`, and no legal move that leaves the king attacked.
void expect_perft(Board* board, const PerftCase& c) {
    ASSERT_TRUE(load_fen_quiet(board, c.fen)) << c.fen;
    uint64_t illegal = 0;
    uint64_t nodes = perft(board, c.depth, &illegal);
    EXPECT_EQ(nodes, c.nodes) << c.fen << " depth " << c.depth;
    EXPECT_EQ(illegal, 0u) << "movegen_legal produced moves leaving the king attacked: " << c.fen;
}

class PerftTest : public testing::TestWithParam<PerftCase> {};

TEST_P(PerftTest, NodeCountMatches) {
    std::vector<Board> boards(1);
    expect_perft(&boards[0], GetParam());
}

// The same positions with the castling field in rook file letters (H, A, h, a)
// must count the same: both notations name the same rights.
TEST_P(PerftTest, RookFileLettersCountTheSame) {
    const PerftCase& c = GetParam();
    std::vector<std::string> fields = split(c.fen, ' ');
    if (fields.size() < 3 || fields[2] == "-") GTEST_SKIP() << "no castling field to rewrite";
    for (char& ch : fields[2]) ch = ch == 'K' ? 'H' : ch == 'Q' ? 'A' : ch == 'k' ? 'h' : ch == 'q' ? 'a' : ch;
    std::string fen;
    for (const std::string& f : fields) fen += (fen.empty() ? "" : " ") + f;
    std::vector<Board> boards(1);
    Board* board = &boards[0];
    testing::internal::CaptureStderr();
    ASSERT_TRUE(board_from_fen(board, fen.c_str())) << fen;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << fen;
    EXPECT_EQ(perft(board, c.depth, nullptr), c.nodes) << fen << " depth " << c.depth;
}

// The data files must be present and not be cut down to nothing by the cap.
TEST(PerftData, EnoughCasesBelowTheCap) {
    EXPECT_GE(perft_cases().size(), 100u);
    EXPECT_GE(perft_cases("perft960.txt").size(), 500u);
}

// Chess960 positions counted by the referee: start positions, positions some
// plies in, and castling's corner cases, each in rook file letters and in
// KQkq form. The FEN written back names the same rights on the same rooks.
class Perft960Test : public testing::TestWithParam<PerftCase> {};

TEST_P(Perft960Test, NodeCountMatchesTheReferee) {
    std::vector<Board> boards(2);
    Board* board = &boards[0];
    expect_perft(board, GetParam());
    if (HasFatalFailure()) return;
    char text[128];
    board_to_fen(board, text, sizeof text);
    ASSERT_TRUE(load_fen_quiet(&boards[1], text)) << text;
    EXPECT_EQ(boards[1].castle_rights, board->castle_rights) << text;
    for (int i = 0; i < 4; i++) {
        if (board->castle_rights & (1 << i)) {
            EXPECT_EQ(boards[1].castle_rook[i], board->castle_rook[i]) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, Perft960Test, testing::ValuesIn(perft_cases("perft960.txt")),
                         [](const testing::TestParamInfo<PerftCase>& info) {
                             return "line" + std::to_string(info.param.line) + "_depth" +
                                    std::to_string(info.param.depth);
                         });

INSTANTIATE_TEST_SUITE_P(Lines, PerftTest, testing::ValuesIn(perft_cases()),
                         [](const testing::TestParamInfo<PerftCase>& info) {
                             return "line" + std::to_string(info.param.line) + "_depth" +
                                    std::to_string(info.param.depth);
                         });

}  // namespace
