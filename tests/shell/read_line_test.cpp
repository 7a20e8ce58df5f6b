// Reading input lines with a fixed buffer: whole lines only, long lines in
// pieces, input that arrives in pieces, and read errors that do not go away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/loop.h"

namespace fs = std::filesystem;

namespace {

// Large records: one of each, reused.
LineReader reader;
char line[INPUT_LINE_SIZE];

std::vector<std::string> read_all(const std::string& input) {
    FILE* f = tmpfile();
    fwrite(input.data(), 1, input.size(), f);
    fflush(f);
    rewind(f);
    line_reader_init(&reader, fileno(f));
    std::vector<std::string> lines;
    while (my_file_read_line(&reader, line)) lines.push_back(line);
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
    // One shorter fits with its line feed.
    EXPECT_EQ(read_all(std::string(piece - 1, 'y') + "\nz\n"),
              (std::vector<std::string>{std::string(piece - 1, 'y'), "z"}));
}

// Over a pipe, written piece by piece: the poll never blocks and says yes only
// when a whole line (a full piece, or the end) has come.
TEST(ReadLine, PiecesOfALineWaitForItsLineFeed) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    line_reader_init(&reader, fds[0]);
    auto put = [&](const std::string& text) { ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size()); };

    EXPECT_FALSE(line_reader_poll(&reader)) << "nothing written";
    put("isr");
    EXPECT_FALSE(line_reader_poll(&reader));
    EXPECT_FALSE(line_reader_poll(&reader));
    put("eady\nst");
    EXPECT_TRUE(line_reader_poll(&reader));
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "isready");
    EXPECT_FALSE(line_reader_poll(&reader)) << "\"st\" is not a line yet";
    put("op\ngo depth 1\n");
    EXPECT_TRUE(line_reader_poll(&reader));
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "stop");
    EXPECT_TRUE(line_reader_poll(&reader)) << "the second line came with the first";
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "go depth 1");

    // A piece of the full size counts as a line, in however many writes it comes.
    const std::string half((INPUT_LINE_SIZE - 1) / 2, 'p');
    put(half);
    EXPECT_FALSE(line_reader_poll(&reader));
    put(half + "pq\n");
    EXPECT_TRUE(line_reader_poll(&reader));
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_EQ(std::string(line), half + half + "p");
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "q");

    // The end of the input is ready at once; an unfinished line before it is a line.
    put("quit");
    EXPECT_FALSE(line_reader_poll(&reader));
    close(fds[1]);
    EXPECT_TRUE(line_reader_poll(&reader));
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "quit");
    EXPECT_TRUE(line_reader_poll(&reader));
    EXPECT_FALSE(my_file_read_line(&reader, line));
    EXPECT_EQ(reader.error, 0);
    close(fds[0]);
}

// Errors that will not go away end the input after one message; the lines
// read before still come first.
TEST(ReadLine, LastingErrorsEndTheInputWithOneMessage) {
    struct Case {
        const char* what;
        int error;
    };
    const Case cases[] = {{"a closed descriptor", EBADF}, {"a directory", EISDIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fd = -1;
        if (c.error == EBADF) {
            // High enough that nothing in the test opens it meanwhile.
            fd = 1000;
            ASSERT_EQ(fcntl(fd, F_GETFD), -1);
        } else {
            fd = open(fs::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(fd, 0);
        }
        line_reader_init(&reader, fd);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(line_reader_poll(&reader)) << "an error must not look like input still to come";
        EXPECT_FALSE(my_file_read_line(&reader, line));
        EXPECT_FALSE(my_file_read_line(&reader, line));
        EXPECT_TRUE(line_reader_poll(&reader));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("my_file_read_line(): fgets(): ") + strerror(c.error) + "\n");
        EXPECT_EQ(reader.error, c.error);
        if (c.error != EBADF) close(fd);
    }
}

}  // namespace
