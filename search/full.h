// The full-width alpha-beta search below the root, its plain variant for
// verification and internal deepening, and the quiescence search.
#pragma once

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"
#include "search/info.h"

// Node types: only NODE_PV is searched as a principal-variation node.
enum {
    NODE_NULL = 1,       // below a null move or inside a verification search
    NODE_NON_PV = 3,     // null window below a PV node
    NODE_PV = 4,
};

// Per thread and ply: the side to move was in check, and the check counted as
// extended for the check-chain rule.
struct CheckFlags {
    bool in_check;
    bool check_extended;
};
// Rows padded to whole cache lines.
constexpr int CHECK_FLAGS_PER_LINE = CACHE_LINE_BYTES / (int)sizeof(CheckFlags);
constexpr int CHECK_FLAGS_ROW = (SEARCH_PLY_MAX + CHECK_FLAGS_PER_LINE) / CHECK_FLAGS_PER_LINE * CHECK_FLAGS_PER_LINE;
alignas(CACHE_LINE_BYTES) extern CheckFlags check_flags[MAX_THREADS][CHECK_FLAGS_ROW];

// Value of the position for the side to move, searched `depth` plies deep
// with extensions, pruning and reductions. pv_out (PV_SIZE moves) receives the
// principal variation at PV nodes and is empty otherwise.
int search_full(Board* board, int alpha, int beta, int depth, int ply, int node_type, Move* pv_out, int thread);
// Plain alpha-beta over the sorter without table or pruning; *best_out gets
// the move that raised alpha (0 if none). `checkers` are those of this position.
int search_simple(Board* board, int alpha, int beta, int depth, int ply, int node_type, Move* best_out,
                  int hash_move, const CheckInfo* checkers, int thread);
// Captures (and checks near the horizon) until the position is quiet.
int search_quiescence(Board* board, int alpha, int beta, int depth, int ply, int thread);
// Is the side to move checked by a queen that none of its men but the king can
// take, and that the king cannot take either?
bool search_queen_check_forcing(const Board* board);
// A draw by the fifty-move rule or by a repetition within its window.
bool search_draw_by_rule(const Board* board);

// The bitbase probe for this thread: true with the bitbase value in table
// form, false when the position is not in the bitbases.
bool search_probe_bitbase(Board* board, int thread, int* value);
