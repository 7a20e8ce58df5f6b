// Helpers shared by the board tests: move text, FEN loading, data files,
// perft, a seeded generator and the random-game walker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/movegen.h"

// Square name ("e4") of a mailbox square, "??" off the board.
std::string square_name(int square);
// Mailbox square of a name such as "e4"; 0 when malformed.
int square_of_name(const std::string& name);
// Long algebraic text of a move: e2e4, e7e8q, e1g1.
std::string move_text(int move);
// The generated move of this position with that text (castling, en passant and
// promotions included); MOVE_NONE when no generated move matches.
int move_of_text(const Board* board, const std::string& text);

// Loads a FEN, swallowing standard-error output; returns board_from_fen's result.
bool load_fen_quiet(Board* board, const std::string& fen);
// Plays the moves given as space-separated text; false when one is not generated.
bool play_moves(Board* board, const std::string& moves);

// Lines of a file under tests/data, blank lines and lines starting with '#' skipped.
std::vector<std::string> read_data_lines(const std::string& name);
std::vector<std::string> split(const std::string& text, char separator);

std::vector<int> list_moves(const MoveList& list);
std::vector<std::string> list_texts(const MoveList& list);
// Sorted copy, for comparisons as multisets.
std::vector<int> sorted(std::vector<int> moves);

// Legal-move perft with make and unmake at every node; counts illegal moves
// found in movegen_legal's output (own king left attacked) into *illegal.
uint64_t perft(Board* board, int depth, uint64_t* illegal);

// Does the side that just moved leave its own king attacked?
bool mover_king_attacked(const Board* board);
// Does the move, made on a copy, give check? Independent of the library's check helpers.
bool gives_check_by_making(Board* board, int move);
// Is the pseudo-legal move legal, decided by making it?
bool legal_by_making(Board* board, int move);

// Deterministic generator (splitmix64), so every run sees the same games.
struct TestRng {
    uint64_t state;
    uint64_t next();
    int below(int n);
};

// Plays seeded random legal games and calls `visit` on every position reached
// (the start included). Pawn moves are favoured a little so that games reach
// en-passant chances and promotions. Stops a game at mate, stalemate or `max_plies`.
struct RandomGameVisitor {
    virtual ~RandomGameVisitor() = default;
    // Called for each position; `ply` counts from the game's start. Return false to stop the game.
    virtual bool position(Board* board, int ply) = 0;
    // Called after each move was made, with the board before it.
    virtual void moved(const Board* before, int move, Board* after) {
        (void)before; (void)move; (void)after;
    }
};
void play_random_games(const std::string& fen, int games, int max_plies, uint64_t seed,
                       RandomGameVisitor* visitor);

// FENs of a few perft positions with rich play (castling, en passant, promotions).
extern const char* const RICH_FENS[];
extern const int RICH_FEN_COUNT;
