// Reading back the PGN that the match writes: tags, SAN moves, and the replay
// of the moves on a MatchGame board.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "tools/match/game.h"

struct PgnGame {
    std::string white, black, result, fen, termination;  // fen empty: the initial position
    std::string variant;  // the Variant tag, empty for standard chess
    int round = 0;
    std::vector<std::string> san;  // the movetext's moves, as written
};

// Reads the next game (tags, then movetext up to its result); false when the
// stream holds no further game. Comments, NAGs and move numbers are skipped.
bool pgn_read_game(std::istream& in, PgnGame* game);
// The legal move of the position written as `san` (check and annotation marks
// ignored), or MOVE_NONE.
Move pgn_find_san(MatchGame* game, const std::string& san);
// Is the game Chess960 by its Variant tag ("Chess960" in any case)?
bool pgn_is_chess960(const PgnGame* pgn);
// Starts `board` at the game's FEN (as a Chess960 game when its tag says so)
// and plays its moves; the number of moves played, stopping at the first that
// is not legal (or -1 when the FEN is refused).
int pgn_replay(const PgnGame* pgn, MatchGame* board);
