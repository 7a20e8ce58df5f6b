// The 16-bit move, the undo record, make and unmake, the null move and the keys.
#pragma once

#include <cstdint>

#include "board/board.h"

typedef uint16_t Move;

enum : int {
    MOVE_NONE = 0,
    MOVE_NULL = 11,  // a1 to d2: no man can make it
    MOVE_CASTLE = 0x4000,
    MOVE_PROMOTE = 0x8000,
    MOVE_EN_PASSANT = 0xC000,
    MOVE_FLAGS = 0xC000,
};

inline int move_to64(int m) { return m & 63; }
inline int move_from64(int m) { return (m >> 6) & 63; }
inline int move_to(int m) { return square_of_sq64[m & 63]; }
inline int move_from(int m) { return square_of_sq64[(m >> 6) & 63]; }
inline int move_flags(int m) { return m & MOVE_FLAGS; }
inline bool move_is_castle(int m) { return (m & MOVE_FLAGS) == MOVE_CASTLE; }
inline bool move_is_promotion(int m) { return (m & MOVE_FLAGS) == MOVE_PROMOTE; }
inline bool move_is_en_passant(int m) { return (m & MOVE_FLAGS) == MOVE_EN_PASSANT; }
// Promotion piece index of bits 12-13: 0 knight, 1 bishop, 2 rook, 3 queen.
inline int move_promo_index(int m) { return (m >> 12) & 3; }
// From and to as sq64 indexes.
inline Move move_make_sq64(int from64, int to64) { return (Move)((from64 << 6) | to64); }
inline Move move_make(int from, int to) { return move_make_sq64(sq64_of_square[from], sq64_of_square[to]); }
inline Move move_make_flags(int from, int to, int flags) { return (Move)(move_make(from, to) | flags); }
// Encoding test only: 0 < m < 0x10000 and not the null move.
inline bool move_is_valid(int m) { return m > 0 && m < 0x10000 && m != MOVE_NULL; }

// The man the move takes on its destination, or EMPTY. A castling takes
// nothing, though its king's target may hold its own rook or the king itself;
// en passant's pawn stands beside the destination.
inline int move_victim(const uint8_t* squares, int move) {
    return move_is_castle(move) ? (int)EMPTY : squares[move_to(move)];
}

// Code of the promoted piece: {N, B, R, Q} bit with the colour of the destination rank.
inline int move_promote_piece(int m) {
    static const int kinds[4] = {PIECE_KNIGHT_BIT, PIECE_BISHOP_BIT, PIECE_ROOK_BIT,
                                 PIECE_BISHOP_BIT | PIECE_ROOK_BIT};
    return kinds[move_promo_index(m)] | (move_to64(m) >= 56 ? PIECE_WHITE_BIT : PIECE_BLACK_BIT);
}

struct Undo {
    bool captured;
    int capture_square;
    int captured_piece;
    int captured_index;
    int pawn_index;
    int side_to_move;
    int castle_rights;
    int ep_square;
    int fifty_count;
    int last_capture_square;
    int last_moved_piece;
    int pst_opening;
    int pst_endgame;
    uint64_t hash_key;
    uint64_t pawn_key;
    uint64_t material_key;
    uint64_t occupied;
    uint64_t colour_occupied[2];
};

struct NullUndo {
    int side_to_move;
    int ep_square;
    int fifty_count;
    int last_capture_square;
    int last_moved_piece;
    uint64_t hash_key;
};

// The PolyGlot Random64 table.
extern const uint64_t random64[781];
constexpr int RANDOM_CASTLE = 768;
constexpr int RANDOM_EN_PASSANT = 772;
constexpr int RANDOM_TURN = 780;

// Key of a piece code on a mailbox square (PolyGlot kind = kind XOR 1).
inline uint64_t piece_key(int code, int square) {
    return random64[64 * (kind12_of_piece[code] ^ 1) + sq64_of_square[square]];
}
inline uint64_t ep_key_of_square(int square) { return random64[768 + (square & 15)]; }
inline uint64_t material_key_entry(int kind, int n) { return random64[16 * kind + n]; }

// Plays a pseudo-legal move of the side to move; no legality test.
void board_make_move(Board* board, int move, Undo* undo);
// Exact inverse of the matching board_make_move.
void board_unmake_move(Board* board, int move, const Undo* undo);
void board_make_null(Board* board, NullUndo* saved);
void board_unmake_null(Board* board, const NullUndo* saved);
