// Both programs with "OwnBook" on and Debian's book file: a book position is
// answered from the book without searching; infinite searches, positions outside
// the book and "OwnBook" off search as usual. One-entry books written here show
// how far into the game "Max Book Moves" lets the book play.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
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

Answer ask(const char* program, const std::string& setup, const std::string& go, int threads,
           const std::string& book = DEBIAN_BOOK) {
    ChildProcess child;
    Answer answer{"", false};
    if (!child_start(&child, {program})) return answer;
    child_write(&child, "uci\nsetoption name Number of Threads value " + std::to_string(threads) + "\n");
    child_write(&child, "setoption name BookFile value " + book + "\n" + setup);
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

// A searchmoves list keeps the book to its moves: a book move outside it is
// not played.
TEST(BookProgram, SearchmovesKeepTheBookToTheList) {
    for (const char* program : PROGRAMS) {
        Answer a = ask(program, "setoption name OwnBook value true\nposition startpos\n",
                       "go wtime 2000 btime 2000 searchmoves h2h3 a2a4", 1);
        EXPECT_TRUE(a.bestmove == "h2h3" || a.bestmove == "a2a4") << program << ": " << a.bestmove;
        EXPECT_TRUE(a.searched) << program;
        // With book moves in the list the answer stays in it, from the book
        // when its draw falls on one of them, else from the search.
        a = ask(program, "setoption name OwnBook value true\nposition startpos\n",
                "go wtime 2000 btime 2000 searchmoves e2e4 d2d4", 1);
        EXPECT_TRUE(a.bestmove == "e2e4" || a.bestmove == "d2d4") << program << ": " << a.bestmove;
    }
}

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

// PolyGlot keys of the test data, by FEN.
std::map<std::string, uint64_t> polyglot_keys() {
    std::map<std::string, uint64_t> keys;
    std::ifstream in(ORV_TEST_DATA_DIR "/polyglot_keys.txt");
    std::string line;
    while (std::getline(in, line)) {
        size_t semi = line.find(';');
        if (semi != std::string::npos) keys[line.substr(0, semi)] = std::stoull(line.substr(semi + 1), nullptr, 16);
    }
    return keys;
}

// One book entry: the key, the move in the PolyGlot field layout, weight 1.
std::string entry_bytes(uint64_t key, const char* move) {
    int from = (move[1] - '1') * 8 + (move[0] - 'a');
    int to = (move[3] - '1') * 8 + (move[2] - 'a');
    uint64_t field = (uint64_t)(from << 6 | to);
    std::string bytes;
    for (int i = 7; i >= 0; i--) bytes.push_back((char)(key >> (8 * i)));
    for (uint64_t v : {field, (uint64_t)1, (uint64_t)0, (uint64_t)0}) {
        bytes.push_back((char)(v >> 8));
        bytes.push_back((char)v);
    }
    return bytes;
}

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
constexpr const char* AFTER_E4_D5 = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
// Knights out and back three times: the start position again, at ply 12.
constexpr const char* KNIGHTS_12 =
    "position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8";

// The book is asked only up to game ply 2M - 1 of "Max Book Moves" M: M = 0 is
// no book, M = 1 each side's first move. The game ply counts the moves after
// the initial position, or after a FEN the plies its full-move number implies.
TEST(BookProgram, MaxBookMovesEndsTheBookAtItsPly) {
    std::map<std::string, uint64_t> keys = polyglot_keys();
    for (const char* fen : {START, AFTER_E4, AFTER_E4_D5}) ASSERT_TRUE(keys.count(fen)) << fen;
    std::string folder = (fs::temp_directory_path() / "orv_book_plies_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string book = folder + "/one.bin";

    struct Case {
        const char* max_moves;  // nullptr: the default of 30
        std::string position;
        const char* book_fen;   // the position of the book's one entry
        const char* book_move;  // a legal move the search would not choose
        bool from_book;
    };
    const std::string e4d5_fields = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 ";
    const Case cases[] = {
        {"0", "position startpos", START, "a2a3", false},
        {"1", "position startpos", START, "a2a3", true},
        {"1", "position startpos moves e2e4", AFTER_E4, "a7a6", true},
        {"1", "position startpos moves e2e4 d7d5", AFTER_E4_D5, "a2a3", false},
        {"2", "position startpos moves e2e4 d7d5", AFTER_E4_D5, "a2a3", true},
        {nullptr, KNIGHTS_12, START, "a2a3", true},
        {"6", KNIGHTS_12, START, "a2a3", false},
        {"7", KNIGHTS_12, START, "a2a3", true},
        // Full-move 30 with white to move is ply 58; the default's last book ply is 59.
        {nullptr, "position fen " + e4d5_fields + "30", AFTER_E4_D5, "a2a3", true},
        {nullptr, "position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 30", AFTER_E4, "a7a6",
         true},
        {nullptr, "position fen " + e4d5_fields + "31", AFTER_E4_D5, "a2a3", false},
        {nullptr, "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 30 moves e2e4", AFTER_E4,
         "a7a6", true},
        {nullptr, "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 30 moves e2e4 d7d5",
         AFTER_E4_D5, "a2a3", false},
        {"1", "position fen " + e4d5_fields + "1", AFTER_E4_D5, "a2a3", true},
    };
    for (const char* program : PROGRAMS) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " / Max Book Moves " + (c.max_moves ? c.max_moves : "default") +
                         " / " + c.position);
            std::ofstream(book, std::ios::binary) << entry_bytes(keys[c.book_fen], c.book_move);
            std::string setup = "setoption name OwnBook value true\n";
            if (c.max_moves != nullptr) setup += std::string("setoption name Max Book Moves value ") + c.max_moves + "\n";
            Answer a = ask(program, setup + c.position + "\n", "go depth 4", 1, book);
            EXPECT_FALSE(a.bestmove.empty());
            EXPECT_EQ(a.searched, !c.from_book) << a.bestmove;
            if (c.from_book) {
                EXPECT_EQ(a.bestmove, c.book_move);
            } else {
                EXPECT_NE(a.bestmove, c.book_move);
            }
        }
    }
    fs::remove_all(folder);
}

}  // namespace
