// One game as the match sees it: the board from our board module, the moves in
// text form, the keys for repetitions, and the rules that end a game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/move.h"

struct MatchGame {
    Board board;
    std::string start_fen;           // empty for the initial position
    bool chess960 = false;           // castling written as the king taking its own rook
    std::vector<std::string> moves;  // every move played, in UCI text
    std::vector<Move> played;        // the same moves, encoded
    std::vector<uint64_t> keys;      // position key at the start and after every move
    std::string log;                 // the match's per-move lines, printed with the game's result
};

// Why a game ended by the rules of chess (or has not).
enum RuleEnd {
    RULE_NONE,
    RULE_CHECKMATE,
    RULE_STALEMATE,
    RULE_FIFTY_MOVES,
    RULE_REPETITION,
    RULE_INSUFFICIENT_MATERIAL,
};

// The board module's tables; call once before any game.
void game_tables_init();
// Sets up the initial position (empty fen) or a FEN, for a game of standard
// chess or of Chess960; false when the board refuses it.
bool game_start(MatchGame* game, const std::string& fen, bool chess960 = false);
// The legal move written as `text` (exact UCI text such as "e2e4", "e1g1", "e7e8q"),
// or MOVE_NONE when no legal move of the position has that text.
Move game_find_move(MatchGame* game, const std::string& text);
// The legal move in UCI text as this game writes it for the engines (castling
// as the king taking its own rook in Chess960).
std::string game_move_text(const MatchGame* game, Move move);
// Plays a legal move found by game_find_move.
void game_play(MatchGame* game, Move move);
// Plays a move given as text; false (playing nothing) when it is not legal here.
bool game_play_text(MatchGame* game, const std::string& text);
// Does the position after the last move end the game by rule? Checkmate and
// stalemate come first: a mating move on the hundredth half-move still mates.
RuleEnd game_rule_end(MatchGame* game);
// Neither side can ever mate: bare kings, one minor piece, or only bishops
// all standing on squares of one colour.
bool game_insufficient_material(const Board* board);
// How often the current position has occurred since the last capture or pawn move.
int game_repetitions(const MatchGame* game);
// "position startpos moves ..." or "position fen ... moves ..." for the engines.
std::string game_position_command(const MatchGame* game);
// The move in standard algebraic notation ("Nbd2", "exd6", "O-O", "e8=Q+", "Qh5#").
// Castling is named by the king's target: O-O to the g-file, O-O-O to the c-file.
std::string game_san(MatchGame* game, Move move);
// Did either side castle in the game (its opening moves included)?
bool game_castled(const MatchGame* game);
// Text of a rule end, as used in game lines and the PGN termination.
const char* game_rule_text(RuleEnd end);
