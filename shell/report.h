// Search reports and the best move.
#pragma once

// The last bestmove carried a mate score; cleared by a non-mate bestmove and by
// isready, setoption, stop, uci and ucinewgame. The search reads it.
extern bool last_best_was_mate;
