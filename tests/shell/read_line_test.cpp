// Reading input lines with a fixed buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/loop.h"

namespace {

std::vector<std::string> read_all(const std::string& input) {
    FILE* f = tmpfile();
    fwrite(input.data(), 1, input.size(), f);
    rewind(f);
    static char line[INPUT_LINE_SIZE];
    std::vector<std::string> lines;
    while (my_file_read_line(f, line)) lines.push_back(line);
    fclose(f);
    return lines;
}

TEST(ReadLine, SplitsAtLineFeedsOnly) {
    EXPECT_EQ(read_all(""), std::vector<std::string>{});
    EXPECT_EQ(read_all("uci\nisready\n"), (std::vector<std::string>{"uci", "isready"}));
    EXPECT_EQ(read_all("uci\r\nlast"), (std::vector<std::string>{"uci\r", "last"}));
    EXPECT_EQ(read_all("\n\n"), (std::vector<std::string>{"", ""}));
}

TEST(ReadLine, LongLinesComeInPiecesOfTheBufferSize) {
    const size_t piece = INPUT_LINE_SIZE - 1;
    std::string input = std::string(piece, 'a') + std::string(piece, 'b') + "cc\nd\n";
    std::vector<std::string> lines = read_all(input);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(piece, 'a'));
    EXPECT_EQ(lines[1], std::string(piece, 'b'));
    EXPECT_EQ(lines[2], "cc");
    EXPECT_EQ(lines[3], "d");
    // A line of exactly the piece size leaves its line feed as an empty line.
    EXPECT_EQ(read_all(std::string(piece, 'x') + "\n"), (std::vector<std::string>{std::string(piece, 'x'), ""}));
}

}  // namespace
