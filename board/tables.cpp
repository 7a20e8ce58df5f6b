// The constant tables shared by the board code and the evaluation.
#include <cstdlib>
#include <initializer_list>

#include "board/board.h"
#include "board/move.h"

// Fills the lookup tables that replace arithmetic on squares, pieces and bit sets. Squares live on
// a board 16 wide, so one rank up is +16, and a second numbering 0 to 63 indexes the per-square
// tables. Tables about two squares are indexed by their difference, which fixes the rank and file
// offsets whatever the squares are. board_tables_init() runs the builders in dependency order, and
// the tables hold only zeros until it has run.
int square_of_sq64[64];
int sq64_of_square[256];
uint8_t on_back_rank[256];
int kind12_of_piece[256];
int type_of_piece[256];
const int* steps_of_piece[256];
int value_of_piece[256];
// Knight, bishop, rook and queen map to 0 to 3; other codes hold -1.
int nbrq_index[256];
uint64_t castle_key[16];

// Indexed by target minus origin, plus 119: differences run from -119 (-7 * 16 - 7) to 119, hence
// 239 entries.
int8_t king_distance_table[239];
int8_t taxi_distance_table[239];
int8_t line_step_table[239];
int8_t attack_step_table[239];
uint8_t attacker_mask_table[239];
// Indexed by step plus 17, for steps -17 to 17.
uint8_t slider_mask_of_step_table[35];
// At most two offsets per entry; the third slot stays 0, so a reader can stop at the first 0.
int8_t ring_entry_offsets_table[4][239][3];

uint64_t ray_beyond_table[64][RAY_DIRECTIONS];
// Indexed by step plus 33, so that knight steps (-33 to 33) fit as well as slider steps.
int8_t slider_direction_table[67];
int8_t ray_length_table[64][RAY_DIRECTIONS];
uint64_t knight_attacks_table[64];
uint64_t king_attacks_table[64];

int rank_bit[16];
int bits_below[16];
int bits_up_to[16];
int bits_above[16];
int bits_from[16];
int bits_next1[16];
int bits_next2[16];
int bits_next3[16];
int bit_lowest[256];
int bit_highest[256];
int bit_count[256];
int bit_reverse[256];

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Step lists in generation order, 0-terminated.
static const int knight_steps[] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
static const int bishop_steps[] = {-17, -15, 15, 17, 0};
static const int rook_steps[] = {-16, -1, 1, 16, 0};
static const int queen_steps[] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};
static const int no_steps[] = {0};

// The position here is the piece's kind: kind / 2 gives the type and an odd kind is black. The
// letters in piece_to_char() and the values and steps in init_pieces() follow the same order.
static const int piece_codes[12] = {WP, BP, WN, BN, WB, BB, WR, BR, WQ, BQ, WK, BK};

static int sign(int x) { return (x > 0) - (x < 0); }

static void init_squares() {
    for (int s = 0; s < 256; s++) {
        sq64_of_square[s] = -1;
        on_back_rank[s] = 0;
    }
    for (int i = 0; i < 64; i++) {
        int s = square_make(i % 8, i / 8);
        square_of_sq64[i] = s;
        sq64_of_square[s] = i;
        on_back_rank[s] = (i / 8 == 0 || i / 8 == 7) ? 1 : 0;
    }
}

// Codes that are no man keep -1 and an empty step list. Pawns get the empty list too, and the king
// shares the queen's steps, so code walking the list must itself stop a king after one step.
static void init_pieces() {
    for (int c = 0; c < 256; c++) {
        kind12_of_piece[c] = -1;
        type_of_piece[c] = -1;
        steps_of_piece[c] = no_steps;
        value_of_piece[c] = -1;
        nbrq_index[c] = -1;
    }
    static const int values[6] = {100, 325, 325, 500, 975, 10000};
    static const int* steps[6] = {no_steps, knight_steps, bishop_steps, rook_steps, queen_steps, queen_steps};
    for (int k = 0; k < 12; k++) {
        int code = piece_codes[k];
        int type = k / 2;
        kind12_of_piece[code] = k;
        type_of_piece[code] = type;
        steps_of_piece[code] = steps[type];
        value_of_piece[code] = values[type];
        if (type >= TYPE_KNIGHT && type <= TYPE_QUEEN) nbrq_index[code] = type - TYPE_KNIGHT;
    }
    // Zero rather than -1, so see_move() can add the value of the target square without testing
    // for a capture.
    value_of_piece[EMPTY] = 0;
    value_of_piece[EDGE] = 0;
}

