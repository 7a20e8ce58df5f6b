// orvtool search, bench and nodesbench: fixed-depth and fixed-node searches.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/legal.h"
#include "search/fixed.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/bench.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/position.h"
#include "tools/tools.h"


// Command-line fronts for the engine's searches: they turn argument text into a board and a depth,
// node or go-line limit, run the search and print what came of it. bench_engine_init comes before
// the first search here, and the commands that take threads set the Hash option before it and call
// bench_threads after it. The fixed-depth command prints from a callback as depths finish, while
// the two measuring commands clear the table before each search and sum the results over many. A
// non-zero return means that the arguments were refused.
static void print_pv(const Move* pv) {
    char text[MOVE_STRING_SIZE];
    // The line ends at MOVE_NONE or after PV_SIZE moves, so a full array needs no terminator.
    for (int i = 0; i < PV_SIZE && pv[i] != MOVE_NONE; i++) {
        if (move_to_string(pv[i], text, sizeof text)) printf(" %s", text);
    }
}

static void report_depth(int depth, const FixedDepthResult* result) {
    printf("depth %d value %d nodes %" PRIu64 " pv", depth, result->value, result->nodes);
    print_pv(result->pv);
    printf("\n");
    // Without the flush, output sent to a pipe or file could hold a depth's line back while the
    // next depth is searched.
    fflush(stdout);
}

// Plays the legal moves given as text; false at the first that is not one.
static bool play_moves(Board* board, const char* const* moves, int count) {
    for (int i = 0; i < count; i++) {
        // Each text is read against the board the earlier moves have left, so the moves must come
        // in playing order.
        Move m = move_from_string(moves[i], board);
        MoveList list;
        movegen_legal(&list, board);
        bool legal = false;
        for (int j = 0; j < list.size; j++) legal |= list.move[j] == m;
        if (m == MOVE_NONE || !legal) {
            fprintf(stderr, "orvtool: illegal move \"%s\"\n", moves[i]);
            // The moves before the bad one stay played, so after false the board is fit only for
            // deleting.
            return false;
        }
        // The undo record is dropped, as these moves are never taken back.
        Undo undo;
        board_make_move(board, m, &undo);
    }
    return true;
}

int tool_search(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string fen = strcmp(argv[2], "startpos") == 0 ? START_FEN : argv[2];
    int depth = atoi(argv[3]);
    // atoi gives 0 for text that is no number, so the lower bound turns that away too.
    if (depth < 1 || depth >= SEARCH_DEPTH_MAX) {
        fprintf(stderr, "orvtool: depth must be 1..%d\n", SEARCH_DEPTH_MAX - 1);
        return 1;
    }
    Board* board = new Board;
    if (!board_from_fen(board, fen.c_str())) {
        fprintf(stderr, "orvtool: unusable FEN \"%s\"\n", fen.c_str());
        delete board;
        return 1;
    }
    // With no moves given the count is 0, and the position is searched as it stands.
    if (!play_moves(board, argv + 4, argc - 4)) {
        delete board;
        return 1;
    }
    bench_engine_init();
    FixedDepthResult result = search_fixed_depth(board, depth, report_depth);
    char text[MOVE_STRING_SIZE];
    if (result.best_move != MOVE_NONE && move_to_string(result.best_move, text, sizeof text)) {
        printf("bestmove %s\n", text);
    } else {
        printf("bestmove (none)\n");
    }
    delete board;
    return 0;
}

// Dropping the program name shifts the arguments by one: "orvtool bench 4 9" reaches bench_command
// with argc 3 and "bench" in argv[0].
int tool_bench(int argc, char** argv) { return bench_command(argc - 1, argv + 1); }

