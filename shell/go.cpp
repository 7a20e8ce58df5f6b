#include "shell/go.h"

SearchLimits search_limits = {};
bool settings_changed = false;

void search_limits_reset() {
    search_limits.infinite = false;
    search_limits.depth_is_limited = false;
    search_limits.depth_limit = 0;
    search_limits.time_is_limited = false;
    search_limits.time_limit_1 = 0;
    search_limits.time_limit_2 = 0;
    search_limits.time_limit_3 = 0;
}

void parse_go(const char* line) {
    // The arguments, the time budget and the search come with the search module.
    (void)line;
}
