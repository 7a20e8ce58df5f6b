// Stand-ins for the search core (table, parameters, ordering, full-width
// search) until it is merged; same calls as the real ones.
#pragma once

#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "search/info.h"

extern bool tactical[MAX_THREADS];
extern bool mixed_style;
extern bool root_alpha;
extern bool skip_moves;

int search_full(Board* board, int alpha, int beta, int depth, int ply, int node_type, Move* pv, int t);
void search_set_parameters(RootState* root, Board* board, int t);
int search_new_depth_pv(int depth, int ply, int move, Board* board, bool single_reply, bool* gives_check,
                        int sort_value, int t);
void search_root_check_flags(Board* board, int t);
void sort_reset();
void sort_root_list(MoveList* list);
void trans_inc_date();
double trans_hashfull();
