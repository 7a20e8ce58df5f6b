// Move ordering: the staged move sorter, its scorer, killers and the shared
// history, and the new-depth rule of PV nodes.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "board/movegen.h"
#include "shell/engine.h"

constexpr int MAX_PLY = 256;
constexpr int HISTORY_SIZE = 768;  // 12 kinds x 64 destination squares

// Stage codes of the sorter, in the order they are met.
enum SortStage {
    STAGE_EVASIONS = 1,        // pre-generated and scored evasions
    STAGE_HASH = 2,            // the table's move
    STAGE_GOOD_CAPTURES = 3,
    STAGE_BAD_CAPTURES = 4,    // put aside by stage 3, returned last
    STAGE_KILLERS = 5,
    STAGE_QUIETS = 6,
    STAGE_Q_EVASIONS = 7,
    STAGE_Q_CAPTURES = 8,
    STAGE_Q_CHECKS = 9,        // quiet moves that give check
    STAGE_END = 10,
};

// Sequences of stage codes; each ends with STAGE_END.
enum SortSequence {
    SEQUENCE_EVASIONS,
    SEQUENCE_MAIN,
    SEQUENCE_Q_EVASIONS,
    SEQUENCE_Q_CHECKS,
    SEQUENCE_Q_CAPTURES,
    SEQUENCE_COUNT,
};

// Sort values S: a move starts at SORT_VALUE_NONE; the pruning rules never
// touch a move at SORT_VALUE_KEEP or above.
constexpr int SORT_VALUE_NONE = 16384;
constexpr int SORT_VALUE_KEEP = 16383;
constexpr int SORT_VALUE_KILLER = 16382;

// Ordering values of the scorer.
constexpr int SORT_HASH_MOVE = 32766;
constexpr int SORT_GOOD_CAPTURE = 4000;
constexpr int SORT_BAD_CAPTURE = -28000;
constexpr int SORT_QUIET = -24000;

alignas(CACHE_LINE_BYTES) extern Move killers[MAX_THREADS][MAX_PLY][2];
extern std::atomic<uint32_t> history[HISTORY_SIZE];
extern std::atomic<uint32_t> history_hit[HISTORY_SIZE];
extern std::atomic<uint32_t> history_total[HISTORY_SIZE];
// Per thread and ply: the move into this ply was a capture that got an extension.
constexpr int CAPTURE_EXTENDED_ROW = (MAX_PLY + 1 + CACHE_LINE_BYTES - 1) / CACHE_LINE_BYTES * CACHE_LINE_BYTES;
alignas(CACHE_LINE_BYTES) extern bool capture_extended[MAX_THREADS][CAPTURE_EXTENDED_ROW];

struct MoveSorter {
    Board* board;
    Move hash_move;
    Move killer[4];
    int killer_count;
    const int8_t* stage_next;  // the next stage code of the sequence
    int stage;
    MoveList list;             // the current stage's moves (or the evasions)
    int32_t key[MOVE_LIST_SIZE];  // selection keys of the capture and quiet stages
    int pos;
    Move bad[MOVE_LIST_SIZE];  // captures put aside by the good-captures stage
    int bad_count;
    int bad_pos;
    int killer_pos;
    int S;                     // sort value of the last move returned
    int depth;
    int ply;
    int thread;
    bool extra_capture;        // also take threatened advanced pawns at a small loss
    // Set by the caller: plain quiet moves may come out before their legality
    // test, which the caller then makes only for the moves it does not prune.
    bool defer_quiet_legality;
    bool legality_pending;     // the last move returned still needs move_is_legal
};

// Clears the killers, the history scores (0) and the hit and total counts (1).
// Runs at every search and at a new game.
void sort_reset();

// Starts the main sequence (not in check, `checkers` null) or, in check,
// generates, scores and sorts the legal evasions first and walks them. Killers
// come from this thread's ply and, from ply 3 on, ply - 2. `extra_capture` also
// counts as good a capture of an advanced pawn that loses at most a minor
// piece's worth.
void sort_init(MoveSorter* sorter, Board* board, int hash_move, int depth, int ply, int thread,
               const CheckInfo* checkers, bool extra_capture);
// The next legal move, 0 when exhausted; sorter->S holds its sort value.
int sort_next(MoveSorter* sorter);
// The quiescence sorter: evasions in check, else captures, then quiet checks when `checks`.
void sort_init_quiescence(MoveSorter* sorter, Board* board, const CheckInfo* checkers, bool checks, int ply,
                          int thread);
int sort_next_quiescence(MoveSorter* sorter);

// Gives every move of the list its ordering value (evasions and the root list).
void sort_score_list(MoveList* list, const Board* board, int ply, int hash_move, int thread);
// Stable insertion sort by value, descending.
void sort_root_list(MoveList* list);

// History index of the move's man and destination.
inline int history_index(const Board* board, int move) {
    return kind12_of_piece[board->squares[move_from(move)]] * 64 + move_to64(move);
}
// A quiet move neither captures nor promotes.
inline bool move_is_quiet(const Board* board, int move) {
    return !move_is_promotion(move) && !move_is_en_passant(move) && move_victim(board->squares, move) == EMPTY;
}

// For a quiet best move: it becomes the ply's first killer, and its history
// score grows by depth^2 (halving every score once one passes 16383).
void killer_and_history_update(int move, const Board* board, int depth, int ply, int thread);
// After a fail-high with a quiet best move: the quiet moves tried before it count
// as tried (and as hits when they were cut moves), the best move as both.
void history_update_tried(const Board* board, const Move* played, const bool* cut, int count, int best_move);

// Does the legal move check the opponent, directly or by discovery? Special
// moves are made and unmade; the others are read off the board.
bool move_checks(int move, Board* board);

// New depth of a move at a PV node: depth when extended, else depth - 1.
int search_new_depth_pv(int depth, int ply, int move, Board* board, bool single_reply, bool* gives_check,
                        int S, int thread);
