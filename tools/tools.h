// orvtool commands kept in their own source files; each takes orvtool's
// argc/argv (argv[1] is the command name) and returns the exit code.
#pragma once

// egbbbench PATH [SECONDS]: probes per second of egbb_probe_board on KPK, KQK
// and KRK positions with a warm cache, through the library in PATH (the
// "Bitbases Path" text, ending with its separator).
int tool_egbbbench(int argc, char** argv);

// eval FEN: the evaluation of the side to move, then every term.
int tool_eval(int argc, char** argv);
// evalbench [ROUNDS]: evaluations per second over random-game positions.
int tool_evalbench(int argc, char** argv);
// search FEN DEPTH [MOVE ...]: fixed-depth search on one thread, one line per depth, then "bestmove".
int tool_search(int argc, char** argv);
// bench [DEPTH]: a fixed set of positions searched with a cleared table; prints nodes, seconds and nps.
int tool_bench(int argc, char** argv);
