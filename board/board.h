// The position record, its square and piece encodings, the constant tables
// shared by the board code and the evaluation, and the FEN reader.
#pragma once

#include <cstdint>

// Mailbox squares: 16x16, real squares have row and column in 4..11.
// square = (rank + 4) * 16 + (file + 4); a1 = 0x44, h8 = 0xBB.
enum {
    SQ_A1 = 0x44, SQ_B1 = 0x45, SQ_C1 = 0x46, SQ_D1 = 0x47,
    SQ_E1 = 0x48, SQ_F1 = 0x49, SQ_G1 = 0x4A, SQ_H1 = 0x4B,
    SQ_A8 = 0xB4, SQ_B8 = 0xB5, SQ_C8 = 0xB6, SQ_D8 = 0xB7,
    SQ_E8 = 0xB8, SQ_F8 = 0xB9, SQ_G8 = 0xBA, SQ_H8 = 0xBB,
};

inline bool square_on_board(int s) { return ((s - 0x44) & 0x88) == 0; }
inline int square_file(int s) { return (s & 15) - 4; }
inline int square_rank(int s) { return (s >> 4) - 4; }
inline int square_make(int file, int rank) { return (rank + 4) * 16 + file + 4; }

enum { WHITE = 0, BLACK = 1 };

// Piece code bits: the colour bit, then the kind bits.
enum {
    PIECE_WHITE_BIT = 1,
    PIECE_BLACK_BIT = 2,
    PIECE_WPAWN_BIT = 4,
    PIECE_BPAWN_BIT = 8,
    PIECE_KNIGHT_BIT = 16,
    PIECE_BISHOP_BIT = 32,
    PIECE_ROOK_BIT = 64,
    PIECE_KING_BIT = 128,
    PIECE_PAWN_MASK = 0x0C,
    PIECE_SLIDER_MASK = 0x60,
};

enum {
    EMPTY = 0,
    EDGE = 16,  // off-board: no colour bit, stops every walk
    WP = 5, BP = 10,
    WN = 17, BN = 18,
    WB = 33, BB = 34,
    WR = 65, BR = 66,
    WQ = 97, BQ = 98,
    WK = 129, BK = 130,
};

// The 12 kinds: 2 * type + colour.
enum {
    KIND_WP, KIND_BP, KIND_WN, KIND_BN, KIND_WB, KIND_BB,
    KIND_WR, KIND_BR, KIND_WQ, KIND_BQ, KIND_WK, KIND_BK,
};
enum { TYPE_PAWN, TYPE_KNIGHT, TYPE_BISHOP, TYPE_ROOK, TYPE_QUEEN, TYPE_KING };

enum {
    CASTLE_WHITE_SHORT = 1,
    CASTLE_WHITE_LONG = 2,
    CASTLE_BLACK_SHORT = 4,
    CASTLE_BLACK_LONG = 8,
};
// A right's bit number: 2 * colour, plus 1 for the long side (towards the a file).
inline int castle_index(int colour, bool long_side) { return 2 * colour + (long_side ? 1 : 0); }

// 4096 earlier keys; the FEN half-move clock, the game's plies and the
// search depth must together stay below this.
constexpr int KEY_HISTORY_SIZE = 4096;
// A FEN half-move clock above this is clamped: every count above 100 is
// already a draw, and the rest of the history stays free for the game.
constexpr int FEN_FIFTY_MAX = 1024;

struct Board {
    uint8_t squares[256];
    int list_index[256];
    int piece_list[2][32];
    int piece_count[2];
    int pawn_list[2][16];
    int pawn_count[2];
    int man_count;
    int kind_count[12];
    int pawn_file_bits[2][16];
    int side_to_move;
    int castle_rights;
    int ep_square;
    int fifty_count;
    int history_count;
    int last_capture_square;
    int last_moved_piece;
    int pst_opening;
    int pst_endgame;
    uint64_t hash_key;
    uint64_t pawn_key;
    uint64_t material_key;
    uint64_t occupied;  // bit i set where a man stands on square_of_sq64[i]
    uint64_t colour_occupied[2];  // the same, for the men of each colour
    // Castling, fixed for the game: where the rook of each right (by bit
    // number) starts, 0 meaning its standard square until board_init_list
    // fills it in; the squares that must be empty for that castling; and for
    // every square the rights kept when a man leaves it or lands on it.
    int castle_rook[4];
    uint64_t castle_empty[4];
    uint8_t castle_mask[256];
    // A right whose king or rook does not start on its standard square.
    bool chess960_castling;
    uint64_t key_history[KEY_HISTORY_SIZE];
};

inline bool piece_is_pawn(int code) { return (code & PIECE_PAWN_MASK) != 0; }
inline bool piece_is_slider(int code) { return (code & PIECE_SLIDER_MASK) != 0; }
inline int colour_bit(int colour) { return colour + 1; }
inline int pawn_step(int colour) { return colour == WHITE ? 16 : -16; }
inline int king_square(const Board* b, int colour) { return b->piece_list[colour][0]; }

// ---- Tables built once at start-up (board_tables_init) ----

extern int square_of_sq64[64];
extern int sq64_of_square[256];
extern uint8_t on_back_rank[256];
extern int kind12_of_piece[256];
extern int type_of_piece[256];
extern const int* steps_of_piece[256];
extern int value_of_piece[256];
extern int nbrq_index[256];
extern uint64_t castle_key[16];

