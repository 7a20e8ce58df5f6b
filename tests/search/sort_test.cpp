// The staged sorter, the scorer, killers, history and the check test.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "board/see.h"
#include "search/sort.h"
#include "tests/search/search_test_util.h"

namespace {

class SortTest : public ::testing::Test {
protected:
    void SetUp() override {
        search_test_setup();
        sort_reset();
    }
};

std::vector<Move> drain(MoveSorter* sorter, std::vector<int>* stages = nullptr, std::vector<int>* values = nullptr) {
    std::vector<Move> out;
    for (int m; (m = sort_next(sorter)) != MOVE_NONE;) {
        out.push_back((Move)m);
        if (stages) stages->push_back(sorter->stage);
        if (values) values->push_back(sorter->S);
    }
    return out;
}

std::vector<Move> start_and_drain(Board* board, int hash_move, int ply) {
    CheckInfo checks;
    board_find_checkers(board, &checks);
    MoveSorter sorter;
    sort_init(&sorter, board, hash_move, 5, ply, 0, checks.count > 0 ? &checks : nullptr, ply % 2 == 0);
    return drain(&sorter);
}

// Over random positions, in check and not, with hash moves and killers that
// may or may not fit the position, the sorter returns each legal move once.
TEST_F(SortTest, EveryLegalMoveExactlyOnce) {
    std::mt19937 rng(7);
    std::vector<std::string> fens = random_positions(1200 / TEST_ROUNDS_SCALE, 11);
    fens.push_back("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1");
    fens.push_back("rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3");
    fens.push_back("4k3/8/8/8/8/8/8/4K2q w - - 0 1");
    int in_check = 0;
    std::vector<Move> previous;
    for (const std::string& fen : fens) {
        Board* board = load_board(fen);
        in_check += board_in_check(board);
        std::vector<Move> legal = legal_moves(board);
        int ply = (int)(rng() % 6);
        // Killers from other positions, sometimes the hash move, sometimes a legal move.
        for (int p = 0; p < 6; p++) {
            for (int k = 0; k < 2; k++) {
                Move m = previous.empty() ? 0 : previous[rng() % previous.size()];
                if (rng() % 3 == 0) m = legal[rng() % legal.size()];
                killers[0][p][k] = m;
            }
        }
        int hash = rng() % 4 == 0 ? 0 : rng() % 4 == 1 ? (int)(rng() & 0xFFFF) : legal[rng() % legal.size()];
        if (hash == MOVE_NULL) hash = 0;
        std::vector<Move> got = start_and_drain(board, hash, ply);
        std::vector<Move> a = got, b = legal;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(a, b) << fen << " hash " << move_text(hash);
        if (std::find(legal.begin(), legal.end(), hash) != legal.end()) {
            EXPECT_EQ(got[0], hash) << fen;
        }
        previous = legal;
    }
    EXPECT_GT(in_check * TEST_ROUNDS_SCALE, 20);
}

TEST_F(SortTest, StagesComeInOrderWithTheirSortValues) {
    // Nc3xb5 wins a pawn; Nc3xd5 and Qd1xd5 lose material to e6xd5; the hash move is a2a3.
    Board* board = load_board("4k3/8/4p3/1p1p4/8/2N5/P7/3QK3 w - - 0 1");
    int hash = move_of_text(board, "a2a3");
    int killer = move_of_text(board, "c3b1");
    killers[0][3][0] = (Move)killer;
    killers[0][3][1] = (Move)hash;    // the hash move as a killer is not returned twice
    killers[0][1][0] = (Move)killer;  // the same killer two plies up neither
    MoveSorter sorter;
    sort_init(&sorter, board, hash, 5, 3, 0, nullptr, false);
    EXPECT_EQ(sorter.killer_count, 1);
    std::vector<int> stages, values;
    std::vector<Move> moves = drain(&sorter, &stages, &values);
    ASSERT_GE(moves.size(), 4u);
    EXPECT_EQ(moves[0], hash);
    EXPECT_EQ(stages[0], STAGE_GOOD_CAPTURES);  // the stage after the one that gave the move
    EXPECT_EQ(move_text(moves[1]), "c3b5");
    EXPECT_EQ(values[1], SORT_VALUE_NONE);
    EXPECT_EQ(moves[2], killer);
    EXPECT_EQ(values[2], SORT_VALUE_KILLER);
    EXPECT_EQ(move_text(moves.back()), "d1d5");
    EXPECT_EQ(stages.back(), STAGE_BAD_CAPTURES);
    EXPECT_EQ(move_text(moves[moves.size() - 2]), "c3d5");
    EXPECT_EQ(stages[moves.size() - 2], STAGE_BAD_CAPTURES);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), killer), 1);
    EXPECT_EQ(std::count(moves.begin(), moves.end(), hash), 1);
    for (size_t i = 3; i + 2 < moves.size(); i++) {
        EXPECT_EQ(stages[i], STAGE_QUIETS);
        EXPECT_GE(values[i], 0);
        EXPECT_LE(values[i], SORT_VALUE_NONE);
    }
}

