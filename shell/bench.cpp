#include "shell/bench.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/legal.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "platform/platform.h"
#include "search/info.h"
#include "search/smp.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/position.h"
#include "shell/report.h"

struct BenchPosition {
    const char* fen;
    const char* moves;  // played before the search, blank-separated, may be ""
};

// Openings, middlegames, endgames, mates, a repetition at hand and a fifty-move count near its end.
static const BenchPosition BENCH_POSITIONS[] = {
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

static constexpr int BENCH_DEPTH_DEFAULT = 9;
// The smallest table by default: the searches of the usual depth fit, and
// each clear is quick. Deeper searches on several threads overwrite it so
// fast that they measure the table's size more than the threads.
static constexpr const char* BENCH_HASH_DEFAULT = "16";

int bench_position_count() { return (int)(sizeof BENCH_POSITIONS / sizeof BENCH_POSITIONS[0]); }

bool bench_board(int index, Board* board) {
    const BenchPosition& p = BENCH_POSITIONS[index];
    if (!board_from_fen(board, p.fen)) {
        fprintf(stderr, "bench: position %d is unusable\n", index + 1);
        return false;
    }
    char moves[256];
    snprintf(moves, sizeof moves, "%s", p.moves);
    for (char* t = strtok(moves, " "); t != nullptr; t = strtok(nullptr, " ")) {
        Move move = move_from_string(t, board);
        if (move == MOVE_NONE || !move_is_legal_here(move, board)) {
            fprintf(stderr, "bench: position %d: illegal move \"%s\"\n", index + 1, t);
            return false;
        }
        Undo undo;
        board_make_move(board, move, &undo);
    }
    return true;
}

void bench_engine_init() {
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

bool bench_threads(int threads) {
    if (threads < 1 || threads > MAX_THREADS) {
        fprintf(stderr, "bench: threads must be 1..%d\n", MAX_THREADS);
        return false;
    }
    // The bench may ask for more threads than processors: it measures them.
    cpus = MAX_THREADS;
    thread_count = threads;
    pawn_alloc(threads);
    material_alloc(threads);
    search_create_threads();
    return thread_count == threads;
}

// Runs the search set up in search_limits on the board, its info lines out of sight.
static BenchResult bench_search(const Board* board) {
    root_board = *board;
    // The search's info lines would bury the bench's own.
    int saved = platform_stdout_mute();
    double start = platform_real_ms();
    search();
    double ms = platform_real_ms() - start;
    platform_stdout_restore(saved);

    BenchResult result;
    result.nodes = search_nodes_total();
    result.ms = ms;
    int complete = std::max(0, std::min((int)last_complete_depth.load(), SEARCH_DEPTH_MAX - 1));
    result.best_move = root_move_list.size == 0 ? 0 : search_best_merged[complete].move.load();
    result.value = search_best_merged[complete].value.load();
    result.depth = complete;
    return result;
}

BenchResult bench_search_depth(const Board* board, int depth) {
    search_limits_reset();
    search_clear();
    search_limits.depth_is_limited = true;
    search_limits.depth_limit = depth;
    return bench_search(board);
}

BenchResult bench_search_nodes(const Board* board, uint64_t nodes) {
    search_limits_reset();
    search_clear();
    search_limits.nodes_is_limited = true;
    search_limits.node_limit = nodes;
    return bench_search(board);
}

BenchResult bench_search_go(const Board* board, const char* go_line) {
    search_limits_reset();
    search_clear();
    GoArgs args;
    go_read_args(go_line, &args);
    go_set_limits(&args, board->side_to_move, &search_limits);
    // The clock runs from here, as from a go command's arrival.
    search_time_mark_go();
    return bench_search(board);
}

int bench_command(int argc, const char* const* argv) {
    int threads = argc > 1 ? atoi(argv[1]) : 1;
    int depth = argc > 2 ? atoi(argv[2]) : BENCH_DEPTH_DEFAULT;
    if (depth < 1 || depth >= SEARCH_DEPTH_MAX) {
        fprintf(stderr, "bench: depth must be 1..%d\n", SEARCH_DEPTH_MAX - 1);
        return 2;
    }
    option_set("Hash", argc > 3 ? argv[3] : BENCH_HASH_DEFAULT);
    // A size outside the option's own range is refused, not clamped.
    if (option_get_int_raw("Hash") != option_get_int("Hash")) {
        fprintf(stderr, "bench: hash size out of range\n");
        return 2;
    }
    bench_engine_init();
    if (!bench_threads(threads)) return 2;
    Board* board = new Board;
    uint64_t nodes = 0;
    double search_ms = 0;
    for (int i = 0; i < bench_position_count(); i++) {
        if (!bench_board(i, board)) continue;
        trans_clear();
        // Only the searches are timed: clearing the table is not search work.
        BenchResult result = bench_search_depth(board, depth);
        search_ms += result.ms;
        char text[MOVE_STRING_SIZE] = "none";
        if (result.best_move != MOVE_NONE) move_to_string(result.best_move, text, sizeof text);
        printf("position %d value %d nodes %" PRIu64 " bestmove %s ms %.0f\n", i + 1, result.value, result.nodes,
               text, result.ms);
        nodes += result.nodes;
    }
    delete board;
    double seconds = search_ms / 1000.0;
    double nps = seconds > 0 ? nodes / seconds : 0.0;
    printf("bench nodes %" PRIu64 "\n", nodes);
    printf("threads %d\n", threads);
    printf("depth %d\n", depth);
    // With one thread or many, this is the time all positions took to reach the depth.
    printf("seconds %.3f\n", seconds);
    printf("nps %.0f\n", nps);
    // Test harnesses read the signature and the speed off the last line.
    printf("%" PRIu64 " nodes %.0f nps\n", nodes, nps);
    fflush(stdout);
    return 0;
}