static void init_differences() {
    for (int i = 0; i < 239; i++) {
        // Some differences, such as 8, fit no pair of board squares; they keep 8 and 15, one more
        // than the largest real distances 7 and 14.
        king_distance_table[i] = 8;
        taxi_distance_table[i] = 15;
        line_step_table[i] = 0;
        attack_step_table[i] = 0;
        attacker_mask_table[i] = 0;
    }
    for (int dr = -7; dr <= 7; dr++) {
        for (int df = -7; df <= 7; df++) {
            // With both offsets within 7 no two pairs share an index. From a1 to c3 the difference
            // is 34, index 153, and the line step becomes 17; from b1 to c3 it is 33, index 152, a
            // knight step.
            int d = dr * 16 + df + 119;
            int adr = abs(dr), adf = abs(df);
            king_distance_table[d] = (int8_t)(adr > adf ? adr : adf);
            taxi_distance_table[d] = (int8_t)(adr + adf);
            // A square and itself are at distance 0 but on no line.
            if (dr == 0 && df == 0) continue;
            int mask = 0;
            if (dr == 0 || df == 0 || adr == adf) {
                int step = sign(dr) * 16 + sign(df);
                line_step_table[d] = (int8_t)step;
                attack_step_table[d] = (int8_t)step;
                mask |= (dr == 0 || df == 0) ? PIECE_ROOK_BIT : PIECE_BISHOP_BIT;
                if (adr <= 1 && adf <= 1) mask |= PIECE_KING_BIT;
            }
            if ((adr == 1 && adf == 2) || (adr == 2 && adf == 1)) {
                attack_step_table[d] = (int8_t)(dr * 16 + df);
                mask |= PIECE_KNIGHT_BIT;
            }
            // The difference is target minus attacker, so a white pawn attacks one rank up and a
            // black one a rank down; swapping the operands would swap the colours.
            if (dr == 1 && adf == 1) mask |= PIECE_WPAWN_BIT;
            if (dr == -1 && adf == 1) mask |= PIECE_BPAWN_BIT;
            attacker_mask_table[d] = (uint8_t)mask;
        }
    }
    for (int i = 0; i < 35; i++) slider_mask_of_step_table[i] = 0;
    for (int step : {15, 17}) {
        slider_mask_of_step_table[17 + step] = PIECE_BISHOP_BIT;
        slider_mask_of_step_table[17 - step] = PIECE_BISHOP_BIT;
    }
    for (int step : {1, 16}) {
        slider_mask_of_step_table[17 + step] = PIECE_ROOK_BIT;
        slider_mask_of_step_table[17 - step] = PIECE_ROOK_BIT;
    }
}

// Keeps the first two distinct offsets. Zero marks a free slot, which works because an offset
// never leads back to the origin square.
static void ring_add(int8_t* entry, int offset) {
    for (int i = 0; i < 2; i++) {
        if (entry[i] == offset) return;
        if (entry[i] == 0) {
            entry[i] = (int8_t)offset;
            return;
        }
    }
}

static bool ring_full(const int8_t* entry) { return entry[1] != 0; }

// Each entry collects offsets from l to squares next to k, for one piece type and the difference k
// - l. Pairs with the same difference share an entry: king a1 and bishop a3 give -15 (b2), then
// king b1 and bishop b3 add -17 (a2). An offset can therefore lead off the board for a particular
// pair, and men in between are not considered.
static void init_ring_entry_offsets() {
    for (int t = 0; t < 4; t++)
        for (int i = 0; i < 239; i++)
            for (int j = 0; j < 3; j++) ring_entry_offsets_table[t][i][j] = 0;
    static const int* steps[4] = {knight_steps, bishop_steps, rook_steps, queen_steps};
    for (int ki = 0; ki < 64; ki++) {
        int k = square_of_sq64[ki];
        for (int li = 0; li < 64; li++) {
            int l = square_of_sq64[li];
            if (l == k) continue;
            for (int t = 0; t < 4; t++) {
                int8_t* entry = ring_entry_offsets_table[t][k - l + 119];
                for (const int* step = steps[t]; *step != 0 && !ring_full(entry); step++) {
                    if (t == 0) {
                        int s = l + *step;
                        if (square_on_board(s) && king_distance(k - s) == 1) ring_add(entry, *step);
                        continue;
                    }
                    // Only the first square at distance 1 counts on each line. The king's own
                    // square is at distance 0 and does not end the walk, so a slider beside the
                    // king can get the square behind it.
                    for (int s = l + *step; square_on_board(s); s += *step) {
                        if (king_distance(k - s) == 1) {
                            ring_add(entry, s - l);
                            break;
                        }
                    }
                }
            }
        }
    }
}