TEST_F(SortTest, HistoryOrdersQuietMovesAndHalvingKeepsSmallValues) {
    Board* board = load_board("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    int favourite = move_of_text(board, "a1a7");
    for (int i = 0; i < 3; i++) killer_and_history_update(favourite, board, 4, 9, 0);
    EXPECT_EQ(history[history_index(board, favourite)].load(), 48u);
    std::vector<Move> moves = start_and_drain(board, 0, 1);
    EXPECT_EQ(moves[0], favourite);

    history[0] = 0;
    history[1] = 1;
    history[2] = 2;
    history[3] = 7;
    int i = history_index(board, favourite);
    history[i] = 16383 - 16 + 1;  // the next depth-4 update passes 16383
    killer_and_history_update(favourite, board, 4, 9, 0);
    EXPECT_EQ(history[0].load(), 0u);
    EXPECT_EQ(history[1].load(), 1u);
    EXPECT_EQ(history[2].load(), 1u);
    EXPECT_EQ(history[3].load(), 4u);
    EXPECT_EQ(history[i].load(), 8192u);
    EXPECT_EQ(killers[0][9][0], favourite);
    EXPECT_EQ(killers[0][9][1], 0);
    // A new killer moves the old one to the second place; the first one again changes nothing.
    int second = move_of_text(board, "a1a6");
    for (int n = 0; n < 2; n++) {
        killer_and_history_update(second, board, 4, 9, 0);
        EXPECT_EQ(killers[0][9][0], second);
        EXPECT_EQ(killers[0][9][1], favourite);
    }
}

TEST_F(SortTest, TriedMovesCountTowardsSortValues) {
    Board* board = load_board("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    Move played[3] = {(Move)move_of_text(board, "a1a2"), (Move)move_of_text(board, "a1a3"),
                      (Move)move_of_text(board, "a1a4")};
    bool cut[3] = {false, true, false};
    history_update_tried(board, played, cut, 3, played[2]);
    EXPECT_EQ(history_total[history_index(board, played[0])].load(), 2u);
    EXPECT_EQ(history_hit[history_index(board, played[0])].load(), 1u);
    EXPECT_EQ(history_hit[history_index(board, played[1])].load(), 2u);
    EXPECT_EQ(history_hit[history_index(board, played[2])].load(), 2u);
    EXPECT_EQ(history_total[history_index(board, played[2])].load(), 2u);

    int i = history_index(board, played[2]);
    history_total[i] = 2147450879u;
    history_hit[i] = 1000001;
    history_update_tried(board, played + 2, cut, 1, played[2]);
    EXPECT_EQ(history_total[i].load(), 1073725440u);
    EXPECT_EQ(history_hit[i].load(), 500001u);
}

TEST_F(SortTest, ScorerValues) {
    // e4xd5 takes a knight with a pawn (good at once); Qxd5 loses the queen to e6xd5.
    Board* board = load_board("4k3/2P5/4p3/3n4/4P3/8/8/3QK3 w - - 0 1");
    MoveList list;
    movegen_legal(&list, board);
    int hash = move_of_text(board, "e1f1");
    killers[0][3][0] = (Move)move_of_text(board, "e1f2");
    sort_score_list(&list, board, 3, hash, 0);
    struct Expected {
        const char* move;
        int value;
    };
    const Expected expected[] = {
        {"e1f1", SORT_HASH_MOVE},
        {"e1f2", 4},
        {"e4d5", 6 * 2 - 1 + 5 + 4000},
        {"d1d5", 6 * 2 - 5 + 5 - 28000},
        {"c7c8q", 5 - 5 + 4000},
        {"c7c8n", 2 - 5 - 28000},
        {"e1e2", SORT_QUIET},
    };
    // Each listed move is in the list exactly once, with its value.
    for (const Expected& e : expected) {
        int found = 0;
        for (int k = 0; k < list.size; k++) {
            if (move_text(list.move[k]) != e.move) continue;
            found++;
            EXPECT_EQ(list.value[k], e.value) << e.move;
        }
        EXPECT_EQ(found, 1) << e.move;
    }
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Moves of equal ordering value leave a stage in the generators' order: the
// expected lists are written out from the generation rules (men in list order,
// each man's steps in step-list order, sliders square by square, castling
// last). Quiet moves are ordered by history alone here (cleared, but for the
// boosted moves), captures by victim and attacker.
TEST_F(SortTest, EqualValuesKeepTheGeneratorsOrder) {
    enum { MAIN, QUIESCENCE };
    struct Case {
        const char* fen;
        const char* boosts;  // "move:history ..." set before the sorter starts
        int sequence;
        int stage;           // the stage whose moves are compared (main sequence)
        const char* expected;
    };
    const Case cases[] = {
        // One favourite among equals: the rest keep their places.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7:48", MAIN, STAGE_QUIETS,
         "a1a7 e1d1 e1f1 e1d2 e1e2 e1f2 a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 a1a8"},
        // Two equal favourites, then a lesser one, then the cleared rest.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4:9 d2d4:9 g1f3:4", MAIN, STAGE_QUIETS,
         "d2d4 e2e4 g1f3 b1a3 b1c3 g1h3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 e2e3 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4"},
        // Castling is generated after the other quiet moves and stays there.
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "h1h5:20", MAIN, STAGE_QUIETS,
         "h1h5 e1d1 e1f1 e1d2 e1e2 e1f2 h1g1 h1f1 h1h2 h1h3 h1h4 h1h6 h1h7 h1h8 e1g1"},
        // Pawn takes pawn first; the knight's two equal captures in step order.
        {"4k3/8/8/1p1p4/4P3/2N5/8/4K3 w - - 0 1", "", MAIN, STAGE_GOOD_CAPTURES, "e4d5 c3b5 c3d5"},
        {"4k3/8/8/1p1p4/4P3/2N5/8/4K3 w - - 0 1", "", QUIESCENCE, 0, "e4d5 c3b5 c3d5"},
        // Two rooks take a knight each, the a1 rook first in the list.
        {"4k3/8/8/n6n/6P1/8/8/R3K2R w - - 0 1", "", MAIN, STAGE_GOOD_CAPTURES, "g4h5 a1a5 h1h5"},
        {"4k3/8/8/n6n/6P1/8/8/R3K2R w - - 0 1", "", QUIESCENCE, 0, "g4h5 a1a5 h1h5"},
        // An equal trade is a good capture: e5xd6 en passant, recaptured by c7xd6.
        {"4k3/2p5/8/3pP3/8/8/8/4K3 w - d6 0 1", "", MAIN, STAGE_GOOD_CAPTURES, "e5d6"},
        // Losing captures are put aside in the order they are met.
        {"7k/1p6/pp3p2/2p1p3/3Q4/8/8/R3K3 w - - 0 1", "", MAIN, STAGE_BAD_CAPTURES, "a1a6 d4c5 d4e5"},
        {"7k/1p6/pp3p2/2p1p3/3Q4/8/8/R3K3 w - - 0 1", "", QUIESCENCE, 0, "a1a6 d4c5 d4e5"},
        // Evasions: the king's steps in step order behind a favourite.
        {"4r2k/8/8/8/8/8/8/4K3 w - - 0 1", "e1f2:30", MAIN, STAGE_EVASIONS, "e1f2 e1d1 e1f1 e1d2"},
        {"4r2k/8/8/8/8/8/8/4K3 w - - 0 1", "e1f2:30", QUIESCENCE, 0, "e1f2 e1d1 e1f1 e1d2"},
    };
    for (const Case& c : cases) {
        sort_reset();
        Board* board = load_board(c.fen);
        for (const std::string& boost : words(c.boosts)) {
            size_t colon = boost.find(':');
            int m = move_of_text(board, boost.substr(0, colon));
            ASSERT_NE(m, MOVE_NONE) << c.fen << " " << boost;
            history[history_index(board, m)] = (uint32_t)std::stoi(boost.substr(colon + 1));
        }
        CheckInfo checks;
        board_find_checkers(board, &checks);
        MoveSorter sorter;
        std::vector<std::string> got;
        if (c.sequence == MAIN) {
            sort_init(&sorter, board, MOVE_NONE, 5, 1, 0, checks.count > 0 ? &checks : nullptr, false);
            for (int m; (m = sort_next(&sorter)) != MOVE_NONE;) {
                if (sorter.stage == c.stage) got.push_back(move_text(m));
            }
        } else {
            sort_init_quiescence(&sorter, board, &checks, false, 1, 0);
            for (int m; (m = sort_next_quiescence(&sorter)) != MOVE_NONE;) got.push_back(move_text(m));
        }
        EXPECT_EQ(got, words(c.expected)) << c.fen << (c.sequence == MAIN ? " main" : " quiescence");
    }
}

