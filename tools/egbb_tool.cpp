// orvtool egbbbench: the speed of bitbase probes through the engine's loader.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/egbb.h"
#include "platform/platform.h"
#include "tools/tools.h"

// Places two kings and one white pawn, queen or rook at random, then probes the same boards over
// and over until the requested time has passed. The boards are built and probed once before the
// clock starts, so the rate leaves out setup and first-time probes.
static constexpr int POSITIONS_PER_ENDING = 2000;
static constexpr unsigned CACHE_BYTES = 16u << 20;

// A random legal position of the two kings and one white man.
static bool random_position(std::mt19937* rng, char man, Board* board) {
    for (;;) {
        char grid[64] = {};
        for (int i = 0; i < 3; i++) {
            int s;
            do {
                s = (int)((*rng)() % 64);
            } while (grid[s] != 0 || (man == 'P' && i == 2 && (s < 8 || s >= 56)));
            grid[s] = i == 0 ? 'K' : i == 1 ? 'k' : man;
        }
        std::string fen;
        // FEN starts at the eighth rank and writes runs of empty squares as digits: a lone king on
        // square 4 gives "4K3".
        for (int rank = 7; rank >= 0; rank--) {
            int gap = 0;
            for (int file = 0; file < 8; file++) {
                char c = grid[rank * 8 + file];
                if (c == 0) {
                    gap++;
                    continue;
                }
                if (gap) fen += (char)('0' + gap);
                gap = 0;
                fen += c;
            }
            if (gap) fen += (char)('0' + gap);
            if (rank) fen += '/';
        }
        fen += ((*rng)() & 1) ? " b - - 0 1" : " w - - 0 1";
        // A rejected placement is thrown away whole; all three men and the side to move are drawn
        // anew.
        if (board_from_fen(board, fen.c_str())) return true;
    }
}

int tool_egbbbench(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: orvtool egbbbench PATH [SECONDS]\n");
        return 1;
    }
    double seconds = argc > 3 ? atof(argv[3]) : 3.0;
    if (egbb_load_library(argv[2], CACHE_BYTES, 1) != 1) {
        fprintf(stderr, "orvtool: no bitbase library in \"%s\"\n", argv[2]);
        return 1;
    }
    // The fixed seed makes every run probe the same positions.
    std::mt19937 rng(1);
    std::vector<Board> boards(3 * POSITIONS_PER_ENDING);
    // The FEN reader reports each illegal placement tried; those reports are
    // of no interest here.
    fflush(stderr);
    // Keeps the real stderr so that it can be put back after the boards are built.
    int saved_stderr = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    for (int i = 0; i < (int)boards.size(); i++) random_position(&rng, "PQR"[i % 3], &boards[i]);
    fflush(stderr);
    if (saved_stderr >= 0) dup2(saved_stderr, 2);
    if (null >= 0) close(null);
    if (saved_stderr >= 0) close(saved_stderr);

    // One pass fills the cache; only the passes after it are timed.
    long covered = 0;
    int score;
    for (const Board& b : boards) covered += egbb_probe_board(&b, 0, &score);
    long probes = 0;
    double start = platform_real_ms(), elapsed = 0;
    // The clock is read only after a full pass, so a run may overshoot; the rate uses the time
    // really taken.
    while (elapsed < seconds * 1000) {
        for (const Board& b : boards) egbb_probe_board(&b, 0, &score);
        probes += (long)boards.size();
        elapsed = platform_real_ms() - start;
    }
    printf("positions %zu covered %ld\n", boards.size(), covered);
    printf("probes %ld seconds %.2f probes/s %.0f\n", probes, elapsed / 1000, probes / (elapsed / 1000));
    return 0;
}
