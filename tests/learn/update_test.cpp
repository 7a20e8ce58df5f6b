// The piece-square corrections from the learning tables and the adaptive
// adjustment, against sums written out here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <random>

#include "board/move.h"
#include "board/legal.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/position.h"
#include "tests/learn/learn_test_setup.h"

namespace fs = std::filesystem;

namespace {

// Kind on each 64-square index, 12 for an empty square, read from the board's squares.
void kinds_of(const Board* b, int out[64]) {
    for (int s = 0; s < 64; s++) {
        int piece = b->squares[square_make(s % 8, s / 8)];
        out[s] = piece == EMPTY ? 12 : kind12_of_piece[piece];
    }
}

double& element(double* table, int a, int b, int c, int d) { return table[((a * 64 + b) * 64 + c) * 13 + d]; }

class LearnUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        learn_test_reset();
        dir_ = learn_test_folder();
        option_set("Information File", (dir_ / "u.finf").c_str());
        option_set("Information File FPEG", (dir_ / "f.finf").c_str());
        option_set("Use Learn", "true");
        option_set("Use FPEG Learn", "true");
        learn_parameter_and_read_file();
        ASSERT_NE(learn_main.file, nullptr);
        ASSERT_NE(learn_fpeg.file, nullptr);
    }
    void TearDown() override {
        if (cwd_[0] != '\0') {
            EXPECT_EQ(chdir(cwd_), 0);
        }
        learn_test_reset();
        pst_restore();
        fs::remove_all(dir_);
    }
    // One search thread's tables and learning generated, run from the test
    // folder (where the log is written).
    void run_engine_in_folder() {
        ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        option_set("Number of Threads", "1");
        engine_set_thread_count();
        engine_prepare();
        option_set("Generate Learn", "true");
        learn_parameter_and_read_file();
    }
    fs::path dir_;
    char cwd_[4096] = "";
};

const char* const POSITIONS[] = {
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1",
    "r3k2r/ppp2ppp/2n1bn2/3pp3/1b1PP3/2N1BN2/PPP2PPP/R3KB1R b KQkq - 3 8",
};

}  // namespace

TEST_F(LearnUpdate, CorrectionsAreThePairSumsMinusTheMirroredOnes) {
    std::mt19937_64 rng(5);
    // Sparse random entries, each with a value that makes sums easy to tell apart.
    for (int i = 0; i < 20000; i++) {
        int a = (int)(rng() % 13), b = (int)(rng() % 64), c = (int)(rng() % 64), d = (int)(rng() % 13);
        element(learn_main.table, a, b, c, d) = (double)(int)(rng() % 41) - 20 + 0.25;
    }
    for (const char* fen : POSITIONS) {
        SCOPED_TRACE(fen);
        Board board;
        ASSERT_TRUE(board_from_fen(&board, fen));
        int occ[64], mir[64];
        kinds_of(&board, occ);
        for (int s = 0; s < 64; s++) mir[s ^ 56] = occ[s] == 12 ? 12 : occ[s] ^ 1;
        double w[13][64] = {};
        for (int k = 0; k < 13; k++)
            for (int s = 0; s < 64; s++)
                for (int t = 0; t < 64; t++) {
                    w[k][s] += element(learn_main.table, k, s, t, occ[t]);
                    w[k < 12 ? k ^ 1 : 12][s ^ 56] -= element(learn_main.table, k, s, t, mir[t]);
                }
        int got[12][64];
        ASSERT_TRUE(learn_corrections(learn_main.table, &board, 0, got));
        for (int k = 0; k < 12; k++)
            for (int s = 0; s < 64; s++) ASSERT_EQ(got[k][s], (int)std::floor(w[k][s] + 0.5)) << k << " " << s;

        // perturb_pst adds them to the opening halves and leaves the endgame halves alone.
        pst_restore();
        perturb_pst(&board);
        for (int k = 0; k < 12; k++)
            for (int s = 0; s < 64; s++) {
                ASSERT_EQ(pst[k][s][0], pst_base[k][s][0] + got[k][s]);
                ASSERT_EQ(pst[k][s][1], pst_base[k][s][1]);
            }
        pst_restore();
    }
}

