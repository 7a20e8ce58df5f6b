// The opening book over Debian's gnuchess-book file (a PolyGlot book) and over
// small books written by the tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "board/legal.h"
#include "book/book.h"
#include "eval/pst.h"
#include "shell/option.h"

namespace fs = std::filesystem;

namespace {

#ifdef ORV_SANITIZED
constexpr int DRAWS = 3000;
#else
constexpr int DRAWS = 20000;
#endif

constexpr const char* ITALIAN_FEN = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

struct RawEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// The whole book file, read here independently of the module.
std::vector<RawEntry> read_book_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<RawEntry> entries;
    unsigned char b[16];
    while (in.read((char*)b, 16)) {
        RawEntry e{0, 0, 0};
        for (int i = 0; i < 8; i++) e.key = (e.key << 8) | b[i];
        e.move = (uint16_t)(b[8] << 8 | b[9]);
        e.weight = (uint16_t)(b[10] << 8 | b[11]);
        entries.push_back(e);
    }
    return entries;
}

// PolyGlot move field from text such as "e2e4" (no promotion bits).
uint16_t book_field(const char* text) {
    int from = (text[1] - '1') * 8 + (text[0] - 'a');
    int to = (text[3] - '1') * 8 + (text[2] - 'a');
    return (uint16_t)(from << 6 | to);
}

std::string move_text(int move) {
    if (move == MOVE_NONE) return "none";
    std::string s;
    s += (char)('a' + move_from64(move) % 8);
    s += (char)('1' + move_from64(move) / 8);
    s += (char)('a' + move_to64(move) % 8);
    s += (char)('1' + move_to64(move) / 8);
    if (move_is_promotion(move)) s += "nbrq"[move_promo_index(move)];
    return s;
}

Board board_of(const char* fen) {
    static Board board;
    EXPECT_TRUE(board_from_fen(&board, fen)) << fen;
    return board;
}

void put_integer(std::string* out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) out->push_back((char)(value >> (8 * i)));
}

std::string entry_bytes(uint64_t key, uint16_t move, uint16_t weight) {
    std::string s;
    put_integer(&s, key, 8);
    put_integer(&s, move, 2);
    put_integer(&s, weight, 2);
    put_integer(&s, 0, 4);
    return s;
}

class BookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        board_tables_init();
        option_init();
        pst_init();
    }
    void SetUp() override {
        option_init();
        std::string pattern = (fs::temp_directory_path() / "orv_book_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        option_init();
        book_release();
        fs::remove_all(dir_);
    }

    // Opens a book through the options, as setoption does.
    void use_book(const std::string& file, bool own = true) {
        option_set("OwnBook", own ? "true" : "false");
        option_set("BookFile", file.c_str());
        book_close();
    }
    std::string write_book(const std::string& bytes) {
        std::string path = (dir_ / "book.bin").string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path dir_;
};

TEST_F(BookTest, RealBookGivesABookMoveFromTheInitialPosition) {
    std::vector<RawEntry> all = read_book_file(DEBIAN_BOOK);
    use_book(DEBIAN_BOOK);
    ASSERT_EQ(book_size, (int)all.size());
    Board board = board_of(START_FEN);
    Move move = book_move(&board);
    ASSERT_NE(move, MOVE_NONE);
    bool listed = false;
    for (const RawEntry& e : all) listed |= e.key == board.hash_key && e.move == (move & 0x0FFF);
    EXPECT_TRUE(listed) << move_text(move);
    EXPECT_EQ(board.hash_key, board_compute_key(&board)) << "the board must come back unchanged";
}

TEST_F(BookTest, FindFirstReachesTheFirstEntryOfEachKnownKey) {
    std::vector<RawEntry> all = read_book_file(DEBIAN_BOOK);
    use_book(DEBIAN_BOOK);
    std::ifstream keys(ORV_TEST_DATA_DIR "/polyglot_keys_book.txt");
    std::string line;
    int checked = 0;
    while (std::getline(keys, line)) {
        size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        uint64_t key = std::stoull(line.substr(semi + 1), nullptr, 16);
        int first = book_find_first(key);
        ASSERT_LT(first, book_size) << line;
        EXPECT_EQ(all[first].key, key);
        if (first > 0) {
            EXPECT_LT(all[first - 1].key, key);
        }
        checked++;
    }
    EXPECT_GT(checked, 10);
    EXPECT_EQ(book_find_first(0x0123456789abcdefULL), book_size);
    EXPECT_EQ(book_find_first(~0ULL), book_size);
    EXPECT_EQ(book_find_first(0), book_size);
}

// With a fixed seed, each move's share of many draws is close to its share of
// the position's weight; castling stored as the king taking its rook comes
// out as the engine's castling move.
TEST_F(BookTest, ChoiceFollowsTheWeights) {
    std::vector<RawEntry> all = read_book_file(DEBIAN_BOOK);
    use_book(DEBIAN_BOOK);
    for (const char* fen : {START_FEN, ITALIAN_FEN}) {
        SCOPED_TRACE(fen);
        Board board = board_of(fen);
        std::map<int, double> share;
        double total = 0;
        for (const RawEntry& e : all) {
            if (e.key != board.hash_key) continue;
            share[e.move] += e.weight;
            total += e.weight;
        }
        ASSERT_GT(share.size(), 1u);
        srand(12345);
        std::map<int, int> seen;
        for (int i = 0; i < DRAWS; i++) {
            Move move = book_move(&board);
            ASSERT_NE(move, MOVE_NONE);
            int field = move & 0x0FFF;
            if (move_is_castle(move)) {
                EXPECT_EQ(move_text(move), "e1g1");
                field = book_field("e1h1");
            }
            ASSERT_TRUE(share.count(field)) << move_text(move);
            seen[field]++;
        }
        for (const auto& [field, weight] : share) {
            double p = weight / total;
            double sigma = std::sqrt(p * (1 - p) / DRAWS);
            EXPECT_NEAR((double)seen[field] / DRAWS, p, 4 * sigma + 0.5 / DRAWS) << "field " << field;
        }
    }
}

TEST_F(BookTest, NoMoveWithoutABookOrOutsideIt) {
    Board start = board_of(START_FEN);
    // Before any book is opened.
    EXPECT_EQ(book_move(&start), MOVE_NONE);

    use_book(DEBIAN_BOOK, false);
    EXPECT_EQ(book_size, 0);
    EXPECT_EQ(book_move(&start), MOVE_NONE);

    testing::internal::CaptureStderr();
    use_book((dir_ / "missing.bin").string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a missing book is silent";
    EXPECT_EQ(book_move(&start), MOVE_NONE);

    use_book(DEBIAN_BOOK);
    for (const char* fen : {"8/8/8/4k3/8/8/3QK3/8 w - - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
                            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
        Board board = board_of(fen);
        EXPECT_EQ(book_move(&board), MOVE_NONE) << fen;
    }
}

// Only a regular file is a book: a folder, a pipe or a device is no book and
// gives no message, at opening or at any search, as a missing file does. A
// link is followed.
TEST_F(BookTest, PathsThatAreNoRegularFileMeanNoBook) {
    Board start = board_of(START_FEN);
    std::string book = write_book(entry_bytes(start.hash_key, book_field("e2e4"), 5));
    fs::create_directory(dir_ / "folder");
    fs::create_directory_symlink(dir_ / "folder", dir_ / "folder_link");
    fs::create_symlink(book, dir_ / "book_link");
    std::string fifo = (dir_ / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for writing, so that opening it for reading cannot wait.
    int fifo_writer = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(fifo_writer, 0);

    struct Case {
        std::string path;
        int entries;
        const char* move;
    };
    const Case cases[] = {
        {(dir_ / "folder").string(), 0, "none"},
        {(dir_ / "folder_link").string(), 0, "none"},
        {fifo, 0, "none"},
        {"/dev/zero", 0, "none"},
        {(dir_ / "book_link").string(), 1, "e2e4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStderr();
        use_book(c.path);
        EXPECT_EQ(book_size, c.entries);
        for (int search = 0; search < 3; search++) EXPECT_EQ(move_text(book_move(&start)), c.move);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    close(fifo_writer);
}

// The three book options reopen the book from the settings as they now stand.
TEST_F(BookTest, SetoptionReopensTheBook) {
    const int entries = (int)read_book_file(DEBIAN_BOOK).size();
    parse_setoption("setoption name BookFile value " DEBIAN_BOOK);
    EXPECT_EQ(book_size, 0) << "OwnBook is still off";
    parse_setoption("setoption name OwnBook value true");
    EXPECT_EQ(book_size, entries);
    parse_setoption("setoption name Max Book Moves value 10");
    EXPECT_EQ(book_size, entries);
    EXPECT_EQ(max_book_moves, 10);
    EXPECT_EQ(book_ply_limit, 19);
    parse_setoption("setoption name BookFile value /nonexistent/book.bin");
    EXPECT_EQ(book_size, 0);
    parse_setoption("setoption name BookFile value " DEBIAN_BOOK);
    EXPECT_EQ(book_size, entries);
    parse_setoption("setoption name OwnBook value false");
    EXPECT_EQ(book_size, 0);
    Board start = board_of(START_FEN);
    EXPECT_EQ(book_move(&start), MOVE_NONE);
}

// "Max Book Moves" M lets the book be asked up to game ply 2M - 1: each
// side's first M moves, none with M = 0. The option reads within its range 0..40.
TEST_F(BookTest, MaxBookMovesSetsTheLastBookPly) {
    struct Case {
        const char* moves;
        int ply;
        bool allowed;
    };
    const Case cases[] = {
        {"0", 0, false},  {"1", 0, true},   {"1", 1, true},   {"1", 2, false},  {"30", 12, true},
        {"30", 59, true}, {"30", 60, false}, {"40", 79, true}, {"40", 80, false}, {"99", 79, true},
        {"99", 80, false}, {"-3", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Max Book Moves ") + c.moves + ", ply " + std::to_string(c.ply));
        option_set("Max Book Moves", c.moves);
        book_close();
        EXPECT_EQ(book_ply_allowed(c.ply), c.allowed);
    }
    // The default.
    option_init();
    book_close();
    EXPECT_TRUE(book_ply_allowed(59));
    EXPECT_FALSE(book_ply_allowed(60));
}

// A one-entry book for the position, with the given move field.
struct OneEntryCase {
    const char* fen;
    uint16_t field;
    const char* played;  // expected move text, "none" for no move
    bool castle;
};

TEST_F(BookTest, OneEntryBooks) {
    auto promo = [](const char* text, int piece) { return (uint16_t)(book_field(text) | piece << 12); };
    const OneEntryCase cases[] = {
        // Castling in the book's own form and as the king's two-square move.
        // On purpose: book files store castling as the king taking its own rook,
        // and a plain comparison with the generated king move would never play
        // castling from a book.
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", book_field("e1h1"), "e1g1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", book_field("e1a1"), "e1c1", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", book_field("e8h8"), "e8g8", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", book_field("e8a8"), "e8c8", true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", book_field("e1g1"), "e1g1", true},
        // Without the right, the king-takes-rook entry is no move at all.
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", book_field("e1h1"), "none", false},
        // A rook on e1 going to h1 is a rook move, not castling.
        {"3k4/8/8/8/8/8/8/3KR3 w - - 0 1", book_field("e1h1"), "e1h1", false},
        // Promotion pieces 1 to 4 are knight, bishop, rook, queen. On purpose the
        // piece is read from the entry: compared as stored, a promotion entry
        // would never match a generated move, and no book promotion would be played.
        {"8/4P3/8/8/8/8/k7/7K w - - 0 1", promo("e7e8", 1), "e7e8n", false},
        {"8/4P3/8/8/8/8/k7/7K w - - 0 1", promo("e7e8", 2), "e7e8b", false},
        {"8/4P3/8/8/8/8/k7/7K w - - 0 1", promo("e7e8", 3), "e7e8r", false},
        {"8/4P3/8/8/8/8/k7/7K w - - 0 1", promo("e7e8", 4), "e7e8q", false},
        {"8/8/8/8/8/8/K3p3/7k b - - 0 1", promo("e2e1", 4), "e2e1q", false},
        {"8/4P3/8/8/8/8/k7/7K w - - 0 1", promo("e7e8", 5), "none", false},
        // Not legal here.
        {START_FEN, book_field("e2e5"), "none", false},
        {START_FEN, book_field("e1g1"), "none", false},
    };
    for (const OneEntryCase& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " field " + std::to_string(c.field));
        Board board = board_of(c.fen);
        use_book(write_book(entry_bytes(board.hash_key, c.field, 1)));
        ASSERT_EQ(book_size, 1);
        for (int i = 0; i < 20; i++) {
            Move move = book_move(&board);
            ASSERT_EQ(move_text(move), c.played);
            EXPECT_EQ(move_is_castle(move), c.castle);
            if (move != MOVE_NONE) {
                MoveList legal;
                movegen_legal(&legal, &board);
                EXPECT_NE(std::find(legal.move, legal.move + legal.size, move), legal.move + legal.size);
            }
        }
    }
}

TEST_F(BookTest, SmallFiles) {
    Board start = board_of(START_FEN);
    uint64_t key = start.hash_key;
    std::string e4 = entry_bytes(key, book_field("e2e4"), 5);

    // Weight 0 is never chosen.
    use_book(write_book(entry_bytes(key, book_field("e2e4"), 0)));
    EXPECT_EQ(book_move(&start), MOVE_NONE);

    // 17 bytes hold one entry; the stray byte is ignored.
    use_book(write_book(e4 + "x"));
    EXPECT_EQ(book_size, 1);
    EXPECT_EQ(move_text(book_move(&start)), "e2e4");

    // An entry cut short is not an entry.
    use_book(write_book(entry_bytes(key - 1, book_field("d2d4"), 5) + e4.substr(0, 10)));
    EXPECT_EQ(book_size, 1);
    EXPECT_EQ(book_move(&start), MOVE_NONE);

    // An empty file.
    use_book(write_book(""));
    EXPECT_EQ(book_size, 0);
    EXPECT_EQ(book_move(&start), MOVE_NONE);
}

// When the chosen entry is not legal the answer is no move, even though the
// other entry would have been legal.
TEST_F(BookTest, ChosenIllegalEntryGivesNoMove) {
    Board start = board_of(START_FEN);
    use_book(write_book(entry_bytes(start.hash_key, book_field("e2e5"), 1) +
                        entry_bytes(start.hash_key, book_field("d2d4"), 1)));
    srand(7);
    int none = 0, d4 = 0;
    for (int i = 0; i < 400; i++) {
        std::string text = move_text(book_move(&start));
        if (text == "none") none++;
        else if (text == "d2d4") d4++;
        else ADD_FAILURE() << text;
    }
    EXPECT_GT(none, 100);
    EXPECT_GT(d4, 100);
}

// A book file that shrinks while open: an entry that can no longer be read
// whole is reported and gives no move, rather than a move made of the part
// that could be read.
TEST_F(BookTest, FileCutWhileOpen) {
    Board start = board_of(START_FEN);
    constexpr int ENTRIES = 300, MIDDLE = ENTRIES / 2;
    std::string bytes;
    for (int i = 0; i < ENTRIES; i++) bytes += entry_bytes(start.hash_key + i - MIDDLE, book_field("e2e4"), 1);
    std::string path = write_book(bytes);
    use_book(path);
    ASSERT_EQ(book_size, ENTRIES);
    // The first entry the search reads keeps its key and move, and loses its weight.
    ASSERT_EQ(truncate(path.c_str(), MIDDLE * 16 + 10), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(book_move(&start), MOVE_NONE);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("read_integer(): fgetc(): EOF reached\n"),
              std::string::npos);
}

}  // namespace
