// orvtool search and bench: fixed-depth searches on one thread.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/legal.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "platform/platform.h"
#include "search/fixed.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/engine.h"
#include "shell/option.h"
#include "shell/position.h"
#include "tools/tools.h"

static void search_tool_init() {
    thread_count = 1;
    pawn_init();
    pawn_alloc(1);
    material_init();
    material_alloc(1);
    eval_init_parameters();
    trans_init();
    trans_alloc();
    sort_reset();
}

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
    search_tool_init();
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

struct BenchPosition {
    const char* fen;
    const char* moves;  // played before the search, blank-separated, may be ""
};

// Openings, middlegames, endgames, mates, a repetition at hand and a fifty-move count near its end.
static const BenchPosition bench_positions[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6"},
    {"rnbqkb1r/pp1p1ppp/4pn2/2p5/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 0 4", ""},
    {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", ""},
    {"rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4", ""},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", ""},
    {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ - 3 8", ""},
    {"r2q1rk1/pp1bbppp/2np1n2/4p3/4P3/1NN1B3/PPPQ1PPP/2KR1B1R w - - 6 10", ""},
    {"r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 1 13", ""},
    {"2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 8 11", ""},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", ""},
    {"3r1rk1/p1q2ppp/1pn1p3/2b5/2P1N3/1P3N2/PB3PPP/3Q1RK1 w - - 0 18", ""},
    {"r1bqr1k1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP1N1PPP/R1BQR1K1 w - - 1 8", ""},
    {"2r2rk1/1bqnbppp/pp1ppn2/8/2PNP3/1PN1BP2/P2QB1PP/2RR2K1 w - - 3 15", ""},
    {"r2q1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 0 10", ""},
    {"4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19", ""},
    {"r1b1kb1r/2q2ppp/p1nppn2/1p6/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w kq b6 0 10", ""},
    {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", ""},
    {"8/8/8/5k2/8/2K5/4P3/8 w - - 0 1", ""},
    {"8/2k5/8/8/8/8/1R6/4K3 w - - 0 1", ""},
    {"8/8/3k4/8/8/3K4/3B4/3N4 w - - 0 1", ""},
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", ""},
    {"8/5pk1/6p1/7p/7P/6P1/5PK1/8 w - - 0 1", ""},
    {"8/8/1p1k4/p1p5/P1P1K3/1P6/8/8 w - - 0 1", ""},
    {"2k5/8/8/8/8/8/6R1/3K3R w - - 0 1", ""},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", ""},
    {"6k1/pp4pp/8/8/8/8/1q3PPP/3R2K1 w - - 0 1", ""},
    {"r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R w KQkq - 6 5", ""},
    {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", ""},
    {"7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", ""},
    {"8/8/4k3/8/2p5/8/B2K4/8 w - - 97 80", ""},
    {"4k3/8/8/8/8/8/3r4/R3K2R w KQ - 0 1", ""},
    {"5rk1/1pp2ppp/p7/3n4/3P4/PBN5/1P3PPP/6K1 b - - 0 1", ""},
    {"8/3P4/8/8/5k2/8/1p6/6K1 w - - 0 1", ""},
};

// Sets the board to a bench position with its moves played; false when unusable.
static bool bench_board(const BenchPosition& p, int index, Board* board) {
    if (!board_from_fen(board, p.fen)) {
        fprintf(stderr, "orvtool: bench position %d is unusable\n", index);
        return false;
    }
    // Split the move text into tokens.
    char moves[256];
    snprintf(moves, sizeof moves, "%s", p.moves);
    const char* tokens[64];
    int count = 0;
    for (char* t = strtok(moves, " "); t != nullptr && count < 64; t = strtok(nullptr, " ")) tokens[count++] = t;
    return play_moves(board, tokens, count);
}

int tool_bench(int argc, char** argv) {
    // bench [THREADS [DEPTH [HASH]]]: one thread, depth 9 and 16 MB unless told otherwise.
    int threads = argc > 2 ? atoi(argv[2]) : 1;
    int depth = argc > 3 ? atoi(argv[3]) : 9;
    if (depth < 1 || depth >= SEARCH_DEPTH_MAX) return 2;
    // The smallest table by default: the searches of the usual depth fit, and
    // each clear is quick. Deeper searches on several threads overwrite it so
    // fast that they measure the table's size more than the threads.
    option_set("Hash", argc > 4 ? argv[4] : "16");
    // A size outside the option's own range is refused, not clamped.
    if (option_get_int_raw("Hash") != option_get_int("Hash")) return 2;
    search_tool_init();
    if (!play_bench_threads(threads)) return 2;
    Board* board = new Board;
    uint64_t nodes = 0;
    double search_ms = 0;
    int index = 0;
    for (const BenchPosition& p : bench_positions) {
        index++;
        if (!bench_board(p, index, board)) continue;
        trans_clear();
        // Only the searches are timed: clearing the table is not search work.
        double start = platform_real_ms();
        PlayBenchResult result = play_bench_search(board, depth);
        search_ms += platform_real_ms() - start;
        char text[MOVE_STRING_SIZE] = "none";
        if (result.best_move != MOVE_NONE) move_to_string(result.best_move, text, sizeof text);
        printf("position %d value %d nodes %" PRIu64 " bestmove %s ms %.0f\n", index, result.value, result.nodes, text,
               result.ms);
        nodes += result.nodes;
    }
    double seconds = search_ms / 1000.0;
    printf("bench nodes %" PRIu64 "\n", nodes);
    printf("threads %d\n", threads);
    printf("depth %d\n", depth);
    // With one thread or many, this is the time all positions took to reach the depth.
    printf("seconds %.3f\n", seconds);
    printf("nps %.0f\n", seconds > 0 ? nodes / seconds : 0.0);
    delete board;
    return 0;
}

int tool_nodesbench(int argc, char** argv) {
    int threads = argc > 2 ? atoi(argv[2]) : 1;
    option_set("Hash", "16");
    search_tool_init();
    if (!play_bench_threads(threads)) return 2;
    static const uint64_t limits[] = {1000, 100000, 10000000};
    Board* board = new Board;
    for (uint64_t limit : limits) {
        // Searches that end before the limit (a mate, a bare ending at the
        // last depth) say nothing of the overshoot; those held up by depth 1,
        // which every answer needs, are counted apart.
        int searched = 0, short_of_limit = 0, depth_one = 0;
        uint64_t over_sum = 0, over_max = 0;
        double ms = 0;
        int index = 0;
        for (const BenchPosition& p : bench_positions) {
            index++;
            if (!bench_board(p, index, board)) continue;
            trans_clear();
            PlayBenchResult result = play_bench_search_nodes(board, limit);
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

int tool_gobench(int argc, char** argv) {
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
    search_tool_init();
    if (!play_bench_threads(threads)) return 2;
    Board* board = new Board;
    if (!board_from_fen(board, fen.c_str())) {
        fprintf(stderr, "orvtool: unusable FEN \"%s\"\n", fen.c_str());
        delete board;
        return 2;
    }
    struct Sum {
        uint64_t nodes = 0, min = UINT64_MAX, max = 0;
        double ms = 0, depth = 0;
    };
    std::vector<Sum> sums((size_t)lines);
    // The lines take turns, so that a busy spell of the machine falls on all of them.
    for (int run = 0; run < runs; run++) {
        for (int i = 0; i < lines; i++) {
            trans_clear();
            sort_reset();
            PlayBenchResult result = play_bench_search_go(board, argv[5 + i]);
            Sum* sum = &sums[(size_t)i];
            sum->nodes += result.nodes;
            sum->min = std::min(sum->min, result.nodes);
            sum->max = std::max(sum->max, result.nodes);
            sum->ms += result.ms;
            sum->depth += result.depth;
        }
    }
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
