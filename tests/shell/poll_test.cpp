// Input polling while a search runs, once "stop" has come: the lines that
// follow wait for the command loop, in order, and only quit acts at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "search/info.h"
#include "shell/loop.h"
#include "shell/poll.h"
#include "tests/shell/shell_test_setup.h"

namespace {

class PollAfterStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell_test_setup();
        ASSERT_EQ(pipe(fds_), 0);
        line_reader_init(&stdin_reader, fds_[0]);
        loop_state.searching = true;
        loop_state.input_ended = false;
        search_info[0].stop_request.store(true);
    }
    void TearDown() override {
        loop_state.searching = false;
        search_info[0].stop_request.store(false);
        close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
        line_reader_init(&stdin_reader, 0);
    }
    void put(const std::string& text) { ASSERT_EQ(write(fds_[1], text.data(), text.size()), (ssize_t)text.size()); }

    int fds_[2] = {-1, -1};
};

TEST_F(PollAfterStopTest, LinesWaitForTheCommandLoopInOrder) {
    put("position startpos moves e2e4\ngo depth 3\nisready\nsetoption name Hash value 8\n");
    poll_input();
    poll_input();
    static char line[INPUT_LINE_SIZE];
    for (const char* expected : {"position startpos moves e2e4", "go depth 3", "isready", "setoption name Hash value 8"}) {
        ASSERT_TRUE(line_reader_poll(&stdin_reader));
        ASSERT_TRUE(my_file_read_line(&stdin_reader, line));
        EXPECT_STREQ(line, expected);
    }
    EXPECT_FALSE(line_reader_poll(&stdin_reader));
}

TEST_F(PollAfterStopTest, QuitEndsTheProgramAtOnce) {
    for (const char* input : {"quit\n", "position startpos\ngo depth 3\nquit\r\n", "isready\nquit"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(input)));
        EXPECT_EXIT(
            {
                // A pipe of the child's own: the end of an input without a line
                // feed comes once its only writer closes it, seen at the next look.
                int own[2];
                if (pipe(own) != 0) exit(4);
                line_reader_init(&stdin_reader, own[0]);
                std::string text = input;
                if (write(own[1], text.data(), text.size()) != (ssize_t)text.size()) exit(5);
                close(own[1]);
                poll_input();
                poll_input();
                exit(3);
            },
            testing::ExitedWithCode(0), "");
    }
}

}  // namespace
