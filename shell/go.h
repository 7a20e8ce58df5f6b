// The go command: the search limits it sets and the settings-changed mark that
// gives the next timed search more time.
#pragma once

// What the next search may do; written by go, stop, ponderhit and setoption,
// read by the search.
struct SearchLimits {
    bool infinite;          // never end by itself (go infinite, go ponder)
    bool depth_is_limited;
    int depth_limit;        // deepest iteration to search
    bool time_is_limited;
    double time_limit_1;    // seconds
    double time_limit_2;
    double time_limit_3;
    int multipv_extra;      // option "MultiPV" - 1
};

extern SearchLimits search_limits;
// A setting, a new game or the preparation changed something since the last
// search; the next clock-timed search gets more time and clears it.
extern bool settings_changed;

// Not infinite, no depth limit, no time limit; multipv_extra is kept.
void search_limits_reset();
// Handles a whole "go ..." line (the search arrives with a later module).
void parse_go(const char* line);
