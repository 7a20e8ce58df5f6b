// Bitbase probing as the search sees it.
#include "eval/egbb.h"
#include "search/full.h"

bool search_probe_bitbase(Board* board, int thread, int* value) { return egbb_probe_board(board, thread, value); }
