// Positional evaluation: material, piece-square sums, pawn structure, passed
// pawns, patterns, king safety and piece activity, blended by the game phase.
#pragma once

#include "board/board.h"

// Evaluation weights as factors of 256 (option 100 gives 256).
extern int passed_pawns_weight;
extern int piece_activity_weight;
extern int king_attack_weight;
extern int piece_invasion_weight;
// "Pawn Holes": mobility ignores squares attacked by enemy pawns.
extern bool pawn_holes;

// Refreshes every evaluation weight from the options; the shell calls it after every setoption.
void eval_init_parameters();

// Score in centipawns from the side to move's view. qsearch is 1 for a quiescence
// stand pat. Far outside [alpha, beta] it may return a cheaper bound-side value.
int evaluate(Board* board, int alpha, int beta, int qsearch, int thread);
// The same value through the thread's cache of this search's evaluations, for
// the search: a position met again costs a probe.
int evaluate_cached(Board* board, int alpha, int beta, int qsearch, int thread);
// Empties every thread's evaluation cache (by date, each thread its own at its
// next evaluation); the search calls it as it starts, so no value computed
// under other options or tables is reused.
void eval_cache_new_search();

// One term's contribution, white's point of view.
struct EvalTerm {
    int opening;
    int endgame;
};

// Why the evaluation says what it says: each term's halves and the factors.
struct EvalBreakdown {
    EvalTerm tempo, material, pst, pawns, passers, patterns, shelter, king_attack, activity;
    EvalTerm total;          // sum of the terms
    int phase;               // 0 opening .. 256 endgame
    int material_mul[2];     // scale factors from the material table
    int draw_mul[2];         // after the endgame draw rules
    bool opposite_bishops;   // both factors halved
    int mul[2];              // factors applied
    int blended;             // white's view, before scaling
    int scaled;              // after the factors
    int fifty_faded;         // after the fifty-move fade
    int value;               // side to move's view, as evaluate returns it
};

// Full-window evaluation with every term recorded; not for the search.
void evaluate_breakdown(Board* board, EvalBreakdown* out, int thread);
