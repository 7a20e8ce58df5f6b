// Helpers shared by the evaluation tests: FEN loading, the colour flip and
// positions from random games.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"

// Long loops run on 1/EVAL_TEST_SCALE of their sample under the sanitizers.
#ifndef EVAL_TEST_SCALE
#define EVAL_TEST_SCALE 1
#endif

// A heap Board loaded from FEN (the record is too large for many stack copies).
struct TestBoard {
    std::vector<Board> storage = std::vector<Board>(1);
    Board* get() { return &storage[0]; }
    Board* operator->() { return &storage[0]; }
};

// Loads or fails the current test.
void load_board(Board* board, const std::string& fen);
// The FEN of the same position with ranks mirrored, colours and side to move
// swapped, castling rights and the en-passant square mirrored.
std::string flip_fen(const std::string& fen);
std::string fen_of(const Board* board);
// FENs of positions from seeded random games (every ply after the first few).
std::vector<std::string> random_game_fens(int count, uint64_t seed);
// Square from its name, "e4" -> mailbox square.
int sq(const char* name);
// Empties both threads' caches so the next evaluation computes afresh.
void clear_eval_caches();
