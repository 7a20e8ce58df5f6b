// Shared set-up of the search tests: tables, options and a small table.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"
#include "board/legal.h"
#include "search/fixed.h"

#ifdef ORV_TEST_LIGHT
constexpr int TEST_ROUNDS_SCALE = 8;
#else
constexpr int TEST_ROUNDS_SCALE = 1;
#endif

// Builds every table once and sizes a 16 MB transposition table.
void search_test_setup();
// Loads a FEN (and optional space-separated moves) or fails the test.
Board* load_board(const std::string& fen, const std::string& moves = "");
std::string move_text(int move);
int move_of_text(Board* board, const std::string& text);
std::vector<Move> legal_moves(Board* board);
// A clean table and fresh ordering state, then a fixed-depth search.
FixedDepthResult search_clean(const Board* board, int depth);
// Random legal positions reached by random games from a few starting FENs.
std::vector<std::string> random_positions(int count, unsigned seed);