TEST_F(SortTest, QuiescenceSorterReturnsCapturesThenChecks) {
    std::vector<std::string> fens = random_positions(400 / TEST_ROUNDS_SCALE, 5);
    for (const std::string& fen : fens) {
        Board* board = load_board(fen);
        CheckInfo checks;
        board_find_checkers(board, &checks);
        for (bool with_checks : {false, true}) {
            std::multiset<Move> expected;
            for (Move m : legal_moves(board)) {
                bool capture = board->squares[move_to(m)] != EMPTY || move_is_en_passant(m) || move_is_promotion(m);
                if (checks.count > 0 || capture || (with_checks && move_gives_check(m, board) && !move_is_castle(m))) {
                    expected.insert(m);
                }
            }
            MoveSorter sorter;
            sort_init_quiescence(&sorter, board, &checks, with_checks, 3, 0);
            std::multiset<Move> got;
            for (int m; (m = sort_next_quiescence(&sorter)) != MOVE_NONE;) got.insert((Move)m);
            ASSERT_EQ(got, expected) << fen << (with_checks ? " with checks" : "");
        }
    }
}

TEST_F(SortTest, CheckTestAgreesWithMaking) {
    std::vector<std::string> fens = random_positions(600 / TEST_ROUNDS_SCALE, 3);
    fens.push_back("4k3/8/8/8/1b6/8/3P4/4K3 w - - 0 1");
    fens.push_back("3k4/8/8/8/8/8/8/R3K3 w Q - 0 1");
    fens.push_back("4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1");
    for (const std::string& fen : fens) {
        Board* board = load_board(fen);
        for (Move m : legal_moves(board)) {
            ASSERT_EQ(move_checks(m, board), move_gives_check(m, board)) << fen << " " << move_text(m);
        }
    }
}

}  // namespace