int tool_nodesbench(int argc, char** argv) {
    int threads = argc > 2 ? atoi(argv[2]) : 1;
    option_set("Hash", "16");
    bench_engine_init();
    if (!bench_threads(threads)) return 2;
    static const uint64_t limits[] = {1000, 100000, 10000000};
    Board* board = new Board;
    for (uint64_t limit : limits) {
        // Searches that end before the limit (a mate, a bare ending at the
        // last depth) say nothing of the overshoot; those held up by depth 1,
        // which every answer needs, are counted apart.
        int searched = 0, short_of_limit = 0, depth_one = 0;
        uint64_t over_sum = 0, over_max = 0;
        double ms = 0;
        for (int i = 0; i < bench_position_count(); i++) {
            if (!bench_board(i, board)) continue;
            trans_clear();
            BenchResult result = bench_search_nodes(board, limit);
            ms += result.ms;
            searched++;
            // The order of the tests puts each search in one group: one that ends under the limit
            // is short, even at depth 1. It also keeps the unsigned subtraction below from
            // wrapping.
            if (result.nodes < limit) {
                short_of_limit++;
            } else if (result.depth <= 1) {
                depth_one++;
            } else {
                uint64_t over = result.nodes - limit;
                over_sum += over;
                over_max = std::max(over_max, over);
            }
        }
        // The mean is over the remaining searches: 40 searched with 3 short and 2 at depth 1 leave
        // 35, and an over_sum of 70000 then prints 2000. The printed seconds still cover all 40.
        int counted = searched - short_of_limit - depth_one;
        printf("nodes %" PRIu64 " threads %d searches %d short %d depth1 %d overshoot mean %.0f max %" PRIu64
               " seconds %.3f\n",
               limit, threads, searched, short_of_limit, depth_one, counted > 0 ? (double)over_sum / counted : 0.0,
               over_max, ms / 1000);
    }
    delete board;
    return 0;
}

int tool_gobench(int argc, char** argv) {
    // At least one go line is required, so sums[0] below exists.
    if (argc < 6) return 2;
    int threads = atoi(argv[2]);
    int runs = atoi(argv[3]);
    std::string fen = strcmp(argv[4], "startpos") == 0 ? START_FEN : argv[4];
    int lines = argc - 5;
    if (runs < 1) return 2;
    for (int i = 0; i < lines; i++) {
        const char* go = argv[5 + i];
        // A search that waits for stop would never end here.
        if (strstr(go, "infinite") != nullptr || strstr(go, "ponder") != nullptr || strncmp(go, "go ", 3) != 0) {
            fprintf(stderr, "orvtool: gobench takes go lines that end by themselves: \"%s\"\n", go);
            return 2;
        }
    }
    option_set("Hash", "16");
    bench_engine_init();
    if (!bench_threads(threads)) return 2;
    Board* board = new Board;
    if (!board_from_fen(board, fen.c_str())) {
        fprintf(stderr, "orvtool: unusable FEN \"%s\"\n", fen.c_str());
        delete board;
        return 2;
    }
    struct Sum {
        // The minimum starts at the largest value so that the first run replaces it; runs is at
        // least 1 by then.
        uint64_t nodes = 0, min = UINT64_MAX, max = 0;
        double ms = 0, depth = 0;
    };
    std::vector<Sum> sums((size_t)lines);
    // The lines take turns, so that a busy spell of the machine falls on all of them.
    for (int run = 0; run < runs; run++) {
        for (int i = 0; i < lines; i++) {
            trans_clear();
            // What one search leaves behind would otherwise help the next, and a line's figures
            // would depend on its place in the turns.
            sort_reset();
            BenchResult result = bench_search_go(board, argv[5 + i]);
            Sum* sum = &sums[(size_t)i];
            sum->nodes += result.nodes;
            sum->min = std::min(sum->min, result.nodes);
            sum->max = std::max(sum->max, result.nodes);
            sum->ms += result.ms;
            sum->depth += result.depth;
        }
    }
    // The first line is the yardstick and has ratio 1.000: if its runs took 300000 and 500000
    // nodes, the mean is 400000, and a line with mean 600000 prints 1.500. A mean of 0 here prints
    // 0.000 instead of dividing by it.
    double first = (double)sums[0].nodes / runs;
    for (int i = 0; i < lines; i++) {
        const Sum& sum = sums[(size_t)i];
        double mean = (double)sum.nodes / runs;
        printf("\"%s\" threads %d runs %d nodes mean %.0f min %" PRIu64 " max %" PRIu64
               " depth mean %.1f ms mean %.1f ratio %.3f\n",
               argv[5 + i], threads, runs, mean, sum.min, sum.max, sum.depth / runs, sum.ms / runs,
               first > 0 ? mean / first : 0.0);
    }
    delete board;
    return 0;
}
