// orvtool: developer commands over the engine's own modules.
//   perft DEPTH [FEN]        leaf count, then seconds and leaves per second
//   divide DEPTH [FEN]       "MOVE COUNT" per legal root move, then "total COUNT"
//   key FEN [MOVE ...]       hash_key, pawn_key, material_key after the moves
//   moves FEN                the legal moves in generated order
//   see FEN MOVE             the static exchange value of the move
//   eval FEN                 the evaluation, then each term's halves, phase and factors
//   evalterms FILE           a CSV line of the terms for each FEN line of FILE
//                            ("-": standard input), for fits of the material term
//   evalbench [ROUNDS]       evaluations per second and cache hit rates
//   imbalance FEN [WEIGHT]   Orvane's imbalance lookup: index, entry, fallback,
//                            numerator, denominator, correction (WEIGHT in %, 100)
//   imbalanceconfigs         every table configuration as a CSV line, for the fit
//   imbalancecheck [WEIGHT] [--raw] [--model FILE]
//                            the table's sweep: worst cases of a man added and
//                            of a trade, faults; exit 1 beyond the limits;
//                            --model: the table of FILE's parameter values
//   imbalanceparams          the model's parameters: built value and range
//   search FEN DEPTH         a fixed-depth search on one thread, a line per depth
//   bench [THREADS [DEPTH [HASH]]]
//                            the bench positions: nodes, seconds to the depth, nps
//   nodesbench [THREADS]     "go nodes N" on the bench positions: how far past N
//   gobench THREADS RUNS FEN GO [GO ...]
//                            each go line RUNS times on the FEN: nodes, depth,
//                            time, and nodes against the first line's
//   learn FILE [FEN]         an information file: size, the reader's verdict,
//                            non-zero elements, the largest values, and the
//                            piece-square corrections it gives for the FEN
//   learnbench [FOLDER]      milliseconds to write and read a full information
//                            file, to add a game to it as a transfer does (locked,
//                            read again, written), and of one perturb_pst
// FEN "startpos" is the initial position; a FEN may be one quoted argument or
// its fields as separate arguments.
// Before or after the command's own arguments, --orvane evaluates with Orvane's
// material hook (imbalance table) instead of Orvalen's, and --option NAME=VALUE
// (repeatable) sets an option as setoption would before the command runs;
// "Material Imbalance" needs --orvane. In the tuning build (ORV_TUNE) the
// "Tune ..." options of Orvane's parameters are taken too (with --orvane).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legal.h"
#include "board/see.h"
#include "eval/pst.h"
#include "platform/platform.h"
#include "shell/option.h"
#include "shell/position.h"
#include "tools/tools.h"

// Castling from a Chess960 start reads as the king taking its own rook, as
// the referee in its Chess960 mode writes it.
static std::string move_text(const Board* board, int move) {
    char text[MOVE_STRING_SIZE];
    move_to_uci(move, board, board->chess960_castling, text, sizeof text);
    return text;
}

static bool is_move_text(const char* s) {
    size_t n = strlen(s);
    return (n == 4 || n == 5) && s[0] >= 'a' && s[0] <= 'h' && s[1] >= '1' && s[1] <= '8' && s[2] >= 'a' &&
           s[2] <= 'h' && s[3] >= '1' && s[3] <= '8';
}

// Collects the FEN starting at argv[*i]: "startpos", one quoted argument, or
// up to six fields; advances *i past it.
static std::string take_fen(int argc, char** argv, int* i) {
    if (*i >= argc) return START_FEN;
    std::string fen = argv[(*i)++];
    if (fen == "startpos") return START_FEN;
    if (fen.find(' ') != std::string::npos) return fen;
    for (int fields = 1; fields < 6 && *i < argc && !is_move_text(argv[*i]); fields++) fen += " " + std::string(argv[(*i)++]);
    return fen;
}

static bool load(Board* board, const std::string& fen) {
    if (board_from_fen(board, fen.c_str())) return true;
    fprintf(stderr, "orvtool: unusable FEN \"%s\"\n", fen.c_str());
    return false;
}

static int find_move(Board* board, const char* text) {
    MoveList list;
    movegen_legal(&list, board);
    for (int i = 0; i < list.size; i++) {
        if (move_text(board, list.move[i]) == text) return list.move[i];
    }
    return MOVE_NONE;
}

static uint64_t perft(Board* board, int depth) {
    if (depth == 0) return 1;
    MoveList list;
    movegen_legal(&list, board);
    uint64_t nodes = 0;
    for (int i = 0; i < list.size; i++) {
        Undo undo;
        board_make_move(board, list.move[i], &undo);
        nodes += perft(board, depth - 1);
        board_unmake_move(board, list.move[i], &undo);
    }
    return nodes;
}