// Files and ranks are numbered 4 to 11 here, with bit 0 for 4; the other indices keep empty sets.
// Sets are clipped at the edge: bits_next2[10] holds only the bit of 11.
static void init_bits() {
    for (int i = 0; i < 16; i++) {
        rank_bit[i] = bits_below[i] = bits_up_to[i] = bits_above[i] = bits_from[i] = 0;
        bits_next1[i] = bits_next2[i] = bits_next3[i] = 0;
    }
    for (int i = 4; i <= 11; i++) rank_bit[i] = 1 << (i - 4);
    for (int i = 4; i <= 11; i++) {
        for (int j = 4; j <= 11; j++) {
            if (j < i) bits_below[i] |= rank_bit[j];
            if (j <= i) bits_up_to[i] |= rank_bit[j];
            if (j > i) bits_above[i] |= rank_bit[j];
            if (j >= i) bits_from[i] |= rank_bit[j];
            if (j == i + 1) bits_next1[i] |= rank_bit[j];
            if (j > i && j <= i + 2) bits_next2[i] |= rank_bit[j];
            if (j > i && j <= i + 3) bits_next3[i] |= rank_bit[j];
        }
    }
    for (int b = 0; b < 256; b++) {
        // An empty set leaves lowest 11 and highest 4, so lowest exceeds highest. For 0x14 the
        // results are lowest 6, highest 8, count 2 and reverse 0x28.
        int low = 11, high = 4, count = 0, reverse = 0;
        // Counting down makes the last hit the lowest bit; the upward loop below finds the highest
        // in the same way.
        for (int i = 7; i >= 0; i--) {
            if (b & (1 << i)) {
                low = 4 + i;
                count++;
                reverse |= 1 << (7 - i);
            }
        }
        for (int i = 0; i < 8; i++) {
            if (b & (1 << i)) high = 4 + i;
        }
        bit_lowest[b] = low;
        bit_highest[b] = high;
        bit_count[b] = count;
        bit_reverse[b] = reverse;
    }
}

// Rays need the square tables and the queen's step list.
static void init_rays() {
    // Direction 8 stands for no line and has an empty ray of length 0, so a step that is not a
    // slider's, such as a knight's, can be looked up without a branch.
    for (int i = 0; i < 67; i++) slider_direction_table[i] = 8;
    for (int i = 0; i < 64; i++) {
        ray_beyond_table[i][8] = 0;
        ray_length_table[i][8] = 0;
    }
    for (int d = 0; d < 8; d++) {
        const int step = queen_steps[d];
        slider_direction_table[step + 33] = (int8_t)d;
        for (int i = 0; i < 64; i++) {
            uint64_t ray = 0;
            int length = 0;
            // The origin is left out and the ray runs to the edge regardless of men: from a1 with
            // step 17 it has 7 squares, with step -1 none.
            for (int s = square_of_sq64[i] + step; square_on_board(s); s += step) {
                ray |= square_bit(s);
                length++;
            }
            ray_beyond_table[i][d] = ray;
            ray_length_table[i][d] = (int8_t)length;
        }
    }
    for (int i = 0; i < 64; i++) {
        const int s = square_of_sq64[i];
        knight_attacks_table[i] = king_attacks_table[i] = 0;
        for (const int* step = knight_steps; *step != 0; step++) {
            if (square_on_board(s + *step)) knight_attacks_table[i] |= square_bit(s + *step);
        }
        for (const int* step = queen_steps; *step != 0; step++) {
            if (square_on_board(s + *step)) king_attacks_table[i] |= square_bit(s + *step);
        }
    }
}

// Keys are the XOR of one random number per right, so no rights give 0, and castle_key[a] ^
// castle_key[b] equals castle_key[a ^ b].
static void init_castling() {
    for (int rights = 0; rights < 16; rights++) {
        uint64_t key = 0;
        for (int bit = 0; bit < 4; bit++) {
            if (rights & (1 << bit)) key ^= random64[RANDOM_CASTLE + bit];
        }
        castle_key[rights] = key;
    }
}

// init_squares() must come first, since the ray and ring builders walk from square_of_sq64. The
// ring builder also compares king distances, so it follows init_differences().
void board_tables_init() {
    init_squares();
    init_pieces();
    init_differences();
    init_rays();
    init_ring_entry_offsets();
    init_bits();
    init_castling();
}

char piece_to_char(int code) {
    static const char letters[] = "PpNnBbRrQqKk";
    // The range test must precede the lookup, as the table has 256 entries; codes within range
    // that are no man also give '?'.
    if (code < 0 || code > 255) return '?';
    int kind = kind12_of_piece[code];
    return kind < 0 ? '?' : letters[kind];
}
