// orvtool commands that live in their own source files.
#pragma once

// search FEN DEPTH: fixed-depth search on one thread, one line per depth, then "bestmove".
int tool_search(int argc, char** argv);
// bench [DEPTH]: a fixed set of positions searched with a cleared table; prints nodes, seconds and nps.
int tool_bench(int argc, char** argv);