static int cmd_perft(int argc, char** argv, bool divide) {
    if (argc < 3) return 2;
    int depth = atoi(argv[2]);
    int i = 3;
    Board* board = new Board;
    if (!load(board, take_fen(argc, argv, &i))) return 1;
    double start = platform_real_ms();
    uint64_t total = 0;
    if (divide) {
        MoveList list;
        movegen_legal(&list, board);
        for (int m = 0; m < list.size; m++) {
            Undo undo;
            board_make_move(board, list.move[m], &undo);
            uint64_t n = depth > 1 ? perft(board, depth - 1) : 1;
            board_unmake_move(board, list.move[m], &undo);
            printf("%s %" PRIu64 "\n", move_text(board, list.move[m]).c_str(), n);
            total += n;
        }
        printf("total %" PRIu64 "\n", total);
    } else {
        total = perft(board, depth);
        double seconds = (platform_real_ms() - start) / 1000.0;
        printf("%" PRIu64 "\n", total);
        printf("seconds %.3f leaves per second %.0f\n", seconds, seconds > 0 ? total / seconds : 0.0);
    }
    delete board;
    return 0;
}

static int cmd_key(int argc, char** argv) {
    int i = 2;
    Board* board = new Board;
    if (!load(board, take_fen(argc, argv, &i))) return 1;
    for (; i < argc; i++) {
        int move = find_move(board, argv[i]);
        if (move == MOVE_NONE) {
            fprintf(stderr, "orvtool: illegal move \"%s\"\n", argv[i]);
            return 1;
        }
        Undo undo;
        board_make_move(board, move, &undo);
    }
    printf("%016" PRIx64 "\n%016" PRIx64 "\n%016" PRIx64 "\n", board->hash_key, board->pawn_key,
           board->material_key);
    delete board;
    return 0;
}

static int cmd_moves(int argc, char** argv) {
    int i = 2;
    Board* board = new Board;
    if (!load(board, take_fen(argc, argv, &i))) return 1;
    MoveList list;
    movegen_legal(&list, board);
    for (int m = 0; m < list.size; m++) printf("%s\n", move_text(board, list.move[m]).c_str());
    delete board;
    return 0;
}

static int cmd_see(int argc, char** argv) {
    int i = 2;
    Board* board = new Board;
    if (!load(board, take_fen(argc, argv, &i))) return 1;
    if (i >= argc) return 2;
    int move = find_move(board, argv[i]);
    if (move == MOVE_NONE) {
        fprintf(stderr, "orvtool: illegal move \"%s\"\n", argv[i]);
        return 1;
    }
    printf("%d\n", see_move(move, board));
    delete board;
    return 0;
}

int main(int argc, char** argv) {
    board_tables_init();
    option_init();
    if (!tool_take_engine_flags(&argc, argv)) return 2;
    pst_init();
    const char* cmd = argc > 1 ? argv[1] : "";
    int rc = 2;
    if (!strcmp(cmd, "perft")) rc = cmd_perft(argc, argv, false);
    else if (!strcmp(cmd, "divide")) rc = cmd_perft(argc, argv, true);
    else if (!strcmp(cmd, "key")) rc = cmd_key(argc, argv);
    else if (!strcmp(cmd, "moves")) rc = cmd_moves(argc, argv);
    else if (!strcmp(cmd, "see")) rc = cmd_see(argc, argv);
    else if (!strcmp(cmd, "search")) rc = tool_search(argc, argv);
    else if (!strcmp(cmd, "bench")) rc = tool_bench(argc, argv);
    else if (!strcmp(cmd, "nodesbench")) rc = tool_nodesbench(argc, argv);
    else if (!strcmp(cmd, "gobench")) rc = tool_gobench(argc, argv);
    else if (!strcmp(cmd, "egbbbench")) rc = tool_egbbbench(argc, argv);
    else if (!strcmp(cmd, "eval")) rc = tool_eval(argc, argv);
    else if (!strcmp(cmd, "evalterms")) rc = tool_evalterms(argc, argv);
    else if (!strcmp(cmd, "evalbench")) rc = tool_evalbench(argc, argv);
    else if (!strcmp(cmd, "imbalance")) rc = tool_imbalance(argc, argv);
    else if (!strcmp(cmd, "imbalanceconfigs")) rc = tool_imbalanceconfigs(argc, argv);
    else if (!strcmp(cmd, "imbalancecheck")) rc = tool_imbalancecheck(argc, argv);
    else if (!strcmp(cmd, "imbalanceparams")) rc = tool_imbalanceparams(argc, argv);
    else if (!strcmp(cmd, "learn")) rc = tool_learn(argc, argv);
    else if (!strcmp(cmd, "learnbench")) rc = tool_learnbench(argc, argv);
    if (rc == 2) {
        fprintf(stderr,
                "usage: orvtool perft DEPTH [FEN] | divide DEPTH [FEN] | key FEN [MOVE ...] | moves FEN |"
                " see FEN MOVE | eval FEN | evalterms FILE | evalbench [ROUNDS] | imbalance FEN [WEIGHT] | imbalanceconfigs | imbalancecheck [WEIGHT] [--raw] [--model FILE] | imbalanceparams | search FEN DEPTH [MOVE ...] | bench [THREADS [DEPTH [HASH]]] | nodesbench [THREADS] | gobench THREADS RUNS FEN GO [GO ...] |"
                " learn FILE [FEN] | learnbench [FOLDER];"
                " any command also takes --orvane and --option NAME=VALUE\n");
    }
    return rc;
}
