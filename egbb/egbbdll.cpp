// The bitbase library "egbbdll.dll": the engine's two-entry-point calling
// convention over the Gaviota tablebases (libgaviotatb). Built as a shared
// object that the engine loads at run time from "Bitbases Path".
//
// Concurrency: the engine probes from all its search threads at once. The
// tablebase library's own locking does not cover every shared buffer
// (concurrent probes were seen to return wrong values), so every probe holds
// one mutex here. The other state kept here is written only by load calls,
// which the engine makes from its command thread while no search runs.
#include <dirent.h>
#include <gtb-probe.h>

#include <cstring>
#include <mutex>

#include "egbb/egbb_abi.h"

#define EGBB_EXPORT extern "C" __attribute__((visibility("default")))

static constexpr size_t PATH_SIZE = 4096;

static bool tables_ready = false;
static char tables_path[PATH_SIZE];
static const char** tables_paths = nullptr;
static size_t cache_total = 0;
static std::mutex probe_mutex;

// Scheme of the compressed files found in the folder, the recommended one
// (4) first when several are there.
static int compression_scheme(const char* path) {
    static const char* const suffix[5] = {".gtb", ".gtb.cp1", ".gtb.cp2", ".gtb.cp3", ".gtb.cp4"};
    bool found[5] = {false, false, false, false, false};
    DIR* dir = opendir(path);
    if (dir != nullptr) {
        while (dirent* e = readdir(dir)) {
            size_t n = strlen(e->d_name);
            for (int s = 0; s < 5; s++) {
                size_t k = strlen(suffix[s]);
                if (n > k && strcmp(e->d_name + n - k, suffix[s]) == 0) found[s] = true;
            }
        }
        closedir(dir);
    }
    static const int preference[5] = {tb_CP4, tb_CP3, tb_CP2, tb_CP1, tb_UNCOMPRESSED};
    for (int scheme : preference) {
        if (found[scheme]) return scheme;
    }
    return tb_CP4;
}

static void tables_done() {
    if (!tables_ready) return;
    tbcache_done();
    tb_done();
    tables_paths = tbpaths_done(tables_paths);
    tables_ready = false;
    cache_total = 0;
    tables_path[0] = '\0';
}

// Unloading the library releases the tables, so a reload starts afresh.
__attribute__((destructor)) static void egbb_unload() { tables_done(); }

// Sets up the tablebases of the folder `path`. The engine calls this once per
// search thread with the thread's share of the cache; the threads share one
// cache here, so the shares of calls with the same folder add up, and a call
// with another folder starts over. `option` is accepted for the calling
// convention and has no meaning here. Returns 1 when the folder holds tables.
EGBB_EXPORT int load_egbb_5men(const char* path, unsigned cache_bytes, int option) {
    (void)option;
    if (path == nullptr || strlen(path) >= PATH_SIZE) return 0;
    if (tables_ready && strcmp(path, tables_path) == 0) {
        cache_total += cache_bytes;
        tbcache_restart(cache_total, 0);
        return tb_availability() != 0 ? 1 : 0;
    }
    tables_done();
    tables_paths = tbpaths_add(tbpaths_init(), path);
    if (tables_paths == nullptr) return 0;
    tb_init(0, compression_scheme(path), tables_paths);
    cache_total = cache_bytes;
    tbcache_init(cache_total, 0);
    strcpy(tables_path, path);
    tables_ready = true;
    return tb_availability() != 0 ? 1 : 0;
}

// Tablebase piece kinds by library piece code (index 1..6 white, 7..12 black).
static const unsigned char GTB_KIND[13] = {
    tb_NOPIECE, tb_KING, tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN,
    tb_KING, tb_QUEEN, tb_ROOK, tb_BISHOP, tb_KNIGHT, tb_PAWN,
};

// The position's value for the side to move: 0 a draw, 30000 - N a win in N
// plies, N - 30000 a loss in N plies, 99999 when no table covers it or the
// arguments do not describe a position.
EGBB_EXPORT int probe_egbb_5men(int side, int white_king, int black_king, int piece1, int square1,
                                int piece2, int square2, int piece3, int square3) {
    if (!tables_ready || (side != 0 && side != 1)) return EGBB_NOT_FOUND;
    if (white_king < 0 || white_king > 63 || black_king < 0 || black_king > 63 || white_king == black_king) {
        return EGBB_NOT_FOUND;
    }
    // Kings first, then each side's men; both lists end with the end marks.
    unsigned white_squares[5] = {(unsigned)white_king}, black_squares[5] = {(unsigned)black_king};
    unsigned char white_kinds[5] = {tb_KING}, black_kinds[5] = {tb_KING};
    int whites = 1, blacks = 1;
    unsigned long long occupied = (1ULL << white_king) | (1ULL << black_king);
    const int pieces[3] = {piece1, piece2, piece3};
    const int squares[3] = {square1, square2, square3};
    for (int i = 0; i < 3; i++) {
        int p = pieces[i], s = squares[i];
        if (p == EGBB_EMPTY) continue;
        if (p < EGBB_WQUEEN || p > EGBB_BPAWN || p == EGBB_BKING || s < 0 || s > 63) return EGBB_NOT_FOUND;
        if (occupied & (1ULL << s)) return EGBB_NOT_FOUND;
        occupied |= 1ULL << s;
        if (GTB_KIND[p] == tb_PAWN && (s < 8 || s >= 56)) return EGBB_NOT_FOUND;
        if (p <= EGBB_WPAWN) {
            white_squares[whites] = (unsigned)s;
            white_kinds[whites++] = GTB_KIND[p];
        } else {
            black_squares[blacks] = (unsigned)s;
            black_kinds[blacks++] = GTB_KIND[p];
        }
    }
    white_squares[whites] = tb_NOSQUARE;
    white_kinds[whites] = tb_NOPIECE;
    black_squares[blacks] = tb_NOSQUARE;
    black_kinds[blacks] = tb_NOPIECE;

    unsigned info = tb_UNKNOWN, plies = 0;
    int found;
    {
        std::lock_guard<std::mutex> lock(probe_mutex);
        // The calling convention carries no en-passant square and no castling.
        found = tb_probe_hard((unsigned)side, tb_NOSQUARE, tb_NOCASTLE, white_squares, black_squares,
                              white_kinds, black_kinds, &info, &plies);
    }
    if (!found) return EGBB_NOT_FOUND;
    int white_wins;
    switch (info) {
        case tb_DRAW: return 0;
        case tb_WMATE: white_wins = 1; break;
        case tb_BMATE: white_wins = 0; break;
        default: return EGBB_NOT_FOUND;
    }
    bool side_wins = white_wins == (side == 0);
    return side_wins ? EGBB_MATE - (int)plies : (int)plies - EGBB_MATE;
}
