// The position command, the game record it keeps, and the text form of moves.
#pragma once

#include "board/board.h"
#include "board/move.h"

// Moves a game record holds; a longer move list is cut there.
constexpr int GAME_MOVES_MAX = 1024;
// Characters of the FEN text kept in the record (the Board uses all of it).
constexpr int START_FEN_MAX = 256;
// Room move_to_string needs: four square characters, a promotion letter, the terminator.
constexpr int MOVE_STRING_SIZE = 6;

// How the current root position was reached; rewritten by every position command
// whose FEN is usable.
struct GameRecord {
    bool from_start;                   // set from the initial position, not from a FEN
    char start_fen[START_FEN_MAX + 1]; // the FEN as given, when from_start is false
    int start_ply;                     // plies played before the start position, from the FEN's
                                       // full-move number and side to move (0 from the initial position)
    Move moves[GAME_MOVES_MAX];        // the moves played after the start position
    int move_count;                    // plies played since the start position
};

// Plies played since the game's start: those before the start position and the moves after it.
inline int game_record_ply(const GameRecord* record) { return record->start_ply + record->move_count; }

// The position the next search starts from; written only between searches.
extern Board root_board;
extern GameRecord game_record;

// Root position = initial position, with an empty game record.
void position_set_start();
// False after a position command whose FEN was refused, until the next
// position command that sets a usable position: there is nothing to search.
extern bool root_usable;

// Handles a whole "position ..." line. A FEN the board refuses makes the root
// unusable (the old board and record stay, but are not searched) and says why
// in an "info string" line; its moves are not played. A move token that does not convert to a legal move, or
// a move beyond GAME_MOVES_MAX, is not played: the moves before it stand, the
// rest of the line is dropped and one diagnostic goes to standard error.
void parse_position(const char* line);
// "UCI_Chess960": castling is written as the king taking its own rook.
extern bool position_chess960;

// The move a token such as "e2e4", "e1g1" or "e7e8q" means on this board, with
// castling and en-passant flags from the man on its origin; MOVE_NONE when the
// text is not a move. Castling reads as the king's move two files along its
// rank or as the king taking its own rook ("e1h1"), in either mode. Legality
// is not tested.
Move move_from_string(const char* text, const Board* board);
// Whether the move is one of the board's legal moves (MOVE_NONE is not).
bool move_is_legal_here(Move move, Board* board);
// Writes "e2e4", "e7e8q" or "null"; false, writing nothing, when size <
// MOVE_STRING_SIZE. Castling on `board` (a position of the game: its rooks'
// start squares are the game's) is the king's move to its target ("e1g1")
// while chess960 is false and the king starts on the e file, otherwise the
// king taking its own rook ("e1h1", "b1a1").
bool move_to_uci(int move, const Board* board, bool chess960, char* buffer, int size);
// move_to_uci on the root board, in the mode "UCI_Chess960" sets.
bool move_to_string(int move, char* buffer, int size);
// Code of the promotion piece, with the colour of the destination rank.
inline int move_promote(int move) { return move_promote_piece(move); }
