// The full-width and quiescence searches: mates, draws, determinism.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "eval/eval.h"
#include "search/full.h"
#include "search/params.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/option.h"
#include "tests/search/search_test_util.h"

namespace {

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override { search_test_setup(); }
};

struct MateCase {
    const char* fen;
    int moves;  // mate in this many moves of the side to move
    int depth;
};

// Checked with the referee; both colours, a promotion, castling (only e1g1 mates there).
const MateCase mate_cases[] = {
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1, 3},
    {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", 1, 3},
    {"k7/2P5/1K6/8/8/8/8/8 w - - 0 1", 1, 3},
    {"8/8/8/8/4ppp1/4pkp1/8/2N1K2R w K - 0 1", 1, 3},
    {"2k5/8/8/8/8/8/6R1/3K3R w - - 0 1", 2, 5},
    {"3k3r/6r1/8/8/8/8/8/2K5 b - - 0 1", 2, 5},
    {"r1bq1b1r/ppp4p/2n3pn/3kp3/4N3/5Q2/PPPP1PPP/R1B1KB1R w KQ - 0 1", 3, 7},
    {"r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 3, 7},
    {"8/8/8/3k4/8/8/8/QR2K3 w - - 0 1", 4, 9},
    {"qr2k3/8/8/8/3K4/8/8/8 b - - 0 1", 4, 9},
};

TEST_F(SearchTest, MatesScoreTheDistanceAndThePvMates) {
    for (const MateCase& c : mate_cases) {
        Board* board = load_board(c.fen);
        FixedDepthResult r = search_clean(board, c.depth);
        EXPECT_EQ(r.value, VALUE_MATE - (2 * c.moves - 1)) << c.fen;
        // Play the PV: every move legal, the last one mates.
        Board copy = *board;
        int n = 0;
        for (; n < PV_SIZE && r.pv[n] != MOVE_NONE; n++) {
            std::vector<Move> legal = legal_moves(&copy);
            ASSERT_NE(std::find(legal.begin(), legal.end(), r.pv[n]), legal.end()) << c.fen << " ply " << n;
            Undo undo;
            board_make_move(&copy, r.pv[n], &undo);
        }
        EXPECT_EQ(n, 2 * c.moves - 1) << c.fen;
        EXPECT_TRUE(board_is_mate(&copy)) << c.fen;
    }
    Board* castle = load_board("8/8/8/8/4ppp1/4pkp1/8/2N1K2R w K - 0 1");
    EXPECT_EQ(move_text(search_clean(castle, 3).best_move), "e1g1");
}

TEST_F(SearchTest, DrawsByRule) {
    Board* stalemate = load_board("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(search_clean(stalemate, 4).value, 0);
    EXPECT_EQ(search_clean(stalemate, 4).best_move, MOVE_NONE);

    // White mates in one, and queen moves along the b8 diagonal (c7d6, e5, f4, g3,
    // h2) stalemate: the search takes a mate, not a stalemate.
    Board* mate_or_stalemate = load_board("k7/2Q5/1K6/8/8/8/8/8 w - - 0 1");
    FixedDepthResult r = search_clean(mate_or_stalemate, 3);
    EXPECT_EQ(r.value, VALUE_MATE - 1);
    {
        Board copy = *mate_or_stalemate;
        Undo undo;
        board_make_move(&copy, r.best_move, &undo);
        EXPECT_TRUE(board_is_mate(&copy)) << move_text(r.best_move);
    }

    // Black, a queen against queen, rook and knight, can give the queen away with
    // check (b5b2 or b5b1, the capture forced) and leave itself stalemated. The
    // referee finds one more draw, b5e5, by a line far deeper than this search;
    // every other move loses. The search prefers the stalemate.
    Board* self_stalemate = load_board("7k/4N2p/7P/1q6/8/8/P7/K2R3Q b - - 0 1");
    r = search_clean(self_stalemate, 3);
    EXPECT_EQ(r.value, 0);
    const std::string sacrifice = move_text(r.best_move);
    EXPECT_TRUE(sacrifice == "b5b2" || sacrifice == "b5b1") << sacrifice;

    // Fifty-move counter at 100: a draw unless the side to move is mated.
    EXPECT_EQ(search_clean(load_board("8/8/8/8/8/2k5/8/K6R b - - 100 120"), 3).value, 0);
    Board* mated = load_board("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 120");
    EXPECT_EQ(search_clean(mated, 3).value, VALUE_MATE - 1);
    // A counter of 99 with no mate in one: every line ends at 100 as a draw.
    EXPECT_EQ(search_clean(load_board("4k3/8/8/8/8/8/8/R3K3 w - - 99 120"), 4).value, 0);
}

// The counter's bound itself: a search from 99 reaches 100 and 101 on the next
// plies, so a rule one ply late would still end every line there as a draw.
TEST_F(SearchTest, FiftyMoveRuleStartsAtAHundred) {
    const struct {
        const char* fen;
        bool draw;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 99 120", false},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 100 120", true},
        {"4k3/8/8/8/8/8/8/R3K3 b - - 101 120", true},
        // Mated at 100: the mate stands.
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 100 120", false},
        // In check but not mated at 100: a draw.
        {"3R3k/5pp1/8/8/8/8/5PP1/6K1 b - - 100 120", true},
    };
    for (const auto& c : cases) EXPECT_EQ(search_draw_by_rule(load_board(c.fen)), c.draw) << c.fen;
}

TEST_F(SearchTest, RepetitionRule) {
    // Knights out and back twice: the position after the moves repeats at 4 and 8 plies back.
    Board* board = load_board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3 g8f6 f3g1 f6g8");
    EXPECT_TRUE(search_draw_by_rule(board));
    Board* two_back = load_board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3 g8f6 f3g1");
    EXPECT_FALSE(search_draw_by_rule(two_back));
    // A pawn move in between resets the counter: the earlier position is out of reach.
    Board* reset = load_board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                              "g1f3 g8f6 f3g1 f6g8 e2e3 e7e6 g1f3 g8f6 f3g1 f6g8");
    EXPECT_TRUE(search_draw_by_rule(reset));
    Board* beyond = load_board("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                               "g1f3 g8f6 f3g1 f6g8 e2e3 e7e6 g1f3 g8f6");
    EXPECT_FALSE(search_draw_by_rule(beyond));

    // Black, two rooks and two pawns behind, checks forever: the repetition is found in the tree.
    // Three checks hold the draw (the referee: e3e1, e3h6, e3c1); every other move loses.
    Board* perpetual = load_board("6k1/RR6/3PP3/8/8/4q3/6P1/7K b - - 0 1");
    FixedDepthResult r = search_clean(perpetual, 8);
    EXPECT_EQ(r.value, 0);
    const std::string check = move_text(r.best_move);
    EXPECT_TRUE(check == "e3e1" || check == "e3h6" || check == "e3c1") << check;
}

TEST_F(SearchTest, SameSearchTwiceGivesTheSameResult) {
    const char* fens[] = {
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ - 3 8",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    };
    for (const char* fen : fens) {
        Board* board = load_board(fen);
        FixedDepthResult a = search_clean(board, 7);
        FixedDepthResult b = search_clean(board, 7);
        EXPECT_EQ(a.nodes, b.nodes) << fen;
        EXPECT_EQ(a.value, b.value) << fen;
        for (int i = 0; i < PV_SIZE; i++) {
            ASSERT_EQ(a.pv[i], b.pv[i]) << fen << " pv " << i;
            if (a.pv[i] == MOVE_NONE) break;
        }
        EXPECT_NE(a.best_move, MOVE_NONE);
    }
}

TEST_F(SearchTest, QuiescenceFindsMatedAndStandsPat) {
    search_fixed_prepare(load_board("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    // Mated with no evasion: the mated score of the ply.
    Board* mated = load_board("3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
    EXPECT_EQ(search_quiescence(mated, -VALUE_MATE, VALUE_MATE, 0, 3, 0), 3 - VALUE_MATE);
    // The same inside the search's usual narrow windows, where the mate-distance
    // bound does not apply: a mate must fail low, never pass for a level score.
    for (int alpha : {-100, -1, 0, 250}) {
        EXPECT_LE(search_quiescence(mated, alpha, alpha + 1, 0, 3, 0), alpha) << alpha;
        EXPECT_LE(search_quiescence(mated, alpha, alpha + 200, 0, 3, 0), alpha) << alpha;
    }
    // A hanging queen is taken, whatever the margin.
    Board* hanging = load_board("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    EXPECT_GT(search_quiescence(hanging, -100, 100, 0, 1, 0), 99);
}

TEST_F(SearchTest, QueenCheckForcing) {
    struct Case { const char* fen; bool forcing; };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/Q3K3 b - - 0 1", false},      // not on a line to the king
        {"4k3/8/8/8/Q7/8/8/4K3 b - - 0 1", true},       // checking from afar
        {"4k3/3p4/8/8/Q7/8/8/4K3 b - - 0 1", false},    // blocked: no check
        {"4k3/8/2p5/1Q6/8/8/8/4K3 b - - 0 1", false},   // a pawn takes it
        {"1r2k3/8/8/1Q6/8/8/8/4K3 b - - 0 1", false},   // the rook takes it
        {"4k3/4Q3/8/8/8/8/8/4K3 b - - 0 1", false},     // next to the king and undefended
        {"4k3/4Q3/8/8/8/8/4R3/4K3 b - - 0 1", true},    // next to the king and defended
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search_queen_check_forcing(load_board(c.fen)), c.forcing) << c.fen;
    }
}

// Sets up a full-width search on thread 0 from a clean table, as the tree below
// the root would reach a node; returns the board to search.
Board* prepare_node(const char* fen, int depth) {
    Board* board = load_board(fen);
    trans_clear();
    search_fixed_prepare(board);
    MoveList list;
    movegen_legal(&list, &search_progress[0].board);
    search_set_parameters(&list, &search_progress[0].board, 0);
    search_progress[0].depth = depth;
    return &search_progress[0].board;
}

// White's queen on d4 stands attacked by the e5 pawn and every capture it has
// loses it; the sorter's first move is a king move, which leaves it en prise,
// and the queen's quiet retreats come later. A stored bound far below alpha,
// from a shallower search, says nothing about this node when it carries no move:
// the futility test then starts from the static evaluation, which keeps the
// retreats and fails high. The bound of a stored best move is trusted instead,
// and the retreats are pruned. Quiet moves get a prunable sort value (the
// hit counts of four in five tries); the knight on b8 is there because
// futility is off against a side with no piece besides its king.
TEST_F(SearchTest, FutilityTrustsOnlyAStoredBoundWithAMove) {
    const char* fen = "1n4k1/2p2ppp/3p4/4p3/3Q4/8/5PPP/6K1 w - - 0 1";
    struct Case {
        int depth;
        int flags;         // of the stored entry, one ply shallower than the node
        const char* move;  // its move, "" for none
        bool fails_high;
    };
    const Case cases[] = {
        {2, TRANS_UPPER, "", true},
        {3, TRANS_UPPER, "", true},
        {2, TRANS_EXACT, "", true},
        {2, TRANS_LOWER, "", true},
        {2, 0, nullptr, true},  // no entry at all
        {2, TRANS_UPPER, "g1h1", false},
        {3, TRANS_UPPER, "g1h1", false},
        {2, TRANS_EXACT, "g1h1", false},
    };
    for (const Case& c : cases) {
        Board* b = prepare_node(fen, c.depth);
        for (int i = 0; i < HISTORY_SIZE; i++) {
            history_hit[i] = 4;
            history_total[i] = 5;
        }
        int alpha = evaluate(b, -VALUE_MATE, VALUE_MATE, 0, 0) - 100;
        std::string label = std::string(c.move == nullptr ? "no entry" : *c.move ? c.move : "no move") + " flags " +
                            std::to_string(c.flags) + " depth " + std::to_string(c.depth);
        if (c.move != nullptr) {
            int move = *c.move ? move_of_text(b, c.move) : MOVE_NONE;
            trans_store(b->hash_key, move, c.depth - 1, c.flags, alpha - 1000);
        }
        Move pv[PV_SIZE];
        int v = search_full(b, alpha, alpha + 1, c.depth, 2, NODE_NON_PV, pv, 0);
        EXPECT_EQ(v > alpha, c.fails_high) << label << ": " << v << " against alpha " << alpha;
    }
}

// One full-width node at ply 1 with a null window.
int search_node(const char* fen, int alpha, int beta, int depth) {
    Move pv[PV_SIZE];
    return search_full(prepare_node(fen, depth), alpha, beta, depth, 1, NODE_NON_PV, pv, 0);
}

// A mutual zugzwang of king and pawns: whoever moves gives up its pawn (white's
// king can only step to c2, d2, e2 or c4, each leaving e4 to the black king;
// c3, e3 and d4 are covered by the d4 pawn and the black king). White to move
// is a pawn down. Had white passed instead, black would face the same choice:
// at depth 5 the pass is searched one ply deep, sees black's d4 fall and
// fails high, so a null move would turn the zugzwang into a win.
TEST_F(SearchTest, NoNullMoveWithOnlyKingAndPawns) {
    EXPECT_LT(search_node("8/8/8/4k2p/3pP2P/3K4/8/8 w - - 0 1", -1, 0, 5), 0);
}

// White passes; black has only a7a6 and a7a5 (its king is boxed in by the
// king on f7 and the h6 pawn), and either is answered by the mate Rg8. The
// null-move search thus returns a mate three plies below this node:
// 30000 - (1 + 3) = 29996, above the cap, so the node at depth 5 returns the
// cap 29871. The window sits just below the largest beta that allows a null move.
TEST_F(SearchTest, NullMoveValueIsCapped) {
    EXPECT_EQ(search_node("7k/p4K1p/7P/8/8/8/8/6R1 w - - 0 1", VALUE_MATE_BOUND - 1, VALUE_MATE_BOUND, 5), 29871);
}

// The same node with a stored lower bound of 0, far below beta - 35 and too
// shallow to cut. Only an entry with a best move keeps the null move away; then
// the stored move Rg8 is searched first and mates at once (30000 - 2 = 29998, the node's
// mate-distance ceiling). A bare bound without a move leaves the null move, and
// so the cap 29871.
TEST_F(SearchTest, NullMoveIsKeptAwayOnlyByAStoredMove) {
    const char* fen = "7k/p4K1p/7P/8/8/8/8/6R1 w - - 0 1";
    struct Case {
        const char* move;
        int expected;
    } cases[] = {{"", 29871}, {"g1g8", 29998}};
    for (const Case& c : cases) {
        Board* b = prepare_node(fen, 5);
        int move = *c.move ? move_of_text(b, c.move) : MOVE_NONE;
        trans_store(b->hash_key, move, 1, TRANS_LOWER, 0);
        Move pv[PV_SIZE];
        EXPECT_EQ(search_full(b, VALUE_MATE_BOUND - 1, VALUE_MATE_BOUND, 5, 1, NODE_NON_PV, pv, 0), c.expected)
            << "stored move \"" << c.move << "\"";
    }
}

}  // namespace

namespace {

// Two threads search different positions on one table and one history; run also
// under ThreadSanitizer, this shows the shared tables are touched only atomically.
TEST_F(SearchTest, TwoThreadsShareTableAndHistory) {
    const char* fens[2] = {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ - 3 8",
                           "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"};
    trans_clear();
    trans_inc_date();
    sort_reset();
    int values[2] = {0, 0};
    Move pv[2][PV_SIZE];
    for (int t = 0; t < 2; t++) {
        Board* board = load_board(fens[t]);
        search_progress[t].board = *board;
        search_progress[t].depth = 6;
        search_info[t].check_interval = search_info[t].check_countdown = 10000;
        search_info[t].stop = false;
        MoveList list;
        movegen_legal(&list, &search_progress[t].board);
        search_set_parameters(&list, &search_progress[t].board, t);
    }
    auto run = [&](int t) {
        values[t] = search_full(&search_progress[t].board, -VALUE_MATE, VALUE_MATE, 6, 0, NODE_PV, pv[t], t);
    };
    std::thread worker(run, 1);
    run(0);
    worker.join();
    for (int t = 0; t < 2; t++) {
        EXPECT_LT(std::abs(values[t]), 2000) << fens[t];
        Board* board = load_board(fens[t]);
        std::vector<Move> legal = legal_moves(board);
        EXPECT_NE(std::find(legal.begin(), legal.end(), pv[t][0]), legal.end()) << fens[t];
    }
}

}  // namespace

namespace {

// Each pruning option, switched between two values, changes the tree of the
// same fixed-depth searches. Delta pruning on visits fewer nodes, as does a
// smaller delta margin, and more checking plies in the quiescence search visit
// more; razoring and futility change the move order below them as well, so for
// them only a different count is asked. Summed over four varied positions.
enum class Nodes { FEWER, MORE, DIFFERENT };

TEST_F(SearchTest, PruningOptionsChangeTheTree) {
    struct Case {
        const char* option;
        const char* first;
        const char* second;
        Nodes first_visits;  // compared with the second value's count
        const char* normal;  // its default, restored after
    };
    const Case cases[] = {
        {"Razor Depth", "0", "3", Nodes::DIFFERENT, "1"},
        {"Futility Depth", "0", "5", Nodes::DIFFERENT, "5"},
        {"Delta Pruning", "true", "false", Nodes::FEWER, "true"},
        // A smaller margin drops more captures.
        {"Delta Margin", "0", "500", Nodes::FEWER, "50"},
        {"Quiescence Check Plies", "2", "0", Nodes::MORE, "1"},
    };
    constexpr int DEPTH = 6;
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ - 3 8",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        uint64_t nodes[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            option_set(c.option, k == 0 ? c.first : c.second);
            for (const char* fen : fens) nodes[k] += search_clean(load_board(fen), DEPTH).nodes;
        }
        option_set(c.option, c.normal);
        printf("%s: %s %llu nodes, %s %llu nodes\n", c.option, c.first, (unsigned long long)nodes[0], c.second,
               (unsigned long long)nodes[1]);
        if (c.first_visits == Nodes::FEWER) {
            EXPECT_LT(nodes[0], nodes[1]);
        }
        if (c.first_visits == Nodes::MORE) {
            EXPECT_GT(nodes[0], nodes[1]);
        }
        EXPECT_NE(nodes[0], nodes[1]);
    }
}

}  // namespace

namespace {

// With an open window a PV node returns an exact value, and its PV leads to
// where that value comes from: the quiescence value of the PV's last position,
// taken from the side to move there, is the node's value (sign by parity).
// A move that beats alpha under the null window must be searched again with
// the full window, or the node returns only a bound with a PV cut short.
TEST_F(SearchTest, PvNodeValueIsTheValueAtTheEndOfItsPv) {
    const char* const fens[] = {
        "6k1/5ppp/2q5/3N4/8/8/5PPP/6K1 w - - 0 1",  // Ne7+ forks king and queen
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ - 3 8",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
        "2r3k1/pp3ppp/4p3/3pP3/3P1q2/P4N2/1P3PPP/2RQ2K1 b - - 0 1",
    };
    for (const char* fen : fens) {
        for (int depth = 3; depth <= 6; depth++) {
            Board* b = prepare_node(fen, depth);
            Move pv[PV_SIZE];
            int v = search_full(b, -VALUE_MATE, VALUE_MATE, depth, 1, NODE_PV, pv, 0);
            Board leaf = *b;
            int n = 0;
            for (; n < PV_SIZE && pv[n] != MOVE_NONE; n++) {
                Undo undo;
                board_make_move(&leaf, pv[n], &undo);
            }
            Move leaf_pv[PV_SIZE];
            int q = search_full(&leaf, -VALUE_MATE, VALUE_MATE, 0, 1 + n, NODE_PV, leaf_pv, 0);
            EXPECT_EQ(v, n % 2 == 0 ? q : -q) << fen << " depth " << depth << " pv length " << n;
        }
    }
}

}  // namespace

namespace {

// A node that fails high with its value exactly at beta stores a lower bound
// only: the value is not known to be below beta. Mate in one from ply 1 is
// worth 30000 - 2 = 29998, and beta there is capped at 30000 - 1 - 1, so a
// window (29997, 29998) makes the mating move land exactly on beta.
TEST_F(SearchTest, FailHighAtBetaStoresALowerBound) {
    struct Case {
        const char* fen;
        const char* mate;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8"},
        {"3r2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "d8d1"},
    };
    constexpr int DEPTH = 2;
    const int beta = VALUE_MATE - 2;
    for (const Case& c : cases) {
        Board* b = prepare_node(c.fen, DEPTH);
        Move pv[PV_SIZE];
        EXPECT_EQ(search_full(b, beta - 1, beta, DEPTH, 1, NODE_NON_PV, pv, 0), beta) << c.fen;
        TransProbe probe = trans_probe(b->hash_key);
        ASSERT_TRUE(probe.found) << c.fen;
        EXPECT_EQ(probe.flags, TRANS_LOWER) << c.fen;
        EXPECT_EQ(move_text(probe.move), c.mate) << c.fen;
    }
}

}  // namespace

namespace {

// Delta pruning drops a capture that cannot lift the stand-pat value to alpha,
// but never a pawn reaching the 7th or 8th rank, the capture of a queen or of
// a pawn one step from promoting: where only such moves are searched, the value
// is the same with the pruning on or off. In the last case a pawn takes a pawn
// on the 5th rank and is dropped, so the values differ. Alpha is far above the
// stand-pat value, beyond the gain of any capture here.
TEST_F(SearchTest, DeltaPruningKeepsThreatsAndQueenCaptures) {
    struct Case {
        const char* fen;
        bool same;  // the value with the pruning on equals the one with it off
    };
    const Case cases[] = {
        {"1k6/p5p1/5P2/8/8/8/P7/1K6 w - - 0 1", true},    // f6xg7 reaches the 7th
        {"1k6/p7/8/8/8/5p2/P5P1/1K6 b - - 0 1", true},    // f3xg2 reaches black's 7th
        {"1k6/p7/8/8/3q4/4P3/P7/1K6 w - - 0 1", true},    // e3xd4 takes the queen
        {"k7/p7/8/8/8/8/1p5p/1R4K1 w - - 0 1", true},     // Rxb2 and Kxh2 take pawns about to promote
        {"1k6/p7/8/5p2/4P3/8/P7/1K6 w - - 0 1", false},   // e4xf5: dropped
    };
    for (const Case& c : cases) {
        int values[2];
        for (int k = 0; k < 2; k++) {
            option_set("Delta Pruning", k == 0 ? "true" : "false");
            Board* b = prepare_node(c.fen, 0);
            int alpha = evaluate(b, -VALUE_MATE, VALUE_MATE, 1, 0) + 1500;
            Move pv[PV_SIZE];
            values[k] = search_full(b, alpha, alpha + 1, 0, 1, NODE_NON_PV, pv, 0);
            EXPECT_LE(values[k], alpha) << c.fen;
        }
        option_set("Delta Pruning", "true");
        EXPECT_EQ(values[0] == values[1], c.same) << c.fen << ": " << values[0] << " on, " << values[1] << " off";
    }
}

}  // namespace

namespace {

// A stand-pat value at or above beta ends the quiescence search at once with
// that value, though a capture would win a knight (which would lift it by
// about 300). Beta sits on the stand-pat value and a little below it.
TEST_F(SearchTest, StandPatAtBetaCuts) {
    const char* const fens[] = {
        "1k6/p7/8/3n4/4P3/8/P7/1K6 w - - 0 1",  // e4xd5 wins a knight
        "1k6/p7/8/4p3/3N4/8/P7/1K6 b - - 0 1",  // e5xd4 wins a knight
    };
    for (const char* fen : fens) {
        for (int below : {0, 1, 40}) {
            Board* b = prepare_node(fen, 0);
            int stand_pat = evaluate(b, -VALUE_MATE, VALUE_MATE, 1, 0);
            int beta = stand_pat - below;
            Move pv[PV_SIZE];
            EXPECT_EQ(search_full(b, beta - 1, beta, 0, 1, NODE_NON_PV, pv, 0), stand_pat) << fen << " beta " << beta;
        }
    }
}

}  // namespace

namespace {

// A queen check that no capture escapes, at the end of a long chain of such
// checks every other ply, is taken for a perpetual: the checked side, a rook
// up here, scores the node 0. In the 6th iteration the chain must be 10 long:
// the four checks before this one plus five more from ply 18 down to ply 2
// count 5 + 5; ending the chain at ply 4 leaves 9, and the node keeps its value.
// Searched one ply deep, so no further check of the chain is reached below it.
TEST_F(SearchTest, LongQueenCheckChainIsADraw) {
    const char* fen = "3qk2r/8/8/8/Q7/8/8/4K3 b - - 0 1";  // Qa4+, nothing takes the queen
    constexpr int PLY = 20, ITERATION = 6;
    struct Case {
        int first;  // the earliest ply of the chain
        bool draw;
    };
    const Case cases[] = {{2, true}, {4, false}};
    for (const Case& c : cases) {
        Board* b = prepare_node(fen, ITERATION);
        for (int p = 0; p < PLY; p++) check_flags[0][p] = CheckFlags{};
        for (int p = c.first; p < PLY; p += 2) check_flags[0][p].in_check = check_flags[0][p].check_extended = true;
        Move pv[PV_SIZE];
        int v = search_full(b, -VALUE_MATE, VALUE_MATE, 1, PLY, NODE_NON_PV, pv, 0);
        for (int p = 0; p < PLY; p++) check_flags[0][p] = CheckFlags{};
        if (c.draw) {
            EXPECT_EQ(v, 0) << "chain from ply " << c.first;
        } else {
            EXPECT_GT(v, 300) << "chain from ply " << c.first << ": " << v;
        }
    }
}

}  // namespace
