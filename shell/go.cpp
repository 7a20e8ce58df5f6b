#include "shell/go.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "search/info.h"
#include "search/smp.h"
#include "shell/build.h"
#include "shell/loop.h"
#include "shell/option.h"
#include "shell/output.h"
#include "shell/position.h"
#include "shell/report.h"

SearchLimits search_limits = {};
bool settings_changed = false;
int ply_scores[PLY_SCORES_SIZE] = {};

void search_limits_reset() {
    search_limits.infinite = false;
    search_limits.depth_is_limited = false;
    search_limits.depth_limit = 0;
    search_limits.time_is_limited = false;
    search_limits.time_limit_1 = 0;
    search_limits.time_limit_2 = 0;
    search_limits.time_limit_3 = 0;
    search_limits.first_depth_wait = 0;
    search_limits.nodes_is_limited = false;
    search_limits.node_limit = 0;
    search_limits.root_move_count = 0;
}

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Advances *p to the next token; false at the end of the line.
static bool next_token(const char** p, const char** start, size_t* length) {
    const char* s = *p;
    while (is_blank(*s)) s++;
    if (*s == '\0') return false;
    const char* e = s;
    while (*e != '\0' && !is_blank(*e)) e++;
    *start = s;
    *length = (size_t)(e - s);
    *p = e;
    return true;
}

static bool token_is(const char* start, size_t length, const char* keyword) {
    return strlen(keyword) == length && strncmp(start, keyword, length) == 0;
}

// The C library's decimal conversion, clamped to the int range.
static int token_int(const char* start) {
    long long v = strtoll(start, nullptr, 10);
    return (int)std::max((long long)INT_MIN, std::min((long long)INT_MAX, v));
}

static const char* const VALUE_KEYWORDS[] = {
    "wtime", "btime", "winc", "binc", "movestogo", "movetime", "depth", "mate", "nodes",
};

static bool is_keyword(const char* start, size_t length) {
    if (token_is(start, length, "infinite") || token_is(start, length, "ponder") ||
        token_is(start, length, "searchmoves"))
        return true;
    for (const char* k : VALUE_KEYWORDS) {
        if (token_is(start, length, k)) return true;
    }
    return false;
}

void go_read_args(const char* line, GoArgs* args) {
    *args = {-1, -1, -1, -1, -1, -1, -1, -1, false, false, -1, nullptr};
    const char* p = line;
    const char* start;
    size_t length;
    if (!next_token(&p, &start, &length)) return;  // the word go
    while (next_token(&p, &start, &length)) {
        if (token_is(start, length, "infinite")) {
            args->infinite = true;
            continue;
        }
        if (token_is(start, length, "ponder")) {
            args->ponder = true;
            continue;
        }
        if (token_is(start, length, "searchmoves")) {
            // The moves run up to the next keyword; they are read against the
            // root position later.
            args->searchmoves = p;
            const char* q = p;
            while (next_token(&q, &start, &length) && !is_keyword(start, length)) p = q;
            continue;
        }
        const char* keyword = nullptr;
        for (const char* k : VALUE_KEYWORDS) {
            if (token_is(start, length, k)) keyword = k;
        }
        if (keyword == nullptr) continue;
        const char* value;
        size_t value_length;
        if (!next_token(&p, &value, &value_length)) {
            error_send("parse_go(): missing argument\n");
            return;
        }
        int v = token_int(value);
        if (strcmp(keyword, "wtime") == 0) args->wtime = v / 1000.0;
        else if (strcmp(keyword, "btime") == 0) args->btime = v / 1000.0;
        else if (strcmp(keyword, "winc") == 0) args->winc = v / 1000.0;
        else if (strcmp(keyword, "binc") == 0) args->binc = v / 1000.0;
        else if (strcmp(keyword, "movestogo") == 0) args->movestogo = v;
        else if (strcmp(keyword, "movetime") == 0) args->movetime = v / 1000.0;
        else if (strcmp(keyword, "depth") == 0) args->depth = v;
        else if (strcmp(keyword, "mate") == 0) args->mate = v;
        else if (strcmp(keyword, "nodes") == 0) args->nodes = strtoll(value, nullptr, 10);
    }
}

bool go_set_root_moves(const char* text, Board* board, SearchLimits* limits) {
    limits->root_move_count = 0;
    const char* p = text;
    const char* start;
    size_t length;
    while (next_token(&p, &start, &length) && !is_keyword(start, length)) {
        char move_text[MOVE_STRING_SIZE + 1];
        // Longer tokens are no moves (a promotion has five characters).
        if (length >= sizeof move_text) continue;
        memcpy(move_text, start, length);
        move_text[length] = '\0';
        Move move = move_from_string(move_text, board);
        bool listed = false;
        for (int i = 0; i < limits->root_move_count; i++) listed = listed || limits->root_moves[i] == move;
        if (!listed && move_is_legal_here(move, board) && limits->root_move_count < MOVE_LIST_SIZE)
            limits->root_moves[limits->root_move_count++] = move;
    }
    return limits->root_move_count > 0;
}

// Seconds a movetime keeps for the answer: the interface's clock runs until it
// has read the bestmove line, which takes the search's unwinding, the final
// lines and the pipe.
static constexpr double MOVETIME_ANSWER_MARGIN = 0.005;

// The answer waits for a whole depth 1 at least this long under a movetime:
// depth 1 takes a few milliseconds in almost every position.
static constexpr double FIRST_DEPTH_WAIT_MIN = 0.020;
// Under a clock the answer waits for a whole depth 1 until this share of the
// remaining time is used: where depth 1 itself is slow (many queens), a move
// from the part of it searched beats a loss on time.
static constexpr double FIRST_DEPTH_WAIT_SHARE = 0.5;

