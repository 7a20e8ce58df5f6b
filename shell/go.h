// The go command: its arguments, the search limits and time budget it sets,
// the settings-changed mark that gives the next timed search more time, and
// the per-ply score list kept after every search.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"

// What the next search may do; written by go, stop, ponderhit and setoption,
// read by the search.
struct SearchLimits {
    std::atomic<bool> infinite;  // never end by itself (go infinite, go ponder); ponderhit clears it
    bool depth_is_limited;
    int depth_limit;             // deepest iteration to search
    bool time_is_limited;
    double time_limit_1;         // seconds: no new iteration after this
    double time_limit_2;         // seconds: no new depth's first move after this
    double time_limit_3;         // seconds: stop now
    double first_depth_wait;     // seconds: a stop due by time waits no longer for a complete depth 1
    int multipv_extra;           // option "MultiPV" - 1
    bool nodes_is_limited;
    uint64_t node_limit;         // go nodes: the nodes of all threads together
    int root_move_count;         // go searchmoves: the root searches only these (0: every move)
    Move root_moves[MOVE_LIST_SIZE];
};

extern SearchLimits search_limits;
// A setting, a new game or the preparation changed something since the last
// search; the next clock-timed search gets more time and clears it.
extern bool settings_changed;

// Best value of the last complete depth after each search, by the game's ply.
constexpr int PLY_SCORES_SIZE = 1024;
extern int ply_scores[PLY_SCORES_SIZE];

// The arguments of one go line; times in seconds, -1 when absent.
struct GoArgs {
    double wtime, btime, winc, binc, movetime;
    int movestogo, depth, mate;
    bool infinite, ponder;
    long long nodes;          // -1 when absent
    const char* searchmoves;  // the text after "searchmoves", within the line; null when absent
};

// Not infinite, no depth, time or node limit, every root move; multipv_extra is kept.
void search_limits_reset();
// Reads the arguments of a whole "go ..." line; unknown tokens are skipped.
void go_read_args(const char* line, GoArgs* args);
// Sets the depth, time and node limits from the arguments, the options and
// settings_changed, for the given side to move (no reset, no search).
void go_set_limits(const GoArgs* args, int side_to_move, SearchLimits* limits);
// The root moves of a searchmoves text that are legal on the board, each once,
// into the limits; false when the text names none (every move is then searched).
bool go_set_root_moves(const char* text, Board* board, SearchLimits* limits);
// Handles a whole "go ..." line: limits, search, then the bestmove sent or held back.
void parse_go(const char* line);
