// Helpers shared by the board tests: move text, FEN loading without noise,
// data files, a brute-force attack test independent of the attack tables,
// perft and random games.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/movegen.h"

// Positions rich in castling, en passant, promotions and pins.
extern const char* const RICH_FENS[];
extern const int RICH_FEN_COUNT;

std::string square_name(int square);
int square_of_name(const std::string& name);
std::string move_text(int move);
// The pseudo-legal move with this text, or MOVE_NONE.
int move_of_text(const Board* board, const std::string& text);
// board_from_fen with its diagnostics swallowed.
bool load_fen_quiet(Board* board, const std::string& fen);
// Plays space-separated moves; false at the first one not found.
bool play_moves(Board* board, const std::string& moves);

std::vector<std::string> split(const std::string& text, char separator);
// Non-empty, non-comment lines of a file in tests/data.
std::vector<std::string> read_data_lines(const std::string& name);
std::vector<int> list_moves(const MoveList& list);
std::vector<std::string> list_texts(const MoveList& list);
std::vector<int> sorted(std::vector<int> moves);

// Brute-force tests that do not use the attack tables.
bool mover_king_attacked(const Board* board);
bool gives_check_by_making(Board* board, int move);
bool legal_by_making(Board* board, int move);

uint64_t perft(Board* board, int depth, uint64_t* illegal);

struct TestRng {
    uint64_t state;
    uint64_t next();
    int below(int n);
};

struct RandomGameVisitor {
    virtual ~RandomGameVisitor() = default;
    // Called for every position reached; false ends the game.
    virtual bool position(Board* board, int ply) = 0;
    // Called after each move with a copy of the position before it.
    virtual void moved(const Board* before, int move, Board* after) = 0;
};

void play_random_games(const std::string& fen, int games, int max_plies, uint64_t seed,
                       RandomGameVisitor* visitor);
