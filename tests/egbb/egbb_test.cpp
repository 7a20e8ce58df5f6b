// The bitbase loader and probe: argument layout through a recording stand-in
// library, and the real library's answers against libgaviotatb itself on the
// Gaviota 3-man tables.
#include <gtest/gtest.h>

#include <gtb-probe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "eval/egbb.h"
#include "eval/pst.h"
#include "shell/option.h"
#include "tests/egbb/egbb_test_setup.h"

namespace {

#ifdef ORV_SANITIZED
// Drawn for each ending; the concurrent test takes half, so 30 here and 200 in a plain build.
constexpr int POSITIONS_PER_ENDING = 60;
#else
constexpr int POSITIONS_PER_ENDING = 400;
#endif
constexpr unsigned CACHE_BYTES = 4u << 20;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a refused FEN is
// recorded as a failure and the board is returned all the same.
Board board_of(const char* fen) {
    Board board;
    EXPECT_TRUE(board_from_fen(&board, fen)) << fen;
    return board;
}

// Prepares the engine's tables once for the suite, then gives each test its own library folders
// and unloads the library after it, since the loaded library is global state that would carry over
// to the next test.
class EgbbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        board_tables_init();
        option_init();
        pst_init();
    }
    void TearDown() override {
        // Must come before the folders are removed, so that no library is still loaded from a
        // folder being deleted.
        egbb_load_library("/nonexistent/", 0, 1);  // releases whatever is held
        for (const std::string& f : folders_) egbb_test_folder_remove(f);
    }
    std::string folder(const std::string& library, bool tables) {
        folders_.push_back(egbb_test_folder(library, tables));
        return folders_.back();
    }
    // Finds a variable exported by the recording library now loaded. T must match its type there,
    // and the pointer is good only until the next load or unload.
    template <typename T>
    T* dummy(const char* name) {
        return (T*)platform_library_symbol(egbb_library, name);
    }
    std::vector<std::string> folders_;
};

TEST_F(EgbbTest, LoadsOnlyAWholeLibraryFromTheFolderText) {
    std::string real = folder(EGBB_LIBRARY, true);
    std::string no_entry = folder(DUMMY_NO_ENTRY, false);
    std::string empty = folder("", false);
    struct Case {
        std::string path;
        int loaded;
    };
    // The order matters: a failing case right after a loading one also shows that the earlier
    // library and its probe slots are let go.
    const Case cases[] = {
        {real + "/", 1},
        {real, 0},  // "egbbdll.dll" is appended to the folder's own name
        {real + "//", 1},
        {empty + "/", 0},
        {no_entry + "/", 0},
        {"/nonexistent/", 0},
        {std::string(5000, 'a') + "/", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 100));
        EXPECT_EQ(egbb_load_library(c.path.c_str(), CACHE_BYTES, 2), c.loaded);
        EXPECT_EQ(egbb_library != nullptr, c.loaded == 1);
        for (int t = 0; t < EGBB_THREAD_SLOTS; t++) {
            // The load asks for two threads, so exactly slots 0 and 1 are filled on success and
            // none on failure.
            EXPECT_EQ(egbb_probe[t] != nullptr, c.loaded == 1 && t < 2) << t;
        }
        int score;
        Board board = board_of("8/8/8/4k3/8/8/3QK3/8 w - - 0 1");
        // With no library the probe must report that it has no answer, and not crash.
        EXPECT_EQ(egbb_probe_board(&board, 0, &score), c.loaded == 1);
    }
}

TEST_F(EgbbTest, LoadEntryIsCalledOncePerThreadWithPathCacheAndOptionOne) {
    std::string path = folder(DUMMY_COUNTING, false) + "/";
    ASSERT_EQ(egbb_load_library(path.c_str(), 123456, 3), 1);
    EXPECT_EQ(*dummy<int>("dummy_load_calls"), 3);
    EXPECT_EQ(std::string(dummy<char>("dummy_load_path")), path);
    EXPECT_EQ(*dummy<unsigned>("dummy_load_cache"), 123456u);
    EXPECT_EQ(*dummy<int>("dummy_load_option"), 1);
}

