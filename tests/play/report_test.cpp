// Result rows, info lines, the choice of the depth to trust and the bestmove line.
#include <gtest/gtest.h>

#include <string>

#include "board/legal.h"
#include "search/info.h"
#include "search/params.h"
#include "search/smp.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/position.h"
#include "shell/report.h"
#include "tests/shell/shell_test_setup.h"

namespace {

Move mv(const char* text, const Board* board) { return move_from_string(text, board); }

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell_test_setup();
        option_init();
        thread_count = 1;
        search_limits_reset();
        search_limits.multipv_extra = 0;
        search_clear();
        last_complete_depth = 1;
        set_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    }
    void set_root(const char* fen) {
        ASSERT_TRUE(board_from_fen(&root_board, fen));
        movegen_legal(&root_move_list, &root_board);
    }
    // Writes the merged row of a depth: the move, its value and bound, and the PV texts.
    void merged(int depth, int value, int flags, std::initializer_list<const char*> pv) {
        SearchBestAtDepth* row = &search_best_merged[depth];
        Board board = root_board;
        int i = 0;
        for (const char* text : pv) {
            Move m = mv(text, &board);
            row->pv[i++] = m;
            Undo undo;
            if (move_is_valid(m)) board_make_move(&board, m, &undo);
        }
        row->pv[i] = MOVE_NONE;
        row->move = row->pv[0];
        row->value = value;
        row->flags = flags;
    }
};

TEST_F(ReportTest, LegalityOfMoveAndPonder) {
    struct Case {
        const char* fen;
        std::initializer_list<const char*> pv;
        int legality;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4", "e7e5"}, 2},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4"}, 1},
        // Not a move of this position.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e5", "e7e5"}, 0},
        // The pinned bishop may not move.
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", {"e2d3", "e8d8"}, 0},
        // The king steps aside; the rook may then leave the e-file, for the bishop
        // does not attack along it: both moves count.
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", {"e1d1", "e7a7"}, 2},
        // The ponder move of a pinned bishop: made by the generator (it obeys how
        // the bishop moves) but illegal, for it leaves its king in check. Refused
        // on purpose: an interface rejects an illegal ponder move, so the answer
        // goes without one rather than with a move it cannot play.
        {"4k3/4b3/8/8/8/8/4R3/7K w - - 0 1", {"h1g1", "e7d6"}, 1},
        {"4k3/4b3/8/8/8/8/4R3/7K w - - 0 1", {"h1g1", "e8d8"}, 2},
        // A promotion as the ponder move.
        {"8/8/8/8/8/k7/6p1/K7 w - - 0 1", {"a1b1", "g2g1q"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        set_root(c.fen);
        merged(3, 10, BOUND_EXACT, c.pv);
        EXPECT_EQ(best_and_ponder_legality(3), c.legality) << *c.pv.begin();
    }
    // The row's move must be the PV's first move.
    set_root("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    merged(3, 10, BOUND_EXACT, {"e2e4", "e7e5"});
    search_best_merged[3].move = mv("d2d4", &root_board);
    EXPECT_EQ(best_and_ponder_legality(3), 0);
}

TEST_F(ReportTest, BestMoveLine) {
    struct Case {
        const char* fen;
        std::initializer_list<const char*> pv;
        int value;
        const char* line;  // the last line written
        const char* result;  // the line before it
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4", "e7e5", "g1f3"}, 25,
         "bestmove e2e4 ponder e7e5", "info depth 4 seldepth 0 score cp 25 time 0 nodes 0 pv e2e4 e7e5 g1f3"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4"}, -5, "bestmove e2e4",
         "info depth 4 seldepth 0 score cp -5 time 0 nodes 0 pv e2e4"},
        {"8/4P3/8/8/8/k7/8/K7 w - - 0 1", {"e7e8q", "a3b3"}, 29997, "bestmove e7e8q ponder a3b3",
         "info depth 4 seldepth 0 score mate 2 time 0 nodes 0 pv e7e8q a3b3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        set_root(c.fen);
        last_complete_depth = 4;
        merged(4, c.value, BOUND_EXACT, c.pv);
        testing::internal::CaptureStdout();
        send_best_move();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string(c.result) + "\n" + c.line + "\n"), std::string::npos) << out;
        EXPECT_EQ(last_best_was_mate, c.value > VALUE_MATE_BOUND);
        EXPECT_EQ(out.rfind("info time ", 0), 0u) << out;
        EXPECT_NE(out.find("\ninfo hashfull 0\n"), std::string::npos) << out;
    }
}

TEST_F(ReportTest, NoResultYetStillNamesALegalMove) {
    // A search stopped before its first depth ended leaves every row empty.
    testing::internal::CaptureStdout();
    send_best_move();
    std::string out = testing::internal::GetCapturedStdout();
    size_t at = out.find("bestmove ");
    ASSERT_NE(at, std::string::npos) << out;
    Move m = move_from_string(out.substr(at + 9, 4).c_str(), &root_board);
    EXPECT_TRUE(move_is_legal(m, &root_board) && move_is_pseudo_legal(m, &root_board)) << out;
    EXPECT_EQ(out.find("score"), std::string::npos) << out;
}

