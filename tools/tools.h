// Commands of orvtool that live in their own source files.
#pragma once

// orvtool eval FEN: the evaluation of the side to move, then every term.
int tool_eval(int argc, char** argv);
// orvtool evalbench [ROUNDS]: evaluations per second over random-game positions.
int tool_evalbench(int argc, char** argv);
