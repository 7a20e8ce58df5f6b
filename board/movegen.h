// Pseudo-legal move generators, one per search stage, with fixed emission orders.
#pragma once

#include <cstdint>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"

constexpr int MOVE_LIST_SIZE = 256;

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