// Mate distances beyond this are searched like this one (and 2 * mate stays an int).
static constexpr int MATE_MOVES_MAX = 100;

void go_set_limits(const GoArgs* args, int side_to_move, SearchLimits* limits) {
    // A negative count is no limit.
    if (args->nodes >= 0) {
        limits->nodes_is_limited = true;
        limits->node_limit = (uint64_t)args->nodes;
    }
    int depth = args->depth;
    if (option_get_int("Search Depth") > 0) depth = option_get_int("Search Depth");
    if (depth >= 0) {
        limits->depth_is_limited = true;
        limits->depth_limit = depth;
    } else if (args->mate >= 0) {
        limits->depth_is_limited = true;
        limits->depth_limit = 2 * std::min(args->mate, MATE_MOVES_MAX) - 1;
    }

    int mtg_max = option_get_int("MovesToGo Max");
    int mtg = args->movestogo > 0 && args->movestogo <= mtg_max ? args->movestogo : mtg_max;
    double time = side_to_move == WHITE ? args->wtime : args->btime;
    double inc = side_to_move == WHITE ? args->winc : args->binc;
    if (inc < 0) inc = 0;

    int search_time = option_get_int("Search Time");
    double fixed = search_time > 0 ? (double)search_time : args->movetime;
    if (fixed >= 0) {
        limits->time_is_limited = true;
        limits->time_limit_1 = fixed / 0.75;
        limits->time_limit_2 = 2 * fixed;
        limits->time_limit_3 = fixed / 0.15;
        double kept = fixed;
        if (search_time <= 0) {
            // A UCI movetime is a hard ceiling: an interface forfeits an engine
            // whose answer comes later.
            double ceiling = std::max(0.0, fixed - MOVETIME_ANSWER_MARGIN);
            limits->time_limit_1 = std::min(limits->time_limit_1, ceiling);
            limits->time_limit_2 = std::min(limits->time_limit_2, ceiling);
            limits->time_limit_3 = std::min(limits->time_limit_3, ceiling);
            kept = ceiling;
        }
        limits->first_depth_wait = std::max(kept, FIRST_DEPTH_WAIT_MIN);
        return;
    }
    if (time < 0) return;

    // The larger of the two shares, so that more time on the clock never
    // means less time to think (with 0.95 * time - 5 alone, 5.3 s would give
    // less than 5.2 s).
    double avail = std::max(0.95 * time - 5, time / 5);
    if (avail < 0) avail = 0;
    limits->time_is_limited = true;
    limits->first_depth_wait = FIRST_DEPTH_WAIT_SHARE * time;
    double total = avail + (mtg - 1) * inc;
    double base = total / mtg;
    double alloc = args->ponder || option_get_bool("Ponder") ? base * 1.25 : base;
    if (settings_changed) alloc *= 1.25;
    settings_changed = false;
    double extended = 1.5 * alloc;
    if (mtg >= 7) base = total / 6.6;
    base = std::max(base, alloc);
    if (mtg == mtg_max) {
        limits->time_limit_1 = std::min(alloc, avail / 24);
        limits->time_limit_2 = std::min(extended, avail * 0.0625);
        limits->time_limit_3 = std::min(base, avail * 0.125);
    } else {
        limits->time_limit_1 = std::min(alloc, avail / 4.5);
        limits->time_limit_2 = std::min(extended, avail / 3);
        limits->time_limit_3 = std::min(base, avail);
    }
}

// The last position was refused: nothing is searched, and the answer names no
// move (send_best_move sees the refusal too). An infinite or ponder go still
// answers only at stop or ponderhit, as the interface expects.
static void go_after_refused_position(const char* line) {
    GoArgs args;
    go_read_args(line, &args);
    loop_state.wait_for_stop = args.infinite || args.ponder;
    loop_state.delay = loop_state.wait_for_stop;
    if (!loop_state.delay) send_best_move();
}

void parse_go(const char* line) {
    if (!root_usable) {
        go_after_refused_position(line);
        return;
    }
    search_time_mark_go();
    GoArgs args;
    go_read_args(line, &args);
    search_limits_reset();
    search_clear();
    build_before_search();
    go_set_limits(&args, root_board.side_to_move, &search_limits);
    if (args.searchmoves != nullptr && !go_set_root_moves(args.searchmoves, &root_board, &search_limits))
        uci_send("info string searchmoves names no legal move: every move is searched");
    bool wait = args.infinite || args.ponder;
    if (wait) search_limits.infinite = true;

    loop_state.searching = true;
    loop_state.wait_for_stop = wait;
    loop_state.delay = false;
    loop_state.ponder_hit = false;
    search();

    search_time_update(0);
    loop_state.searching = false;
    loop_state.delay = loop_state.wait_for_stop;
    // The list has one entry per game ply; a game longer than the list keeps
    // writing its last entry.
    int index = game_record.move_count == 0 ? 1 : game_record.move_count;
    index = std::min(index, PLY_SCORES_SIZE - 1);
    int depth = last_complete_depth.load(std::memory_order_relaxed);
    // Stopped inside depth 1, the search has no value to keep or learn from.
    if (depth >= 1 && depth < SEARCH_DEPTH_MAX) {
        ply_scores[index] = search_best_merged[depth].value.load(std::memory_order_relaxed);
        // A ponder or infinite search ended by stop (or still waiting for it)
        // says nothing about a move that was played: a ponder miss searched a
        // line that never happened.
        build_after_search(wait && !loop_state.ponder_hit, ply_scores[index]);
    }
    if (!loop_state.delay) send_best_move();
    log_write(build_after_best_move_log(), search_progress[0].time * 1000);
}
