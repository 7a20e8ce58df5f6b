#include "eval/egbb.h"

#include <cstdio>
#include <cstring>

LibraryHandle egbb_library = nullptr;
EgbbLoadFunction egbb_load[EGBB_THREAD_SLOTS];
EgbbProbeFunction egbb_probe[EGBB_THREAD_SLOTS];

// The load entry's option argument.
static constexpr int EGBB_LOAD_OPTION = 1;
// Room for the folder text and the file name.
static constexpr size_t EGBB_FILE_NAME_SIZE = 4096;

static void egbb_clear_slots() {
    for (int t = 0; t < EGBB_THREAD_SLOTS; t++) {
        egbb_load[t] = nullptr;
        egbb_probe[t] = nullptr;
    }
}

static void egbb_release() {
    egbb_clear_slots();
    platform_library_close(egbb_library);
    egbb_library = nullptr;
}

int egbb_load_library(const char* path, unsigned cache_bytes, int threads) {
    if (egbb_library != nullptr) egbb_release();
    if (path == nullptr) return 0;
    if (threads < 1) threads = 1;
    if (threads > EGBB_THREAD_SLOTS) threads = EGBB_THREAD_SLOTS;

    // The file name is the path text with the library name appended directly.
    // A name without any '/' would make the loader search the system's library
    // folders instead of the current one, so it is anchored to "./".
    char file_name[EGBB_FILE_NAME_SIZE];
    const char* anchor = strchr(path, '/') == nullptr ? "./" : "";
    int length = snprintf(file_name, sizeof file_name, "%s%s%s", anchor, path, EGBB_FILE_NAME);
    if (length < 0 || (size_t)length >= sizeof file_name) return 0;

    egbb_library = platform_library_open(file_name);
    if (egbb_library == nullptr) return 0;
    for (int t = 0; t < threads; t++) {
        egbb_load[t] = (EgbbLoadFunction)platform_library_symbol(egbb_library, EGBB_LOAD_NAME);
        egbb_probe[t] = (EgbbProbeFunction)platform_library_symbol(egbb_library, EGBB_PROBE_NAME);
        if (egbb_load[t] == nullptr || egbb_probe[t] == nullptr) {
            egbb_release();
            return 0;
        }
        egbb_load[t](path, cache_bytes, EGBB_LOAD_OPTION);
    }
    return 1;
}

// Library piece codes by piece type (pawn, knight, bishop, rook, queen, king), white.
static constexpr int EGBB_CODE_OF_TYPE[6] = {EGBB_WPAWN, EGBB_WKNIGHT, EGBB_WBISHOP, EGBB_WROOK, EGBB_WQUEEN, EGBB_WKING};
static constexpr int EGBB_BLACK_OFFSET = EGBB_BKING - EGBB_WKING;

bool egbb_probe_board(const Board* board, int thread, int* score) {
    if (thread < 0 || thread >= EGBB_THREAD_SLOTS || egbb_probe[thread] == nullptr) return false;
    if (board->man_count > EGBB_MAX_MEN) return false;

    // White pieces in list order, white pawns, black pieces, black pawns; the
    // kings head the piece lists and are passed apart.
    int piece[3] = {EGBB_EMPTY, EGBB_EMPTY, EGBB_EMPTY};
    int square[3] = {0, 0, 0};
    int n = 0;
    for (int colour = WHITE; colour <= BLACK; colour++) {
        int offset = colour == WHITE ? 0 : EGBB_BLACK_OFFSET;
        for (int i = 1; i < board->piece_count[colour]; i++) {
            int s = board->piece_list[colour][i];
            if (n == 3) return false;
            piece[n] = EGBB_CODE_OF_TYPE[type_of_piece[board->squares[s]]] + offset;
            square[n++] = sq64_of_square[s];
        }
        for (int i = 0; i < board->pawn_count[colour]; i++) {
            if (n == 3) return false;
            piece[n] = EGBB_WPAWN + offset;
            square[n++] = sq64_of_square[board->pawn_list[colour][i]];
        }
    }
    int value = egbb_probe[thread](board->side_to_move, sq64_of_square[king_square(board, WHITE)],
                                   sq64_of_square[king_square(board, BLACK)], piece[0], square[0], piece[1],
                                   square[1], piece[2], square[2]);
    if (value == EGBB_NOT_FOUND) return false;
    *score = value;
    return true;
}
