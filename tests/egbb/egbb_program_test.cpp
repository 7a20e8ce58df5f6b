// Both programs over pipes: the bitbase settings and the loaded or
// not-loaded line that follows each of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "eval/egbb.h"
#include "shell/option.h"
#include "tests/common/subprocess.h"
#include "tests/egbb/egbb_test_setup.h"

namespace {

// Limits each single wait, not a whole test.
constexpr int TIMEOUT_MS = 30000;

struct Program {
    const char* name;
    const char* path;
};

// GoogleTest finds this by its name and prints the program's name in place of the raw bytes of the
// struct.
void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

// Starts a fresh program for each test and keeps its EgbbProbe lines in step with the settings
// sent: every line must be read before the next setting, or later checks would see an older
// answer.
class EgbbProgramTest : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        ASSERT_TRUE(child_start(&child_, {GetParam().path}));
        // Uses up the start-up line, which the first set() would otherwise take for its own
        // answer.
        ASSERT_EQ(next_egbb_line(), "EgbbProbe NOT Loaded!") << "start-up with \"Use Bitbases\" off";
    }
    void TearDown() override {
        child_write(&child_, "quit\n");
        // The folders are removed only after the wait, when the program no longer uses the library
        // in them.
        EXPECT_EQ(child_wait(&child_, TIMEOUT_MS), 0);
        for (const std::string& f : folders_) egbb_test_folder_remove(f);
    }
    std::string folder(const std::string& library, bool tables) {
        folders_.push_back(egbb_test_folder(library, tables));
        return folders_.back();
    }
    std::string next_egbb_line() {
        std::vector<std::string> lines;
        // "(none)" equals neither expected text, so a timeout or a dead program shows up as a
        // failed comparison.
        if (!child_read_until(&child_, "EgbbProbe ", &lines, TIMEOUT_MS)) return "(none)";
        return lines.back();
    }
    std::string set(const std::string& name, const std::string& value) {
        child_write(&child_, "setoption name " + name + " value " + value + "\n");
        return next_egbb_line();
    }
    void expect_alive() {
        child_write(&child_, "isready\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(child_read_until(&child_, "readyok", &lines, TIMEOUT_MS));
    }
    ChildProcess child_;
    std::vector<std::string> folders_;
};

TEST_P(EgbbProgramTest, SettingsReloadTheLibrary) {
    std::string real = folder(EGBB_LIBRARY, true);
    // Off: the path alone loads nothing.
    EXPECT_EQ(set("Bitbases Path", real + "/"), "EgbbProbe NOT Loaded!");
    // Sent without reading an answer: the test counts on no EgbbProbe line for this option, as one
    // more line would shift the later answers and fail the check without a separator.
    child_write(&child_, "setoption name Use Bitbases value true\n");
    EXPECT_EQ(set("Bitbases Path", real + "/"), "EgbbProbe IS Loaded!");
    EXPECT_EQ(set("Bitbases Cache Size", "32"), "EgbbProbe IS Loaded!");
    EXPECT_EQ(set("Number of Threads", "1"), "EgbbProbe IS Loaded!");
    // The library's file name is appended straight to the path text, so without the separator it
    // names a file beside the folder.
    EXPECT_EQ(set("Bitbases Path", real), "EgbbProbe NOT Loaded!") << "no trailing separator";
    EXPECT_EQ(set("Bitbases Path", real + "/"), "EgbbProbe IS Loaded!");
    expect_alive();
}

TEST_P(EgbbProgramTest, UnusableLibraryIsReportedAndTheEngineGoesOn) {
    child_write(&child_, "setoption name Use Bitbases value true\n");
    const std::string paths[] = {
        folder("", true) + "/",              // no library
        folder(DUMMY_NO_ENTRY, false) + "/", // one entry point missing
        "/nonexistent/folder/",
    };
    for (const std::string& path : paths) {
        EXPECT_EQ(set("Bitbases Path", path), "EgbbProbe NOT Loaded!") << path;
        expect_alive();
    }
}

// The search scores tablebase wins as mates at the tablebase's own distance.
TEST_P(EgbbProgramTest, SearchReportsTheTablebaseMateDistance) {
    std::string real = folder(EGBB_LIBRARY, true) + "/";
    child_write(&child_, "setoption name Use Bitbases value true\n");
    ASSERT_EQ(set("Bitbases Path", real), "EgbbProbe IS Loaded!");
    // The distances come from the library itself, loaded here in-process.
    board_tables_init();
    // Uses the same folder as the program under test, with 4 MiB of cache and one thread, which is
    // why the probe below passes slot 0.
    ASSERT_EQ(egbb_load_library(real.c_str(), 1u << 22, 1), 1);
    const char* const fens[] = {
        "8/8/8/4k3/8/8/8/KQ6 w - - 0 1",      // KQK, the winner to move
        "8/8/8/3k4/8/8/1R6/K7 w - - 0 1",     // KRK
        "7k/8/8/8/8/8/5r2/K7 b - - 0 1",      // KKR, black wins
        "8/8/8/8/8/2k5/8/K2q4 w - - 0 1",     // KKQ, the loser to move
    };
    for (const char* fen : fens) {
        Board board;
        ASSERT_TRUE(board_from_fen(&board, fen)) << fen;
        int score = 0;
        ASSERT_TRUE(egbb_probe_board(&board, 0, &score)) << fen;
        // Turns plies into the moves of "score mate": 29981 is 19 plies, so mate 10; -29998 is 2
        // plies, so mate -1. A win takes an odd number of plies and is rounded up.
        int plies = score > 0 ? 30000 - score : 30000 + score;
        int expected = score > 0 ? (plies + 1) / 2 : -(plies / 2);
        child_write(&child_, std::string("position fen ") + fen + "\ngo depth 12\n");
        std::vector<std::string> lines;
        ASSERT_TRUE(child_read_until(&child_, "bestmove", &lines, TIMEOUT_MS)) << fen;
        ASSERT_GE(lines.size(), 2u);
        // The line just before "bestmove" is taken as the final search result.
        const std::string& result = lines[lines.size() - 2];
        // The space after the number keeps an expected mate 1 from matching mate 10.
        EXPECT_NE(result.find(" score mate " + std::to_string(expected) + " "), std::string::npos)
            << fen << " expected mate " << expected << ": " << result;
    }
}

// The lambda ends each test's name with the program's name, so it may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, EgbbProgramTest,
                         ::testing::Values(Program{"orvalen", ORVALEN_PATH}, Program{"orvane", ORVANE_PATH}),
                         [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
