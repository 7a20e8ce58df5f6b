// orvtool eval, evalterms and evalbench: what the evaluation says about a
// position, the same for a file of positions, and how fast it says it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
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

// evalterms FILE: one CSV line a FEN (FILE "-" reads standard input), after a
// header line:
//   fen,material_op,material_eg,total_op,total_eg,phase,mul_w,mul_b,blended,scaled,fifty,eval,
//   wP,wN,wB,wR,wQ,bP,bN,bB,bR,bQ
// Every value is in centipawns from white's view. material is the material
// term (balance, bonuses and the "Material" weight; Orvane's table when
// --orvane and "Material Imbalance" ask for it), total the sum of all terms
// including material and the side to move's tempo. phase, mul and the piece
// counts do not depend on any material value, so a fit can swap the material
// term M (halves M_op, M_eg) and recompute the evaluation exactly:
//   op = total_op - material_op + M_op, eg likewise
//   blended = (op * (256 - phase) + eg * phase) / 256   (division truncating toward 0)
//   scaled  = blended * mul_w / 16          if blended > 0 and mul_w < 16
//             -((-blended) * mul_b / 16)    if blended < 0 and mul_b < 16
//             blended                       otherwise
//   eval    = scaled                        if fifty <= 68  (n = 100 - fifty >= 32)
//             0                             if fifty > 100
//             (100 - fifty) * scaled / 32   otherwise
// With M the classic term this gives back blended, scaled and eval. When
// mul_w and mul_b are both 0 the evaluation is 0 at once: total, blended,
// scaled and eval are then 0 (and stay 0 with any M, as the factors say).
// An unusable FEN ends the command with exit code 1, naming its line.
int tool_evalterms(int argc, char** argv) {
    if (argc < 3) return 2;
    eval_tables_setup();
    std::ifstream file;
    const bool from_stdin = !strcmp(argv[2], "-");
    if (!from_stdin) {
        file.open(argv[2]);
        if (!file) {
            fprintf(stderr, "orvtool: cannot read %s\n", argv[2]);
            return 1;
        }
    }
    std::istream& in = from_stdin ? std::cin : file;
    Board* board = new Board;
    printf("fen,material_op,material_eg,total_op,total_eg,phase,mul_w,mul_b,blended,scaled,fifty,eval,"
           "wP,wN,wB,wR,wQ,bP,bN,bB,bR,bQ\n");
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty()) continue;
        if (!board_from_fen(board, line.c_str())) {
            fprintf(stderr, "orvtool: line %d: unusable FEN \"%s\"\n", number, line.c_str());
            delete board;
            return 1;
        }
        EvalBreakdown bd;
        evaluate_breakdown(board, &bd, 0);
        const int* kc = board->kind_count;
        printf("%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", line.c_str(),
               bd.material.opening, bd.material.endgame, bd.total.opening, bd.total.endgame, bd.phase,
               bd.mul[WHITE], bd.mul[BLACK], bd.blended, bd.scaled, board->fifty_count, bd.fifty_faded,
               kc[KIND_WP], kc[KIND_WN], kc[KIND_WB], kc[KIND_WR], kc[KIND_WQ], kc[KIND_BP], kc[KIND_BN],
               kc[KIND_BB], kc[KIND_BR], kc[KIND_BQ]);
    }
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