// Tables indexed by a square difference (-119..119) keep an offset of 119.
extern int8_t king_distance_table[239];
extern int8_t taxi_distance_table[239];
extern int8_t line_step_table[239];
extern int8_t attack_step_table[239];
extern uint8_t attacker_mask_table[239];
// Indexed by a step (-17..17), offset 17.
extern uint8_t slider_mask_of_step_table[35];
// [nbrq][difference king - piece]: up to two offsets from the piece to squares
// next to the king that it reaches in one move on an empty board, 0-terminated.
extern int8_t ring_entry_offsets_table[4][239][3];

inline int king_distance(int d) { return king_distance_table[d + 119]; }
inline int taxi_distance(int d) { return taxi_distance_table[d + 119]; }
inline int line_step(int d) { return line_step_table[d + 119]; }
inline int attack_step(int d) { return attack_step_table[d + 119]; }
inline int attacker_mask(int d) { return attacker_mask_table[d + 119]; }
inline int slider_mask_of_step(int step) { return slider_mask_of_step_table[step + 17]; }
inline const int8_t* ring_entry_offsets(int nbrq, int d) { return ring_entry_offsets_table[nbrq][d + 119]; }

// [sq64][direction of a step, slider_direction]: the squares beyond the square
// in that direction up to the edge, as bits of sq64 indexes. Direction 8, of
// every other step (a knight's jump), has no squares.
constexpr int RAY_DIRECTIONS = 9;
extern uint64_t ray_beyond_table[64][RAY_DIRECTIONS];
// Indexed by a step (-33..33), offset 33: 0..7 for the eight line steps in
// increasing step order, 8 for any other.
extern int8_t slider_direction_table[67];
// [sq64]: the squares a knight or a king reaches in one move, as sq64 bits.
// Ascending bits follow the order of their step lists.
extern uint64_t knight_attacks_table[64];
extern uint64_t king_attacks_table[64];
// The number of squares in each ray_beyond_table entry.
extern int8_t ray_length_table[64][RAY_DIRECTIONS];

inline uint64_t square_bit(int s) { return 1ull << sq64_of_square[s]; }
inline int slider_direction(int step) { return slider_direction_table[step + 33]; }
inline uint64_t ray_beyond(int sq64, int step) { return ray_beyond_table[sq64][slider_direction(step)]; }
inline int ray_length(int sq64, int step) { return ray_length_table[sq64][slider_direction(step)]; }
// The squares strictly between `from` and `to`, which lie `step` apart on a
// line (or are a knight's jump apart: no squares).
inline uint64_t squares_between(int from, int to, int step) {
    const int a = sq64_of_square[from], b = sq64_of_square[to];
    return (ray_beyond(a, step) ^ ray_beyond(b, step)) & ~(1ull << b);
}

// Bit sets over the 16 columns or rows (indexes 4..11 used).
extern int rank_bit[16];
extern int bits_below[16];
extern int bits_up_to[16];
extern int bits_above[16];
extern int bits_from[16];
extern int bits_next1[16];
extern int bits_next2[16];
extern int bits_next3[16];
// Over the 256 byte values.
extern int bit_lowest[256];
extern int bit_highest[256];
extern int bit_count[256];
extern int bit_reverse[256];

// Builds every table above, in dependency order. Call once before any Board is used.
void board_tables_init();

extern const char* const START_FEN;

// The first man met from the square `sq64` along the line step `step`, as an
// sq64 index, or -1 when the line is empty up to the edge. Positive steps lead
// to higher sq64 indexes.
inline int board_first_blocker(const Board* board, int sq64, int step) {
    const uint64_t blockers = ray_beyond(sq64, step) & board->occupied;
    if (blockers == 0) return -1;
    return step > 0 ? __builtin_ctzll(blockers) : 63 - __builtin_clzll(blockers);
}

// The squares a slider on `sq64` reaches along the line step `step`: the empty
// ones up to the first man met, and that man's square.
inline uint64_t board_ray_attacks(const Board* board, int sq64, int step) {
    const int t64 = board_first_blocker(board, sq64, step);
    return t64 < 0 ? ray_beyond(sq64, step) : ray_beyond(sq64, step) ^ ray_beyond(t64, step);
}

// ---- FEN and from-scratch derivation ----

// Fills the board from FEN text, reporting every fault on standard error, and
// ends with board_init_list. The castling field may name rooks by KQkq (the
// outermost rook on that side of the king) or by file letters, in any order;
// a right whose king and rook are not in place is not granted. Faults in the
// text itself (a bad letter, a bad en-passant field, missing trailing fields) are
// reported and read past: the board is still usable. Returns false when the
// result must not be used: a side to move other than w or b, or an illegal
// position (broken data-model limit, side not to move in check); *refusal, when
// given, then names the first reason. Never reads past the text or writes past
// a table.
bool board_from_fen(Board* board, const char* fen, const char** refusal = nullptr);

// Derives lists, counts, pawn bits, sums, keys, history and the castling
// squares from squares, the four state fields and castle_rook (rights whose
// king and rook are not in place are dropped); reports and returns false for an illegal position, with
// the first reason in *fault when given.
bool board_init_list(Board* board, const char** fault = nullptr);

// The PolyGlot key of the position, from scratch.
uint64_t board_compute_key(const Board* board);
uint64_t board_compute_pawn_key(const Board* board);
uint64_t board_compute_material_key(const Board* board);

// Piece letter of "PpNnBbRrQqKk" for a piece code, '?' otherwise.
char piece_to_char(int code);

// Writes the FEN of the board (for tools and tests), castling as KQkq or, for
// a rook that is not the outermost on its side, its file letter; returns the
// text length.
int board_to_fen(const Board* board, char* out, int size);