#include "search/params.h"

namespace {

TEST_F(SortTest, PvExtensions) {
    mate_threat_depth = 4;
    struct Case {
        const char* fen;
        const char* move;
        int depth;
        int expected;
    };
    const Case cases[] = {
        {"5rk1/5ppp/8/8/8/3B4/5PPP/3Q2K1 w - - 0 1", "d1h5", 3, 3},  // threatens Qxh7 mate
        {"5rk1/5ppp/8/8/8/3B4/5PPP/3Q2K1 w - - 0 1", "d1e2", 3, 2},  // quiet, no threat
        {"5rk1/5ppp/8/8/8/3B4/5PPP/3Q2K1 w - - 0 1", "d1h5", 5, 4},  // beyond "Mate Threat Depth"
        {"5rk1/5ppp/8/8/8/3B4/5PPP/3Q2K1 w - - 0 1", "d3h7", 3, 3},  // check
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 3, 3},          // a promotion makes a passed pawn
        {"4k3/8/1P6/8/8/8/8/4K3 w - - 0 1", "b6b7", 3, 3},           // passed pawn push
        {"4k3/p7/8/1P6/8/8/8/4K3 w - - 0 1", "b5b6", 3, 3},          // to the 6th with a free file ahead
        {"4k3/8/8/8/8/8/1P6/4K3 w - - 0 1", "b2b3", 3, 3},           // passed from the start
        {"4k3/1p6/8/8/8/8/1P6/4K3 w - - 0 1", "b2b3", 3, 2},         // blocked file
        {"4k3/8/8/2b5/3r4/8/8/3QK3 w - - 0 1", "d1d4", 3, 3},        // losing capture into a bare ending
        {"4k3/8/8/2b5/3r4/8/8/1N1QK3 w - - 0 1", "d1d4", 3, 2},      // the same with more pieces left
        {"4k3/8/8/8/3p4/8/8/3RK3 w - - 0 1", "d1d4", 3, 3},          // winning capture: extended once
    };
    for (const Case& c : cases) {
        Board* board = load_board(c.fen);
        int m = move_of_text(board, c.move);
        ASSERT_NE(m, MOVE_NONE) << c.fen << " " << c.move;
        capture_extended[0][2] = false;
        bool check = false;
        EXPECT_EQ(search_new_depth_pv(c.depth, 2, m, board, false, &check, SORT_VALUE_NONE, 0), c.expected)
            << c.fen << " " << c.move;
    }
    // A capture right after an extended capture is not extended again.
    Board* board = load_board("4k3/8/8/8/3p4/8/8/3RK3 w - - 0 1");
    capture_extended[0][2] = true;
    bool check = false;
    EXPECT_EQ(search_new_depth_pv(3, 2, move_of_text(board, "d1d4"), board, false, &check, SORT_VALUE_NONE, 0), 2);
    // A single reply is always extended.
    EXPECT_EQ(search_new_depth_pv(3, 2, move_of_text(board, "e1e2"), board, true, &check, SORT_VALUE_NONE, 0), 3);
}

}  // namespace
