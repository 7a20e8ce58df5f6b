// Commands of orvtool that live in their own source files.
#pragma once

// orvtool eval FEN: the evaluation of the side to move, then every term.
int tool_eval(int argc, char** argv);
// orvtool evalbench [ROUNDS]: evaluations per second over random-game positions.
int tool_evalbench(int argc, char** argv);
// orvtool search FEN DEPTH [MOVE ...]: fixed-depth search on one thread, one line per depth, then "bestmove".
int tool_search(int argc, char** argv);
// orvtool bench [DEPTH]: a fixed set of positions searched with a cleared table; prints nodes, seconds and nps.
int tool_bench(int argc, char** argv);
