// Pseudo-legal move generators, one per search stage, with fixed emission orders.
#pragma once

#include <cstdint>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"

// Room for every pseudo-legal move of any position the FEN reader accepts: at
// most 16 men a side, so at most 15 queens (27 moves each) and a king.
constexpr int MOVE_LIST_SIZE = 416;

struct MoveList {
    int size;
    uint16_t move[MOVE_LIST_SIZE];
    int16_t value[MOVE_LIST_SIZE];
};

// Every pseudo-legal move (resets the list).
void movegen_all(MoveList* list, const Board* board);
// Captures (no en passant) and all promotions; appends.
void movegen_captures(MoveList* list, const Board* board);
// Non-capturing, non-promoting moves without castling; appends.
void movegen_quiets(MoveList* list, const Board* board);
void movegen_castles(MoveList* list, const Board* board);
void movegen_en_passant(MoveList* list, const Board* board, int square);
// Quiet moves that give check, directly or by discovery; appends.
void movegen_quiet_checks(MoveList* list, const Board* board);
// Answers to a check (resets the list). With `legal` every move is legal; with
// `test_only` nothing is written and the result tells whether one exists.
bool movegen_evasions(MoveList* list, const Board* board, const CheckInfo* checks, bool legal,
                      bool test_only);
// Is the en-passant capture legal (no slider uncovered onto the own king)?
bool en_passant_is_legal(const Board* board, int move);
