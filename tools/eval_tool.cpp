// orvtool eval and evalbench: what the evaluation says about a position, and
// how fast it says it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legal.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "imbalance/lookup.h"
#include "platform/platform.h"
#include "tools/tools.h"

static void eval_tables_setup() {
    pawn_init();
    pawn_alloc(1);
    material_init();
    material_alloc(1);
    eval_init_parameters();
}

// The FEN from argv[2..]: one quoted argument, its fields as separate
// arguments, or "startpos".
static std::string fen_argument(int argc, char** argv) {
    if (argc < 3 || !strcmp(argv[2], "startpos")) return START_FEN;
    std::string fen = argv[2];
    for (int i = 3; i < argc; i++) fen += " " + std::string(argv[i]);
    return fen;
}

static void print_term(const char* name, const EvalTerm& t) { printf("%-12s %6d %6d\n", name, t.opening, t.endgame); }

int tool_eval(int argc, char** argv) {
    eval_tables_setup();
    std::string fen = fen_argument(argc, argv);
    Board* board = new Board;
    if (!board_from_fen(board, fen.c_str())) {
        fprintf(stderr, "orvtool: unusable FEN \"%s\"\n", fen.c_str());
        delete board;
        return 1;
    }
    const int value = evaluate(board, -32767, 32767, 0, 0);
    EvalBreakdown bd;
    evaluate_breakdown(board, &bd, 0);
    printf("%d\n", value);
    printf("%-12s %6s %6s\n", "term", "open", "end");
    print_term("tempo", bd.tempo);
    print_term("material", bd.material);
    if (tool_orvane_material) {
        // Orvane's correction, before the "Material" weight; part of the material term.
        ImbalanceLookup r;
        imbalance_lookup(&r, board->kind_count, tool_imbalance_weight);
        if (r.fallback) printf("%-12s %6d %6d (classic bonuses instead)\n", "imbalance", 0, 0);
        else printf("%-12s %6d %6d (in material)\n", "imbalance", r.correction, r.correction);
    }
    print_term("pst", bd.pst);
    print_term("pawns", bd.pawns);
    print_term("passers", bd.passers);
    print_term("patterns", bd.patterns);
    print_term("shelter", bd.shelter);
    print_term("king_attack", bd.king_attack);
    print_term("activity", bd.activity);
    print_term("total", bd.total);
    printf("phase %d\n", bd.phase);
    printf("mul white %d black %d (material %d %d, draw rules %d %d%s)\n", bd.mul[WHITE], bd.mul[BLACK],
           bd.material_mul[WHITE], bd.material_mul[BLACK], bd.draw_mul[WHITE], bd.draw_mul[BLACK],
           bd.opposite_bishops ? ", opposite bishops" : "");
    printf("blended %d scaled %d faded %d (white's view)\n", bd.blended, bd.scaled, bd.fifty_faded);
    delete board;
    return 0;
}

// A fixed set of positions from random games with a fixed seed, so every run
// measures the same work.
static void random_game_positions(std::vector<Board>* out, int wanted) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    Board* board = new Board;
    while ((int)out->size() < wanted) {
        board_from_fen(board, START_FEN);
        for (int ply = 0; ply < 160 && (int)out->size() < wanted; ply++) {
            MoveList list;
            movegen_legal(&list, board);
            if (list.size == 0 || board->fifty_count >= 100) break;
            Undo undo;
            board_make_move(board, list.move[next() % list.size], &undo);
            if (ply >= 4) out->push_back(*board);
        }
    }
    delete board;
}

static double percent(uint64_t part, uint64_t whole) { return whole ? 100.0 * part / whole : 0.0; }

int tool_evalbench(int argc, char** argv) {
    eval_tables_setup();
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 500;
    constexpr int POSITIONS = 1200;
    std::vector<Board> boards;
    boards.reserve(POSITIONS);
    random_game_positions(&boards, POSITIONS);

    // The sum keeps the compiler from dropping the calls.
    int64_t sum = 0;
    const double start = platform_real_ms();
    const double cpu_start = platform_cpu_ms();
    for (int r = 0; r < rounds; r++) {
        for (Board& b : boards) sum += evaluate(&b, -32767, 32767, 0, 0);
    }
    const double seconds = (platform_real_ms() - start) / 1000.0;
    const double cpu_seconds = (platform_cpu_ms() - cpu_start) / 1000.0;
    const uint64_t evaluations = (uint64_t)rounds * boards.size();
    printf("positions %zu rounds %d evaluations %" PRIu64 " checksum %" PRId64 "\n", boards.size(), rounds,
           evaluations, sum);
    printf("seconds %.3f evaluations per second %.0f\n", seconds, seconds > 0 ? evaluations / seconds : 0.0);
    printf("cpu seconds %.3f evaluations per cpu second %.0f\n", cpu_seconds,
           cpu_seconds > 0 ? evaluations / cpu_seconds : 0.0);
    const MaterialTable& m = material_tables[0];
    const PawnTable& p = pawn_tables[0];
    printf("material table probes %" PRIu64 " hits %.2f%%\n", m.probes, percent(m.hits, m.probes));
    printf("pawn table probes %" PRIu64 " hits %.2f%%\n", p.probes, percent(p.hits, p.probes));
    return 0;
}
