// The openings file: one start position a line, as a FEN or as moves in UCI
// text from the initial position. Blank lines and lines starting with '#' are skipped.
#pragma once

#include <string>
#include <vector>

// Longer lines are refused: with the game after them they must fit the board's
// key history and the engines' game records.
constexpr int OPENING_MOVES_MAX = 500;

struct Opening {
    std::string fen;                 // empty: the initial position
    std::vector<std::string> moves;  // played from there before the engines take over
    int line_number;                 // in the file, for messages
    int chess960 = -1;               // the Chess960 start position's number, -1 for a line of the file
};

// Reads and checks every line: a FEN the board accepts, each move legal.
// On failure *error names the line and the fault and false is returned.
bool openings_load(const std::string& path, std::vector<Opening>* openings, std::string* error);
// Parses one line; false with *error on a bad FEN or move.
bool opening_parse(const std::string& line, Opening* opening, std::string* error);
