// orvtool commands kept in their own source files; each takes orvtool's
// argc/argv (argv[1] is the command name) and returns the exit code.
#pragma once

// egbbbench PATH [SECONDS]: probes per second of egbb_probe_board on KPK, KQK
// and KRK positions with a warm cache, through the library in PATH (the
// "Bitbases Path" text, ending with its separator).
int tool_egbbbench(int argc, char** argv);

// eval FEN: the evaluation of the side to move, then every term.
int tool_eval(int argc, char** argv);
// evalterms FILE: one CSV line of the evaluation's terms for each FEN line of FILE ("-": standard input).
int tool_evalterms(int argc, char** argv);
// evalbench [ROUNDS]: evaluations per second over random-game positions.
int tool_evalbench(int argc, char** argv);
// search FEN DEPTH [MOVE ...]: fixed-depth search on one thread, one line per depth, then "bestmove".
int tool_search(int argc, char** argv);
// bench [THREADS [DEPTH [HASH]]]: the bench of the programs (shell/bench.h): the fixed
// positions searched to DEPTH (9) on THREADS threads (1) with a cleared HASH-MB table (16).
int tool_bench(int argc, char** argv);
// nodesbench [THREADS]: "go nodes N" on the bench positions for N = 1 000,
// 100 000 and 10 000 000; prints how far the searches went past N.
int tool_nodesbench(int argc, char** argv);
// gobench THREADS RUNS FEN GO [GO ...]: each go line RUNS times on the FEN
// (a new table each time), the runs of the lines taking turns; prints the
// nodes, depth and time of each line, and its nodes against the first line's.
int tool_gobench(int argc, char** argv);

// imbalance FEN [WEIGHT]: Orvane's imbalance lookup for the position, the
// weight as the option's percentage (100).
int tool_imbalance(int argc, char** argv);
// imbalanceconfigs: every configuration of the imbalance table as a CSV line, for the fit.
int tool_imbalanceconfigs(int argc, char** argv);
// imbalancecheck [WEIGHT] [--raw] [--model FILE]: the sweep of the table's
// properties at the weight (100): the worst cases for each kind of man added
// and traded, and the count beyond the limits; exit 1 when a limit is broken.
// --raw sweeps the model with its fixed rows set in, unblended. --model sweeps
// the table built from FILE's "PARAMETER VALUE" lines (the others at their
// built values) instead, as a fit or the tuner proposes it; exit 2 for a file
// that does not read.
int tool_imbalancecheck(int argc, char** argv);
// imbalanceparams: a line "NAME BUILT MIN MAX" for each parameter of the
// table's model, in order: its built value and the range fits and the tuner
// search it in.
int tool_imbalanceparams(int argc, char** argv);
// Set by --orvane: the material hook is Orvane's, weighted by tool_imbalance_weight
// (a factor of 256, from --option "Material Imbalance=N").
extern bool tool_orvane_material;
extern int tool_imbalance_weight;
// Takes --orvane and --option NAME=VALUE (repeatable) out of argv, wherever
// they stand, and applies the options to the table; false, with a message, for
// an unknown option or a bad value.
bool tool_take_engine_flags(int* argc, char** argv);

// learn FILE [FEN]: what an information file holds and the corrections it gives for a position.
int tool_learn(int argc, char** argv);
// learnbench [FOLDER]: write and read times of a full-precision information file, of a
// transfer's locked read, add and write, the elements not read back as written, and of perturb_pst.
int tool_learnbench(int argc, char** argv);
