// Both programs with "OwnBook" on and Debian's book file: a book position is
// answered from the book without searching; infinite searches, positions outside
// the book and "OwnBook" off search as usual.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/common/subprocess.h"

namespace fs = std::filesystem;

namespace {

struct Answer {
    std::string bestmove;  // the move text of the bestmove line
    bool searched;         // an info line with a depth above 1 came first
};

Answer ask(const char* program, const std::string& setup, const std::string& go, int threads) {
    ChildProcess child;
    Answer answer{"", false};
    if (!child_start(&child, {program})) return answer;
    child_write(&child, "uci\nsetoption name Number of Threads value " + std::to_string(threads) + "\n");
    child_write(&child, "setoption name BookFile value " DEBIAN_BOOK "\n" + setup);
    child_write(&child, go + "\n");
    std::vector<std::string> lines;
    if (go == "go infinite") {
        child_read_until(&child, "info depth 3", &lines, 20000);
        child_write(&child, "stop\n");
    }
    child_read_until(&child, "bestmove", &lines, 20000);
    for (const std::string& line : lines) {
        if (line.rfind("info depth ", 0) == 0 && line.rfind("info depth 1 ", 0) != 0) answer.searched = true;
        if (line.rfind("bestmove ", 0) == 0) answer.bestmove = line.substr(9, line.find(' ', 9) - 9);
    }
    child_write(&child, "quit\n");
    child_wait(&child, 5000);
    return answer;
}

const char* const PROGRAMS[] = {ORVALEN_PATH, ORVANE_PATH};
// The start position's moves in the book file.
const std::set<std::string> START_BOOK_MOVES = {"e2e4", "d2d4", "g1f3", "c2c4", "g2g3", "b2b3", "f2f4",
                                                "b1c3", "b2b4", "e2e3", "d2d3", "g2g4", "a2a3"};

TEST(BookProgram, BookPositionIsAnsweredFromTheBook) {
    for (const char* program : PROGRAMS) {
        for (int threads : {1, 2}) {
            Answer a = ask(program, "setoption name OwnBook value true\nposition startpos\n",
                           "go wtime 60000 btime 60000", threads);
            EXPECT_TRUE(START_BOOK_MOVES.count(a.bestmove)) << program << " threads " << threads << ": " << a.bestmove;
            EXPECT_FALSE(a.searched) << program;
        }
    }
}

TEST(BookProgram, SearchesWhenTheBookIsNotToBeUsed) {
    struct Case { const char* setup; const char* go; };
    const Case cases[] = {
        {"setoption name OwnBook value false\nposition startpos\n", "go depth 4"},
        {"setoption name OwnBook value true\nposition startpos\n", "go infinite"},
        // Far from any opening.
        {"setoption name OwnBook value true\nposition fen 8/5k2/8/3K4/8/8/4P3/8 w - - 0 1\n", "go depth 4"},
    };
    for (const Case& c : cases) {
        Answer a = ask(ORVALEN_PATH, c.setup, c.go, 1);
        EXPECT_FALSE(a.bestmove.empty()) << c.setup << c.go;
        EXPECT_TRUE(a.searched) << c.setup << c.go;
    }
}

// A folder named as the book is no book: every search searches, and nothing is
// reported on standard error.
TEST(BookProgram, FolderAsBookFileSearchesQuietly) {
    std::string folder = (fs::temp_directory_path() / "orv_book_folder_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    for (const char* program : PROGRAMS) {
        SCOPED_TRACE(program);
        ChildProcess child;
        ASSERT_TRUE(child_start(&child, {program}));
        child_write(&child, "setoption name OwnBook value true\nsetoption name BookFile value " + folder +
                                "\nposition startpos\n");
        for (int search = 0; search < 2; search++) {
            child_write(&child, "go depth 3\n");
            std::vector<std::string> lines;
            ASSERT_TRUE(child_read_until(&child, "bestmove", &lines, 20000));
            bool searched = false;
            for (const std::string& line : lines)
                searched = searched || (line.rfind("info depth ", 0) == 0 && line.rfind("info depth 1 ", 0) != 0);
            EXPECT_TRUE(searched) << "search " << search;
        }
        child_write(&child, "quit\n");
        std::string out, err;
        child_drain(&child, &out, &err, 5000);
        EXPECT_EQ(child_wait(&child, 5000), 0);
        EXPECT_EQ(err, "");
    }
    fs::remove_all(folder);
}

}  // namespace
