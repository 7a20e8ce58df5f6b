// Chess960 start positions by their standard numbering 0..959, and the seeded
// draw of them that a match plays, each position with both colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/match/openings.h"

constexpr int CHESS960_POSITIONS = 960;
// The number of the initial position of standard chess.
constexpr int CHESS960_STANDARD = 518;

// White's back rank of start position `number`, from file a to h ("RNBQKBNR"
// for 518); empty when the number is outside 0..959.
std::string chess960_back_rank(int number);
// The start position as an X-FEN ("... w KQkq - 0 1": each side's rooks are its
// outermost ones); empty when the number is outside 0..959.
std::string chess960_fen(int number);
// `count` start numbers drawn from `seed`: every number once in an order the
// seed fixes, then every number again in a new order, and so on. The same seed
// gives the same numbers on every machine.
std::vector<int> chess960_draw(uint64_t seed, int count);
// The openings of a Chess960 run: the positions of chess960_draw, each with its
// number in `chess960` and no moves.
std::vector<Opening> chess960_openings(uint64_t seed, int count);
