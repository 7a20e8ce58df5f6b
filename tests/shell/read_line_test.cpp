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

TEST(ReadLine, SplitsAtLineFeeds) {
    EXPECT_EQ(read_all(""), std::vector<std::string>{});
    EXPECT_EQ(read_all("uci\nisready\n"), (std::vector<std::string>{"uci", "isready"}));
    EXPECT_EQ(read_all("uci\nlast"), (std::vector<std::string>{"uci", "last"}));
    EXPECT_EQ(read_all("\n\n"), (std::vector<std::string>{"", ""}));
}

// One carriage return before a line's end belongs to a CR LF ending; any other
// carriage return is part of the line.
TEST(ReadLine, CrLfEndsALineLikeALineFeed) {
    struct Case {
        const char* input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"uci\r\nisready\r\n", {"uci", "isready"}},
        {"uci\nisready\r\nstop\n", {"uci", "isready", "stop"}},
        {"\r\n\r\n", {"", ""}},
        // The unfinished last line: the end of the input ends it.
        {"uci\r\nquit", {"uci", "quit"}},
        {"uci\r\nquit\r", {"uci", "quit"}},
        {"\r", {""}},
        // Only one is dropped, and only right before the end.
        {"stop\r\r\n", {"stop\r"}},
        {"st\rop\n", {"st\rop"}},
        {"\rstop\n", {"\rstop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        EXPECT_EQ(read_all(c.input), c.lines);
    }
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

// With CR LF endings the lines come out as with LF alone, also where the
// carriage return is the last character a piece can hold.
TEST(ReadLine, LongLinesWithCrLf) {
    const size_t piece = INPUT_LINE_SIZE - 1;
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"fits with both", std::string(piece - 2, 'a') + "\r\nz\r\n", {std::string(piece - 2, 'a'), "z"}},
        // The line itself still fits; its line feed comes with the next piece
        // and ends an empty line.
        {"the return fills the piece", std::string(piece - 1, 'b') + "\r\nz\r\n",
         {std::string(piece - 1, 'b'), "", "z"}},
        {"a line of the piece size", std::string(piece, 'c') + "\r\nz\r\n", {std::string(piece, 'c'), "", "z"}},
        // A return at the end of a piece but in the middle of the line is kept.
        {"a return inside a long line", std::string(piece - 1, 'd') + "\rdd\r\n",
         {std::string(piece - 1, 'd'), "\rdd"}},
        {"a long unfinished last line", std::string(piece + 3, 'e') + "\r", {std::string(piece, 'e'), "eee"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_all(c.input), c.lines);
    }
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

    // A carriage return waits for what follows it: the line feed of a CR LF
    // ending, also when the return filled a piece.
    put("isready\r");
    EXPECT_FALSE(line_reader_poll(&reader));
    put("\n");
    EXPECT_TRUE(line_reader_poll(&reader));
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "isready");
    put(std::string(INPUT_LINE_SIZE - 2, 'r') + "\r");
    EXPECT_TRUE(line_reader_poll(&reader));
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_EQ(std::string(line), std::string(INPUT_LINE_SIZE - 2, 'r'));
    EXPECT_FALSE(line_reader_poll(&reader)) << "the return alone is not a line yet";
    put("\nstop\r\n");
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "");
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "stop");

    // The end of the input is ready at once; an unfinished line before it is a
    // line, without a carriage return at its end.
    put("quit\r");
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

// While a stopped search winds down, the lines that come are taken in but left
// in order for the command loop; a quit among them is found where the reader
// would hand it out.
TEST(ReadLine, WaitingLinesAreTakenInAndSearched) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    line_reader_init(&reader, fds[0]);
    auto put = [&](const std::string& text) { ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size()); };

    line_reader_take_waiting(&reader);
    EXPECT_EQ(line_reader_find_line(&reader, "quit"), 0) << "nothing written";
    put("position startpos\ngo depth 3\n");
    line_reader_take_waiting(&reader);
    EXPECT_EQ(line_reader_find_line(&reader, "quit"), 0);
    EXPECT_EQ(line_reader_find_line(&reader, "go depth 3"), 2);
    put("isready\r\nquitting\nqu");
    line_reader_take_waiting(&reader);
    EXPECT_EQ(line_reader_find_line(&reader, "isready"), 3) << "a CR LF ending reads as a line feed";
    EXPECT_EQ(line_reader_find_line(&reader, "quit"), 0) << "\"qu\" is not a line yet";
    put("it\r\n");
    line_reader_take_waiting(&reader);
    EXPECT_EQ(line_reader_find_line(&reader, "quit"), 5);
    for (const char* expected : {"position startpos", "go depth 3", "isready", "quitting", "quit"}) {
        ASSERT_TRUE(my_file_read_line(&reader, line));
        EXPECT_STREQ(line, expected);
    }
    EXPECT_EQ(line_reader_find_line(&reader, "quit"), 0) << "handed out";

    // A full buffer takes nothing more in until a line is handed out.
    const std::string piece(INPUT_LINE_SIZE - 1, 'x');
    put(piece);
    line_reader_take_waiting(&reader);
    put("quit\n");
    line_reader_take_waiting(&reader);
    EXPECT_EQ(line_reader_find_line(&reader, "quit"), 0);
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_EQ(std::string(line), piece);
    line_reader_take_waiting(&reader);
    EXPECT_EQ(line_reader_find_line(&reader, "quit"), 1);
    ASSERT_TRUE(my_file_read_line(&reader, line));

    // The unfinished last line counts once the input has ended.
    put("stop\nquit");
    line_reader_take_waiting(&reader);
    EXPECT_EQ(line_reader_find_line(&reader, "quit"), 0);
    close(fds[1]);
    line_reader_take_waiting(&reader);
    EXPECT_EQ(line_reader_find_line(&reader, "quit"), 2);
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "stop");
    ASSERT_TRUE(my_file_read_line(&reader, line));
    EXPECT_STREQ(line, "quit");
    EXPECT_FALSE(my_file_read_line(&reader, line));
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