TEST_F(LearnUpdate, ASymmetricPositionGetsNoCorrection) {
    // Whatever the table says about a man and its company, the colour-swapped
    // mirror says the opposite about the same position (values chosen so that
    // no sum ends on a half, where rounding is not symmetric).
    std::mt19937_64 rng(9);
    for (int i = 0; i < LEARN_ELEMENTS; i += 7) learn_main.table[i] = (double)(rng() % 100) / 7.3 - 6;
    Board board;
    ASSERT_TRUE(board_from_fen(&board, START_FEN));
    int got[12][64];
    learn_corrections(learn_main.table, &board, 0, got);
    for (int s = 0; s < 64; s++) {
        int piece = board.squares[square_make(s % 8, s / 8)];
        if (piece == EMPTY) continue;
        int k = kind12_of_piece[piece];
        EXPECT_EQ(got[k][s], -got[k ^ 1][s ^ 56]) << s;
    }
}

TEST_F(LearnUpdate, PhaseFadeAndThePawnlessBoard) {
    Board board;
    ASSERT_TRUE(board_from_fen(&board, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    // Only the white pawn on e2 (square 12) in the company of the empty e4 (28).
    element(learn_main.table, KIND_WP, 12, 28, 12) = 40;
    int plain[12][64], faded[12][64];
    learn_corrections(learn_main.table, &board, 0, plain);
    learn_corrections(learn_main.table, &board, 3, faded);
    EXPECT_EQ(plain[KIND_WP][12], 40);
    // A pawn ending has phase 256 - fully faded.
    EXPECT_EQ(faded[KIND_WP][12], 0);
    Board bare;
    ASSERT_TRUE(board_from_fen(&bare, "4k3/8/8/8/8/8/4N3/4K3 w - - 0 1"));
    EXPECT_FALSE(learn_corrections(learn_main.table, &bare, 0, plain));
}

TEST_F(LearnUpdate, IncrementalSumsAfterPerturbationEqualTheRecomputation) {
    std::mt19937_64 rng(21);
    for (int i = 0; i < LEARN_ELEMENTS; i += 3) {
        learn_main.table[i] = (double)(rng() % 200) / 50 - 2;
        learn_fpeg.table[i] = (double)(rng() % 200) / 50 - 2;
    }
    Board board;
    ASSERT_TRUE(board_from_fen(&board, POSITIONS[2]));
    perturb_pst(&board);
    perturb_pst_fpeg(&board);
    bool changed = false;
    for (int k = 0; k < 12; k++)
        for (int s = 0; s < 64; s++) changed = changed || pst[k][s][0] != pst_base[k][s][0];
    ASSERT_TRUE(changed);
    // A random walk of legal moves: the running sums equal the ones a fresh board gets.
    for (int ply = 0; ply < 60; ply++) {
        MoveList list;
        movegen_legal(&list, &board);
        if (list.size == 0) break;
        Undo undo;
        board_make_move(&board, list.move[rng() % list.size], &undo);
        Board fresh = board;
        ASSERT_TRUE(board_init_list(&fresh));
        ASSERT_EQ(board.pst_opening, fresh.pst_opening) << ply;
        ASSERT_EQ(board.pst_endgame, fresh.pst_endgame) << ply;
    }
    pst_restore();
}

TEST_F(LearnUpdate, AdaptiveAdjustmentRewardsSquaresWhereTheScoreHeld) {
    option_set("Adaptive Learning", "true");
    learn_parameter_and_read_file();
    Board board;
    ASSERT_TRUE(board_from_fen(&board, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    // 200 samples, the score holding up every time: a = b = 200 * unit.
    for (int i = 0; i < 200; i++) adaptive_record(&board, 10, 0);
    adaptive_adjust();
    double a = 200.0 * 4096, b = a, d = 4 * a - 3 * b;
    int pawn = (int)(d / (b + 1048576) * 45 * (35 / 45.0) + 0.5);
    int king = (int)(d / (b + 1048576) * 5 * (35 / 45.0) + 0.5);
    EXPECT_EQ(pst[KIND_WP][12][0], pst_base[KIND_WP][12][0] + pawn);
    EXPECT_EQ(pst[KIND_WK][4][0], pst_base[KIND_WK][4][0] + king);
    // The black king was never the engine's man: untouched.
    EXPECT_EQ(pst[KIND_BK][60][0], pst_base[KIND_BK][60][0]);
    // Falling scores push the counts below the threshold: back to the base.
    for (int i = 0; i < 2000; i++) adaptive_record(&board, -10, 0);
    adaptive_adjust();
    EXPECT_EQ(pst[KIND_WP][12][0], pst_base[KIND_WP][12][0]);
    option_set("Adaptive Learning", "false");
    learn_parameter_and_read_file();
    adaptive_adjust();
    for (int k = 0; k < 12; k++)
        for (int s = 0; s < 64; s++) ASSERT_EQ(pst[k][s][0], pst_base[k][s][0]);
}


namespace {

int log_line_count() {
    std::string text = learn_read_text("velk_info.log");
    return (int)std::count(text.begin(), text.end(), '\n');
}

// A search of the game's move ended at `value` and its bestmove went out: the
// transfer when the value says the game is lost, then the step after a move;
// the active table as built again.
void search_and_answer(int value) {
    learn_after_search(false, value);
    learn_after_best_move(value);
    pst_restore();
}

double table_checksum(const double* table) {
    double sum = 0;
    for (int i = 0; i < LEARN_ELEMENTS; i++) sum += table[i] * (1 + i % 97);
    return sum;
}

}  // namespace

TEST_F(LearnUpdate, ATransferPenalisesTheLostGameAndSkipsLongGames) {
    run_engine_in_folder();

    // Black, the engine, loses its queen at ply 5; its own scores at plies 1 to 7.
    parse_position("position startpos moves e2e4 d7d5 e4d5 d8d5 b1c3 d5e4 c3e4");
    memset(ply_scores, 0, sizeof ply_scores);
    ply_scores[1] = 10;
    ply_scores[3] = 0;
    ply_scores[5] = -20;
    ply_scores[7] = -900;
    Board before;
    ASSERT_TRUE(board_from_fen(&before, "rnb1kbnr/ppp1pppp/8/3q4/8/2N5/PPPP1PPP/R1BQKBNR b KQkq - 1 3"));
    int plain = evaluate(&before, -32767, 32767, 0, 0);
    // The answer first: the search alone asks for the transfer, its bestmove makes it.
    learn_after_search(false, -900);
    EXPECT_FALSE(learn_done);
    EXPECT_EQ(log_line_count(), 0);
    learn_after_best_move(-900);
    pst_restore();
    EXPECT_TRUE(learn_done);
    EXPECT_EQ(log_line_count(), 1);
    // The position before the loss, corrected: worse for black than before.
    perturb_pst(&before);
    int learned = evaluate(&before, -32767, 32767, 0, 0);
    EXPECT_LT(learned, plain);
    pst_restore();

    // A second lost position before the next reading of the settings: nothing more.
    search_and_answer(-900);
    EXPECT_EQ(log_line_count(), 1);

    // The next game's first search: corrected tables and sums that match them.
    learn_new_game();
    parse_position("position startpos moves e2e4 d7d5 e4d5 d8d5 b1c3");
    learn_before_search(true);
    Board fresh = root_board;
    ASSERT_TRUE(board_init_list(&fresh));
    EXPECT_EQ(root_board.pst_opening, fresh.pst_opening);
    EXPECT_EQ(root_board.pst_endgame, fresh.pst_endgame);
    bool changed = false;
    for (int k = 0; k < 12; k++)
        for (int s = 0; s < 64; s++) changed = changed || pst[k][s][0] != pst_base[k][s][0];
    EXPECT_TRUE(changed);
    pst_restore();

    // Games of 254 and 256 plies, white a queen down: only the shorter one is learned.
    struct Case {
        int rounds;  // four plies each
        const char* tail;
        int transfers;
    };
    const Case cases[] = {{63, " g1f3 g8f6", 1}, {64, "", 0}};
    for (const Case& c : cases) {
        std::string line = "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1 moves";
        for (int i = 0; i < c.rounds; i++) line += " g1f3 g8f6 f3g1 f6g8";
        line += c.tail;
        learn_new_game();
        parse_position(line.c_str());
        SCOPED_TRACE(game_record.move_count);
        ply_scores[game_record.move_count] = -900;
        int lines = log_line_count();
        double sum = table_checksum(learn_main.table);
        search_and_answer(-900);
        EXPECT_EQ(log_line_count(), lines + c.transfers);
        EXPECT_EQ(table_checksum(learn_main.table) != sum, c.transfers > 0);
        EXPECT_TRUE(learn_done);
    }
    for (int k = 0; k < 12; k++)
        for (int s = 0; s < 64; s++) ASSERT_EQ(pst[k][s][0], pst_base[k][s][0]);
}

namespace {

// The largest correction either table gives, over the positions of a game
// from ply `from` on where `side` is to move.
struct Reach {
    int main_max = 0;
    int fpeg_max = 0;
};

Reach corrections_over(const std::string& fen, const std::vector<std::string>& moves, int from, int side) {
    Reach r;
    Board board;
    EXPECT_TRUE(board_from_fen(&board, fen.c_str()));
    for (size_t p = 0; p <= moves.size(); p++) {
        if ((int)p >= from && board.side_to_move == side) {
            int v[12][64];
            learn_corrections(learn_main.table, &board, 0, v);
            for (auto& row : v)
                for (int x : row) r.main_max = std::max(r.main_max, std::abs(x));
            learn_corrections(learn_fpeg.table, &board, 0, v);
            for (auto& row : v)
                for (int x : row) r.fpeg_max = std::max(r.fpeg_max, std::abs(x));
        }
        if (p == moves.size()) break;
        Move move = move_from_string(moves[p].c_str(), &board);
        EXPECT_NE(move, MOVE_NONE) << moves[p];
        Undo undo;
        board_make_move(&board, move, &undo);
    }
    return r;
}

}  // namespace

// However late or deep in the endgame a game is lost, its lost stretch is
// corrected by a visible amount, and one game moves no value by more than a
// tenth of a pawn; the same loss again deepens the correction by as much.
TEST_F(LearnUpdate, EveryLostStretchIsCorrectedVisiblyAndBoundedly) {
    run_engine_in_folder();
    struct Case {
        const char* what;
        const char* fen;
        std::vector<std::string> moves;
        int lost_from;  // the engine's (white's) scores fall from this ply on
        bool endgame;   // the endgame halves take the most
    };
    std::vector<std::string> shuffle;
    for (int i = 0; i < 15; i++) shuffle.insert(shuffle.end(), {"f1e1", "f8e8", "e1f1", "e8f8"});
    std::vector<std::string> late = shuffle;
    late.insert(late.end(), {"c3b5", "a7a6", "b5c3", "a6a5"});
    const Case cases[] = {
        {"lost after ply 60, queens off", "r1b2rk1/pp3ppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R4RK1 w - - 0 1", late, 62, false},
        {"a rook ending", "8/5k2/4p3/3pP3/3P4/4K3/6R1/r7 w - - 0 1", {"g2g3", "f7e7", "g3g2", "e7f7", "g2g3", "f7e7"}, 4,
         true},
        {"the opening", START_FEN, {"g1f3", "d7d5", "b1c3", "d5d4", "c3b1", "e7e5"}, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing learned yet, in the files too: a transfer adds to what they hold.
        for (int i = 0; i < LEARN_ELEMENTS; i++) learn_main.table[i] = learn_fpeg.table[i] = 0;
        ASSERT_TRUE(write_information(&learn_main));
        ASSERT_TRUE(write_information(&learn_fpeg));
        std::string line = std::string("position fen ") + c.fen + " moves";
        for (const std::string& m : c.moves) line += " " + m;
        int lasts[2] = {0, 0};
        Reach reach[2];
        for (int round = 0; round < 2; round++) {
            learn_new_game();
            parse_position(line.c_str());
            memset(ply_scores, 0, sizeof ply_scores);
            for (int p = 0; p <= game_record.move_count; p += 2) ply_scores[p] = p >= c.lost_from ? -500 : 0;
            search_and_answer(-500);
            ASSERT_TRUE(learn_done);
            lasts[round] = log_line_count();
            reach[round] = corrections_over(c.fen, c.moves, c.lost_from - 2, WHITE);
        }
        EXPECT_EQ(lasts[1], lasts[0] + 1);
        int first = c.endgame ? reach[0].fpeg_max : reach[0].main_max;
        int second = c.endgame ? reach[1].fpeg_max : reach[1].main_max;
        EXPECT_GE(first, 1);
        // One game: at most 12 cp on any value, in either table.
        EXPECT_LE(std::max(reach[0].main_max, reach[0].fpeg_max), 12);
        // The same loss again: the same step again, within rounding.
        EXPECT_NEAR(second, 2 * first, 1);
    }
}