// Men besides the kings: white pieces, white pawns, black pieces, black pawns.
TEST_F(EgbbTest, ProbeArgumentsFollowTheLibraryLayout) {
    std::string path = folder(DUMMY_COUNTING, false) + "/";
    ASSERT_EQ(egbb_load_library(path.c_str(), CACHE_BYTES, 1), 1);
    struct Case {
        const char* fen;
        bool available;
        std::vector<int> args;  // empty: the library must not be called
    };
    const Case cases[] = {
        {"3qk3/8/8/8/8/8/4P3/1N2K3 w - - 0 1", true, {0, 4, 60, 5, 1, 6, 12, 8, 59}},
        {"4k3/3p4/8/8/8/8/4P1P1/4K3 w - - 0 1", true, {0, 4, 60, 6, 12, 6, 14, 12, 51}},
        {"4k3/2pp4/8/8/8/8/6P1/4K3 w - - 0 1", true, {0, 4, 60, 6, 14, 12, 50, 12, 51}},
        {"1r2k3/8/8/8/8/8/8/R2BK3 w - - 0 1", true, {0, 4, 60, 3, 0, 4, 3, 9, 57}},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", true, {0, 4, 60, 3, 7, 0, 0, 0, 0}},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true, {0, 4, 60, 0, 0, 0, 0, 0, 0}},
        {"4k3/8/8/8/8/8/8/4K2R b - - 0 1", false, {1, 4, 60, 3, 7, 0, 0, 0, 0}},
        // Six men: never passed on.
        {"4k3/3pp3/8/8/8/8/4P1P1/4K3 w - - 0 1", false, {}},
        {"r3k3/8/8/8/8/8/8/RNBQK3 w - - 0 1", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Board board = board_of(c.fen);
        // The counter runs on through all the cases, so only the difference is checked.
        int before = *dummy<int>("dummy_probe_calls");
        int score = -1;
        EXPECT_EQ(egbb_probe_board(&board, 0, &score), c.available);
        if (c.args.empty()) {
            EXPECT_EQ(*dummy<int>("dummy_probe_calls"), before);
            continue;
        }
        EXPECT_EQ(*dummy<int>("dummy_probe_calls"), before + 1);
        const int* args = dummy<int>("dummy_probe_args");
        EXPECT_EQ(std::vector<int>(args, args + 9), c.args);
        if (c.available) {
            EXPECT_EQ(score, 1234);
        }
    }
}

// A random legal placement of kings and the given men, white first.
struct Placement {
    // The three lists run in parallel: index i is one man's kind, square and colour.
    std::vector<int> kinds;  // tablebase kinds, kings first: white then black
    std::vector<int> squares;
    std::vector<bool> white;
    // 0 is white to move, 1 black.
    int side;
    std::string fen;
};

// Puts the men on random free squares, writes the FEN and lets board_from_fen judge it. False
// means the position was refused; callers then draw again without counting it.
bool place(std::mt19937* rng, const std::vector<std::pair<char, bool>>& men, Placement* p) {
    char grid[64];
    for (char& c : grid) c = 0;
    p->kinds.clear();
    p->squares.clear();
    p->white.clear();
    std::uniform_int_distribution<int> square(0, 63);
    auto put = [&](char letter, bool white) {
        for (;;) {
            int s = square(*rng);
            bool pawn = letter == 'p';
            // An occupied square is drawn again, and so is the first or last rank for a pawn,
            // which may stand only on squares 8 to 55.
            if (grid[s] != 0 || (pawn && (s < 8 || s >= 56))) continue;
            grid[s] = white ? (char)toupper(letter) : letter;
            // The place in this string is the tablebase's number for the kind: the "?" fills 0, so
            // a pawn is 1 and a king 6.
            const char* kinds = "?pnbrqk";
            p->kinds.push_back((int)(strchr(kinds, letter) - kinds));
            p->squares.push_back(s);
            p->white.push_back(white);
            return;
        }
    };
    put('k', true);
    put('k', false);
    for (const auto& [letter, white] : men) put(letter, white);
    p->side = (int)((*rng)() & 1);
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        // Counts empty squares in a row: a rank with only a white queen on its b-file becomes
        // "1Q6".
        int gap = 0;
        for (int file = 0; file < 8; file++) {
            char c = grid[rank * 8 + file];
            if (c == 0) {
                gap++;
                continue;
            }
            if (gap) fen += (char)('0' + gap);
            gap = 0;
            fen += c;
        }
        if (gap) fen += (char)('0' + gap);
        if (rank) fen += '/';
    }
    p->fen = fen + (p->side == 0 ? " w - - 0 1" : " b - - 0 1");
    Board board;
    // Refused placements are expected here, so anything printed about them is caught and dropped.
    // Each capture must be ended before the next begins.
    testing::internal::CaptureStderr();
    bool legal = board_from_fen(&board, p->fen.c_str());
    testing::internal::GetCapturedStderr();
    return legal;
}

