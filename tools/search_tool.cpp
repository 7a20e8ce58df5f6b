// orvtool search, bench and nodesbench: fixed-depth and fixed-node searches.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/legal.h"
#include "search/fixed.h"
#include "search/trans.h"
#include "shell/bench.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/position.h"
#include "tools/tools.h"


static void print_pv(const Move* pv) {
    char text[MOVE_STRING_SIZE];
    for (int i = 0; i < PV_SIZE && pv[i] != MOVE_NONE; i++) {
        if (move_to_string(pv[i], text, sizeof text)) printf(" %s", text);
    }
}

static void report_depth(int depth, const FixedDepthResult* result) {
    printf("depth %d value %d nodes %" PRIu64 " pv", depth, result->value, result->nodes);
    print_pv(result->pv);
    printf("\n");
    fflush(stdout);
}

// Plays the legal moves given as text; false at the first that is not one.
static bool play_moves(Board* board, const char* const* moves, int count) {
    for (int i = 0; i < count; i++) {
        Move m = move_from_string(moves[i], board);
        MoveList list;
        movegen_legal(&list, board);
        bool legal = false;
        for (int j = 0; j < list.size; j++) legal |= list.move[j] == m;
        if (m == MOVE_NONE || !legal) {
            fprintf(stderr, "orvtool: illegal move \"%s\"\n", moves[i]);
            return false;
        }
        Undo undo;
        board_make_move(board, m, &undo);
    }
    return true;
}

int tool_search(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string fen = strcmp(argv[2], "startpos") == 0 ? START_FEN : argv[2];
    int depth = atoi(argv[3]);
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
        int counted = searched - short_of_limit - depth_one;
        printf("nodes %" PRIu64 " threads %d searches %d short %d depth1 %d overshoot mean %.0f max %" PRIu64
               " seconds %.3f\n",
               limit, threads, searched, short_of_limit, depth_one, counted > 0 ? (double)over_sum / counted : 0.0,
               over_max, ms / 1000);
    }
    delete board;
    return 0;
}
