// Stand-in evaluation until the real one is merged (removed then).
#pragma once
#include "board/board.h"
int evaluate(Board* board, int alpha, int beta, int qsearch, int thread);
bool recog_draw(Board* board, int thread);
bool recog_draw_quiescence(Board* board, int thread);