// libgaviotatb's own answer, in the library's score form.
bool oracle(const Placement& p, int* score) {
    // Room for five men of a colour and the end mark; the endings here need at most two men.
    unsigned ws[6], bs[6];
    unsigned char wk[6], bk[6];
    int nw = 0, nb = 0;
    for (size_t i = 0; i < p.kinds.size(); i++) {
        if (p.white[i]) {
            ws[nw] = (unsigned)p.squares[i];
            wk[nw++] = (unsigned char)p.kinds[i];
        } else {
            bs[nb] = (unsigned)p.squares[i];
            bk[nb++] = (unsigned char)p.kinds[i];
        }
    }
    // libgaviotatb takes no counts: each list runs until this end mark, so it must be set for both
    // colours.
    ws[nw] = bs[nb] = tb_NOSQUARE;
    wk[nw] = bk[nb] = tb_NOPIECE;
    unsigned info = 0, plies = 0;
    // Nothing here sets up the tables, so the call belongs after the real library has been loaded
    // from a folder that has them.
    if (!tb_probe_hard((unsigned)p.side, tb_NOSQUARE, tb_NOCASTLE, ws, bs, wk, bk, &info, &plies)) return false;
    if (info == tb_DRAW) {
        *score = 0;
    } else if (info == tb_WMATE || info == tb_BMATE) {
        // The result names the winning colour, while the score is seen from the side to move: a
        // black mate in 7 plies is 29993 with black to move and -29993 with white.
        bool side_wins = (info == tb_WMATE) == (p.side == 0);
        *score = side_wins ? 30000 - (int)plies : (int)plies - 30000;
    } else {
        return false;
    }
    return true;
}

// The men besides the two kings, as a lower-case letter and whether the man is white; place() adds
// the kings itself.
struct Ending {
    const char* name;
    std::vector<std::pair<char, bool>> men;
};

const Ending ENDINGS[] = {
    {"KQK", {{'q', true}}}, {"KRK", {{'r', true}}}, {"KPK", {{'p', true}}},
    {"KKQ", {{'q', false}}}, {"KKP", {{'p', false}}}, {"KBK", {{'b', true}}},
};

TEST_F(EgbbTest, RealLibraryGivesTheTablebaseDistances) {
    std::string path = folder(EGBB_LIBRARY, true) + "/";
    ASSERT_EQ(egbb_load_library(path.c_str(), CACHE_BYTES, 1), 1);
    // The fixed seed draws the same sequence on each run, so a failing position comes up again.
    std::mt19937 rng(2024);
    for (const Ending& ending : ENDINGS) {
        SCOPED_TRACE(ending.name);
        int wins = 0, losses = 0, draws = 0, longest = 0;
        // n grows only for legal placements, so each ending really compares the full number.
        for (int n = 0; n < POSITIONS_PER_ENDING;) {
            Placement p;
            if (!place(&rng, ending.men, &p)) continue;
            n++;
            // 12345 is no score these tables can give here, so a probe that reports success
            // without writing its answer fails the comparison.
            int expected, score = 12345;
            ASSERT_TRUE(oracle(p, &expected)) << p.fen;
            Board board = board_of(p.fen.c_str());
            ASSERT_TRUE(egbb_probe_board(&board, 0, &score)) << p.fen;
            ASSERT_EQ(score, expected) << p.fen;
            if (score > 0) wins++;
            if (score < 0) losses++;
            if (score == 0) draws++;
            if (score != 0) longest = std::max(longest, 30000 - std::abs(score));
        }
        // A lone bishop cannot mate, so every position must be a draw.
        if (ending.men[0].first == 'b') {
            EXPECT_EQ(draws, POSITIONS_PER_ENDING);
        }
        if (ending.men[0].first == 'p') {
            EXPECT_GT(draws, 0);
        }
        // The side to move is random, so these endings must show both signs; without this, a
        // sample of draws alone would pass unnoticed.
        if (ending.men[0].first != 'b') {
            EXPECT_GT(wins, 0);
            EXPECT_GT(losses, 0);
            EXPECT_GT(longest, 8) << "distances must vary, not only mates in one";
        }
    }
}

