/*
 * Prepares the engine for tests and turns text into boards and moves. Moves are matched by
 * spelling: each legal move is printed and compared with the wanted text, so an illegal or
 * misspelt move yields MOVE_NONE. Replayed and random games both go through the legal move
 * generator, so their positions come from legal play.
 */
#include "tests/search/search_test_util.h"

#include <gtest/gtest.h>

#include <random>

#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/position.h"

void search_test_setup() {
    static bool done = false;
    if (done) return;
    done = true;
    board_tables_init();
    option_init();
    pst_init();
    pawn_init();
    // Two threads' evaluation tables: one test searches on two threads.
    pawn_alloc(2);
    material_init();
    material_alloc(2);
    eval_init_parameters();
    thread_count = 1;
    option_set("Hash", "16");
    trans_init();
    trans_alloc();
    sort_reset();
}

std::string move_text(int move) {
    char text[MOVE_STRING_SIZE];
    return move_to_string(move, text, sizeof text) ? text : "?";
}

std::vector<Move> legal_moves(Board* board) {
    MoveList list;
    movegen_legal(&list, board);
    return std::vector<Move>(list.move, list.move + list.size);
}

int move_of_text(Board* board, const std::string& text) {
    for (Move m : legal_moves(board)) {
        if (move_text(m) == text) return m;
    }
    return MOVE_NONE;
}

// The returned board is one static object: a second call overwrites the position an earlier
// pointer refers to, and callers must not delete it.
Board* load_board(const std::string& fen, const std::string& moves) {
    static Board board;
    EXPECT_TRUE(board_from_fen(&board, fen.c_str())) << fen;
    size_t at = 0;
    while (at < moves.size()) {
        // For "e2e4 e7e5" the first word ends at 4 and the next starts at 5; the last ends at 9,
        // so at becomes 10 and the loop stops.
        size_t end = moves.find(' ', at);
        if (end == std::string::npos) end = moves.size();
        std::string text = moves.substr(at, end - at);
        at = end + 1;
        if (text.empty()) continue;
        int m = move_of_text(&board, text);
        EXPECT_NE(m, MOVE_NONE) << text;
        // EXPECT_NE records the failure without leaving the function, so stop here before
        // MOVE_NONE is played.
        if (m == MOVE_NONE) break;
        Undo undo;
        board_make_move(&board, m, &undo);
    }
    return &board;
}

FixedDepthResult search_clean(const Board* board, int depth) {
    trans_clear();
    sort_reset();
    return search_fixed_depth(board, depth, nullptr);
}

std::vector<std::string> random_positions(int count, unsigned seed) {
    static const char* const starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    };
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    Board* board = new Board;
    while ((int)out.size() < count) {
        // A rejected game leaves out.size() unchanged, so the same start is retried with later
        // random numbers.
        board_from_fen(board, starts[out.size() % 4]);
        int plies = (int)(rng() % 40);
        for (int p = 0; p < plies; p++) {
            std::vector<Move> moves = legal_moves(board);
            if (moves.empty()) break;
            Undo undo;
            board_make_move(board, moves[rng() % moves.size()], &undo);
        }
        // Mates and stalemates are dropped, so callers may take a random index modulo the number
        // of legal moves.
        if (legal_moves(board).empty()) continue;
        char fen[128];
        board_to_fen(board, fen, sizeof fen);
        out.push_back(fen);
    }
    delete board;
    return out;
}
