// The calling convention of the bitbase library "egbbdll.dll": its two entry
// points, their piece codes and the not-covered answer. Shared by the engine's
// loader and by the library itself.
#pragma once

// Library piece codes; 0 marks an empty slot. Squares are 0 (a1) to 63 (h8),
// the side to move 0 for white and 1 for black.
enum {
    EGBB_EMPTY = 0,
    EGBB_WKING = 1, EGBB_WQUEEN, EGBB_WROOK, EGBB_WBISHOP, EGBB_WKNIGHT, EGBB_WPAWN,
    EGBB_BKING = 7, EGBB_BQUEEN, EGBB_BROOK, EGBB_BBISHOP, EGBB_BKNIGHT, EGBB_BPAWN,
};

// The answer for a position the bitbases do not cover.
constexpr int EGBB_NOT_FOUND = 99999;
// Other answers are from the side to move: 0 a draw, 30000 - N a win in N
// plies, N - 30000 a loss in N plies.
constexpr int EGBB_MATE = 30000;

constexpr const char* EGBB_FILE_NAME = "egbbdll.dll";
constexpr const char* EGBB_LOAD_NAME = "load_egbb_5men";
constexpr const char* EGBB_PROBE_NAME = "probe_egbb_5men";

// load_egbb_5men(path, cache bytes, option): sets up the tables of the folder
// with the given cache share; the engine calls it once per search thread.
typedef int (*EgbbLoadFunction)(const char* path, unsigned cache_bytes, int option);
// probe_egbb_5men(side, white king, black king, piece1, square1, piece2,
// square2, piece3, square3) -> score or EGBB_NOT_FOUND.
typedef int (*EgbbProbeFunction)(int side, int white_king, int black_king, int piece1, int square1,
                                 int piece2, int square2, int piece3, int square3);