TEST_F(EgbbTest, KnownPositions) {
    std::string path = folder(EGBB_LIBRARY, true) + "/";
    ASSERT_EQ(egbb_load_library(path.c_str(), CACHE_BYTES, 1), 1);
    struct Case {
        const char* fen;
        int score;
    };
    // Scores count plies from the side to move: 29999 is mate with the next ply, -30000 is already
    // mated, and a stalemate is 0.
    const Case cases[] = {
        {"7k/8/6K1/8/8/8/8/1Q6 w - - 0 1", 29999},  // Qb8 mates
        {"1Q5k/8/6K1/8/8/8/8/8 b - - 0 1", -30000}, // mated
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},      // stalemate
        {"8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", 0},     // king in front of the pawn
    };
    for (const Case& c : cases) {
        Board board = board_of(c.fen);
        int score = 12345;
        ASSERT_TRUE(egbb_probe_board(&board, 0, &score)) << c.fen;
        EXPECT_EQ(score, c.score) << c.fen;
    }
}

// Eight threads probe the same positions at once; also run under ThreadSanitizer,
// which shows the library's caches are shared safely.
TEST_F(EgbbTest, ConcurrentProbesGiveTheSameAnswers) {
    constexpr int THREADS = 8;
    std::string path = folder(EGBB_LIBRARY, true) + "/";
    ASSERT_EQ(egbb_load_library(path.c_str(), CACHE_BYTES, THREADS), 1);
    std::mt19937 rng(77);
    std::vector<Board> boards;
    for (const Ending& ending : ENDINGS) {
        for (int n = 0; n < POSITIONS_PER_ENDING / 2;) {
            Placement p;
            if (!place(&rng, ending.men, &p)) continue;
            n++;
            boards.push_back(board_of(p.fen.c_str()));
        }
    }
    // The reference answers come from slot 0 before any thread starts, so a later difference
    // points to the concurrent use.
    std::vector<int> single(boards.size());
    for (size_t i = 0; i < boards.size(); i++) ASSERT_TRUE(egbb_probe_board(&boards[i], 0, &single[i]));

    // 99999 marks an answer never written and 99998 a refused probe; both lie outside the scores
    // of -30000 to 30000, so neither can pass for a real one.
    std::vector<std::vector<int>> answers(THREADS, std::vector<int>(boards.size(), 99999));
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        // t is copied because the loop goes on changing it; the rest is held by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // Each thread walks the list from its own start so the probes overlap.
            for (int round = 0; round < 3; round++) {
                for (size_t k = 0; k < boards.size(); k++) {
                    // With 1200 boards thread 3 starts at 3 * 1200 / 8 = 450, and the remainder
                    // wraps it round to cover the whole list.
                    size_t i = (k + t * boards.size() / THREADS) % boards.size();
                    int score = 99999;
                    // Each thread probes through its own slot t.
                    if (!egbb_probe_board(&boards[i], t, &score)) score = 99998;
                    // No lock is needed: each thread writes only its own row, and no row changes
                    // size while they run.
                    answers[t][i] = score;
                }
            }
        });
    }
    // The answers may be read only after every thread has been joined.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < THREADS; t++) EXPECT_EQ(answers[t], single) << "thread " << t;
}

}  // namespace