TEST_F(ReportTest, ResultLinesFromDepthSeven) {
    Board* board = &root_board;
    SearchBestAtDepth* row = &search_best_at_depth[0][6];
    row->move = mv("e2e4", board);
    row->value = 31;
    row->flags = BOUND_LOWER;
    row->pv[0] = row->move;
    row->pv[1] = MOVE_NONE;
    testing::internal::CaptureStdout();
    search_report_and_update_best(6, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The shallow result still reached the merged row.
    EXPECT_EQ(search_best_merged[6].value, 31);

    search_best_at_depth[0][7].move = mv("d2d4", board);
    search_best_at_depth[0][7].value = -12;
    search_best_at_depth[0][7].flags = BOUND_UPPER;
    search_best_at_depth[0][7].pv[0] = mv("d2d4", board);
    search_best_at_depth[0][7].pv[1] = MOVE_NONE;
    testing::internal::CaptureStdout();
    search_report_and_update_best(7, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "info multipv 1 depth 7 seldepth 0 score cp -12 upperbound time 0 nodes 0 pv d2d4\n");
    EXPECT_EQ(last_reported_depth, 7);
}

TEST_F(ReportTest, WorkersLeaveTheReportToThreadZero) {
    thread_count = 2;
    SearchBestAtDepth* row = &search_best_at_depth[1][9];
    row->move = mv("g1f3", &root_board);
    row->value = 40;
    row->flags = BOUND_EXACT;
    row->pv[0] = row->move;
    row->pv[1] = MOVE_NONE;
    testing::internal::CaptureStdout();
    search_report_and_update_best(9, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(report_pending);
    EXPECT_EQ(report_pending_depth, 9);
    EXPECT_EQ(search_best_merged[9].move, row->move.load());
    thread_count = 1;
}

TEST_F(ReportTest, ThreadsPerDepthAndLastCompleteDepth) {
    struct Case {
        int threads;
        const char* per_depth;
        const char* style;
        int expected;
    };
    const Case cases[] = {
        {1, "4", "Tactical", 1}, {4, "8", "Tactical", 4}, {4, "3", "Mixed", 2},
        {1, "3", "Mixed", 1},    {3, "3", "Mixed", 2},    {2, "1", "Positional", 1},
    };
    for (const Case& c : cases) {
        option_init();
        thread_count = c.threads;
        option_set("Threads Per Depth", c.per_depth);
        option_set("Playing Style", c.style);
        search_clear();
        EXPECT_EQ(threads_per_depth, c.expected) << c.threads << " " << c.per_depth << " " << c.style;
    }
    thread_count = 3;
    completed_depth[0] = 5;
    completed_depth[1] = 7;
    completed_depth[2] = 6;
    threads_per_depth = 2;
    skip_moves = true;
    EXPECT_EQ(get_last_complete_depth(), 5);
    skip_moves = false;
    EXPECT_EQ(get_last_complete_depth(), 7);
    skip_moves = true;
    threads_per_depth = 1;
    EXPECT_EQ(get_last_complete_depth(), 7);
    skip_moves = false;
    thread_count = 1;
    option_init();
}

TEST_F(ReportTest, BetterDeeperResultIsTaken) {
    thread_count = 2;
    last_complete_depth = 5;
    merged(5, 20, BOUND_EXACT, {"e2e4", "e7e5"});
    // Depth 6 is unfinished, but its merged row already holds a playable move.
    merged(6, 35, BOUND_LOWER, {"d2d4", "d7d5"});
    testing::internal::CaptureStdout();
    send_best_move();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("bestmove d2d4 ponder d7d5"), std::string::npos) << out;
    // A deeper row whose moves cannot be played is passed over.
    search_clear();
    last_complete_depth = 5;
    merged(5, 20, BOUND_EXACT, {"e2e4", "e7e5"});
    merged(6, 35, BOUND_LOWER, {"e2e5"});
    testing::internal::CaptureStdout();
    send_best_move();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("bestmove e2e4 ponder e7e5"), std::string::npos) << out;
    thread_count = 1;
}

// The deeper-result rule may move the best depth to a row that a worker holds
// with a higher value than the merged row; what is sent must still be checked
// against that row.
TEST_F(ReportTest, SentMoveAndPonderAreCheckedForTheDepthFinallyChosen) {
    struct Case {
        const char* what;
        std::initializer_list<const char*> deeper_pv;  // merged row of depth 6
        const char* line;
    };
    const Case cases[] = {
        // "d2d4" is a white move offered as black's reply.
        {"unplayable ponder move", {"e2e4", "d2d4"}, "bestmove e2e4"},
        {"unplayable best move", {"e2e5", "e7e5"}, "bestmove e2e4 ponder e7e5"},
        {"playable deeper row", {"e2e4", "c7c5"}, "bestmove e2e4 ponder c7c5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        search_clear();
        thread_count = 2;
        last_complete_depth = 5;
        merged(5, 20, BOUND_EXACT, {"e2e4", "e7e5"});
        // Rows written by hand, move by move: the texts need not be legal.
        SearchBestAtDepth* deeper = &search_best_merged[6];
        Board board = root_board;
        int i = 0;
        for (const char* text : c.deeper_pv) deeper->pv[i++] = mv(text, &board);
        deeper->pv[i] = MOVE_NONE;
        deeper->move = deeper->pv[0];
        deeper->value = 30;
        deeper->flags = BOUND_LOWER;
        SearchBestAtDepth* worker = &search_best_at_depth[1][6];
        worker->move = mv("e2e4", &root_board);
        worker->value = 40;
        worker->flags = BOUND_LOWER;
        testing::internal::CaptureStdout();
        send_best_move();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("\n" + std::string(c.line) + "\n"), std::string::npos) << out;
    }
    thread_count = 1;
}

}  // namespace
