// FEN reading and writing, and the from-scratch derivation of every redundant
// field of the Board.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"
#include "eval/pst.h"

// Turns FEN text into a Board and back, and rebuilds the derived fields of a Board from its
// squares and state fields. Reading fills squares, side, castling rights, en-passant square and
// clock, then hands over to board_init_list, which works in a fixed order: occupancy, piece and
// pawn lists, square sums, history, castling data, keys and last the check tests. Each stage reads
// what earlier ones wrote, so the order matters. Faults are printed and the work goes on; the
// return value tells whether the position may be used, and the first reason is kept for the
// caller.
static void report_bad_fen(int pos) { fprintf(stderr, "board_from_fen(): bad FEN (pos=%d)\n", pos); }
static void report_illegal() { fprintf(stderr, "board_init_list(): illegal position\n"); }

// Keeps the first fault of a refused position as its reason.
static void note_fault(const char** fault, const char* reason) {
    // board_from_fen clears the reason and passes the same pointer on, so a bad side to move noted
    // there outlives later faults. board_init_list does not clear it, so a direct caller must
    // start with a null reason.
    if (fault != nullptr && *fault == nullptr) *fault = reason;
}

// EMPTY doubles as the answer for a character that is no piece letter, which is how the placement
// loop tells men from bad text.
static int piece_of_letter(char c) {
    switch (c) {
        case 'P': return WP;
        case 'p': return BP;
        case 'N': return WN;
        case 'n': return BN;
        case 'B': return WB;
        case 'b': return BB;
        case 'R': return WR;
        case 'r': return BR;
        case 'Q': return WQ;
        case 'q': return BQ;
        case 'K': return WK;
        case 'k': return BK;
        default: return EMPTY;
    }
}

static int rank_of_colour(int colour) { return colour == WHITE ? 0 : 7; }

// The file of the colour's king on its first rank, or -1.
static int home_king_file(const Board* board, int colour) {
    const int king = colour == WHITE ? WK : BK;
    for (int file = 0; file < 8; file++) {
        if (board->squares[square_make(file, rank_of_colour(colour))] == king) return file;
    }
    return -1;
}

// One letter of the castling field: K or Q names the outermost rook on that
// side of the king, a file letter the rook on that file. Grants the right
// when its king and rook stand on their first rank; false for any other
// character, which ends the field.
static bool fen_castling_letter(Board* board, char c) {
    // K and Q lie outside A to H, so each letter has one reading, and its case gives the colour.
    const bool white = c == 'K' || c == 'Q' || (c >= 'A' && c <= 'H');
    const bool black = c == 'k' || c == 'q' || (c >= 'a' && c <= 'h');
    if (!white && !black) return false;
    const int colour = white ? WHITE : BLACK;
    const int rank = rank_of_colour(colour);
    const int rook = colour == WHITE ? WR : BR;
    const int king_file = home_king_file(board, colour);
    // True here means the letter was understood, not that a right was granted: the caller steps
    // past it and goes on with the field.
    if (king_file < 0) return true;
    int rook_file = -1;
    bool long_side;
    if (c == 'K' || c == 'k' || c == 'Q' || c == 'q') {
        long_side = c == 'Q' || c == 'q';
        const int step = long_side ? 1 : -1;
        // The scan runs from the edge towards the king and stops at the first rook. With white
        // rooks on a1 and b1 and the king on e1, Q picks a1; the b1 rook needs the letter B.
        for (int file = long_side ? 0 : 7; file != king_file && rook_file < 0; file += step) {
            if (board->squares[square_make(file, rank)] == rook) rook_file = file;
        }
    } else {
        const int file = (white ? c - 'A' : c - 'a');
        // The side follows from the king's file. With the white king on e1 (file 4), B is file 1,
        // so it is the long side: index 1, rights bit 2, rook square 0x45.
        long_side = file < king_file;
        if (file != king_file && board->squares[square_make(file, rank)] == rook) rook_file = file;
    }
    if (rook_file < 0) return true;
    const int index = castle_index(colour, long_side);
    board->castle_rights |= 1 << index;
    board->castle_rook[index] = square_make(rook_file, rank);
    return true;
}

// Reads the FEN left to right; `at` never reads past the end of the text.
bool board_from_fen(Board* board, const char* fen, const char** refusal) {
    const int len = (int)strlen(fen);
    auto at = [&](int p) { return p < len ? fen[p] : '\0'; };
    int pos = 0;
    if (refusal != nullptr) *refusal = nullptr;

    // Zero is a meaningful start for several fields: no castling right, no en-passant square, and
    // a castle_rook that derive_castling later replaces by the standard square.
    memset(board, 0, sizeof *board);
    for (int s = 0; s < 256; s++) board->squares[s] = square_on_board(s) ? EMPTY : EDGE;
    // Marks the side as unknown. The en-passant field is refused while it is negative, and it
    // becomes WHITE before board_init_list uses it as an array index.
    board->side_to_move = -1;

    // Placement, rank 8 first.
    for (int rank = 7; rank >= 0; rank--) {
        int file = 0;
        while (file < 8) {
            char c = at(pos);
            if (c >= '1' && c <= '8') {
                int run = c - '0';
                // A run that is too long is cut at the h file: after six men, the digit 5 would
                // reach 11, so it counts as 2.
                if (file + run > 8) {
                    report_bad_fen(pos);
                    run = 8 - file;
                }
                file += run;  // the squares are empty already
                pos++;
            } else if (piece_of_letter(c) != EMPTY) {
                board->squares[square_make(file, rank)] = piece_of_letter(c);
                file++;
                pos++;
            } else {
                // The square stays empty; a separator or the end is left for the next field.
                report_bad_fen(pos);
                // Moving on a file even for bad text guarantees that the loop ends. For a short
                // rank such as ppp/ the slash is left unread while files d to h are each reported,
                // and the separator test after the loop then consumes it.
                file++;
                if (c != '/' && c != ' ' && c != '\0') pos++;
            }
        }
        if (rank > 0) {
            if (at(pos) != '/') report_bad_fen(pos);
            if (at(pos) != '\0') pos++;
        } else if (at(pos) == ' ') {
            pos++;
        } else {
            report_bad_fen(pos);
        }
    }

    // Side to move.
    char c = at(pos);
    bool side_known = c == 'w' || c == 'b';
    if (side_known) {
        board->side_to_move = c == 'w' ? WHITE : BLACK;
    } else {
        report_bad_fen(pos);
        note_fault(refusal, "the side to move is not w or b");
    }
    // An unknown letter is skipped as well, so the castling field still starts where it is
    // expected.
    if (c != '\0') pos++;
    if (at(pos) == ' ') {
        pos++;
    } else {
        report_bad_fen(pos);
    }

    // Castling: any order of KQkq and rook file letters (A-H for white).
    const uint8_t* sq = board->squares;
    if (at(pos) == '-') {
        pos++;
    } else {
        while (fen_castling_letter(board, at(pos))) pos++;
    }
    if (at(pos) == ' ') {
        pos++;
    } else {
        report_bad_fen(pos);
    }

    // En passant: kept only when a pawn of the side to move can take.
    if (at(pos) == '-') {
        pos++;
    } else {
        char f = at(pos);
        bool good = true;
        if (f < 'a' || f > 'h') {
            report_bad_fen(pos);
            good = false;
        }
        if (f != '\0') pos++;
        char r = at(pos);
        // The target lies behind the pawn that just moved two squares, so it is on rank 6 when
        // White is to move and on rank 3 when Black is.
        char wanted = board->side_to_move == WHITE ? '6' : '3';
        if (board->side_to_move < 0 || r != wanted) {
            report_bad_fen(pos);
            good = false;
        }
        if (r != '\0') pos++;
        if (good) {
            int me = board->side_to_move;
            int target = square_make(f - 'a', r - '1');
            // Flipping this bit steps from the target to the pushed pawn for both colours: e6
            // (0x98) gives e5 (0x88), and e3 (0x68) gives e4 (0x78).
            int pushed = target ^ 0x10;
            int my_pawn = me == WHITE ? WP : BP;
            int their_pawn = me == WHITE ? BP : WP;
            // The square enters the hash key, so dropping it when no pawn stands ready to take
            // gives the position the same key as one written with a dash. Beside the a and h files
            // the neighbour reads EDGE, which matches no pawn.
            if (sq[target] == EMPTY && sq[pushed] == their_pawn &&
                (sq[pushed - 1] == my_pawn || sq[pushed + 1] == my_pawn)) {
                board->ep_square = target;
            }
        }
    }

    // Half-move clock; the full-move number is not read.
    if (at(pos) == ' ' && at(pos + 1) >= '0' && at(pos + 1) <= '9') {
        int n = 0;
        for (pos++; at(pos) >= '0' && at(pos) <= '9'; pos++) {
            n = n * 10 + (at(pos) - '0');
            // Clamping inside the loop lets it consume any number of digits without overflow: n
            // never passes 1025 * 10 + 9 before it is cut back to 1025.
            if (n > FEN_FIFTY_MAX) n = FEN_FIFTY_MAX + 1;
        }
        board->fifty_count = n > FEN_FIFTY_MAX ? FEN_FIFTY_MAX : n;
    }

    if (board->side_to_move < 0) board->side_to_move = WHITE;  // keeps the derivation in bounds
    bool legal = board_init_list(board, refusal);
    return legal && side_known;
}

// Ranks are counted from the colour's own side, so a white pawn on e2 and a black one on e7 both
// give bit 1, the value 2.
static int pawn_rank_bit_of(int colour, int s) {
    int rank = square_rank(s);
    return 1 << (colour == WHITE ? rank : 7 - rank);
}

// Counts every checker, where board_find_checkers stops at two, because board_init_list has to
// notice a third. An enemy pawn gives check from the row in front of the king, hence the step in
// the king's own direction.
static int checker_count(const Board* board) {
    int me = board->side_to_move;
    int k = king_square(board, me);
    int pawn = me == WHITE ? BP : WP;
    int behind = k + pawn_step(me);
    int n = (board->squares[behind + 1] == pawn) + (board->squares[behind - 1] == pawn);
    for (const int* p = board->piece_list[me ^ 1]; *p != 0; p++) {
        n += piece_attacks(board, board->squares[*p], *p, k);
    }
    return n;
}

// The squares of `rank` from file a to file b, both included, as sq64 bits.
static uint64_t rank_span(int rank, int a, int b) {
    uint64_t bits = 0;
    for (int file = std::min(a, b); file <= std::max(a, b); file++) bits |= square_bit(square_make(file, rank));
    return bits;
}

// The rook squares (standard ones where unset), the rights whose king and rook
// stand where the right needs them, the squares each castling needs empty and
// the rights mask of every square.
static void derive_castling(Board* board) {
    static const int standard_rook[4] = {SQ_H1, SQ_A1, SQ_H8, SQ_A8};
    // Each mask starts by keeping all four rights. Only the king and rook squares of rights that
    // survive the test below have bits removed.
    for (int s = 0; s < 256; s++) board->castle_mask[s] = 15;
    board->chess960_castling = false;
    for (int index = 0; index < 4; index++) {
        if (board->castle_rook[index] == 0) board->castle_rook[index] = standard_rook[index];
        board->castle_empty[index] = 0;
        const int colour = index / 2;
        const bool long_side = index & 1;
        const int rank = rank_of_colour(colour);
        const int rook = board->castle_rook[index];
        const int king_file = home_king_file(board, colour);
        // The rook must also be on the proper side of the king, since the index alone decides
        // which squares both men go to.
        const bool in_place = king_file >= 0 && square_on_board(rook) && square_rank(rook) == rank &&
                              board->squares[rook] == (colour == WHITE ? WR : BR) &&
                              (long_side ? square_file(rook) < king_file : square_file(rook) > king_file);
        if (!in_place) board->castle_rights &= ~(1 << index);
        if (!(board->castle_rights & (1 << index))) continue;
        const int king = square_make(king_file, rank);
        const int king_to = square_make(long_side ? 2 : 6, rank), rook_to = square_make(long_side ? 3 : 5, rank);
        // Covers the paths of both men, ends included, and then takes out their own squares. White
        // short castling from e1 and h1 joins e-g with f-h and leaves f1 and g1; long castling
        // from a1 leaves b1, c1 and d1.
        const uint64_t empty = rank_span(rank, king_file, square_file(king_to)) |
                               rank_span(rank, square_file(rook), square_file(rook_to));
        board->castle_empty[index] = empty & ~square_bit(king) & ~square_bit(rook);
        // A king move loses both rights of its colour, a rook only its own. With both standard
        // white rights, e1 keeps 15 & ~3 = 12 and h1 keeps 15 & ~1 = 14.
        board->castle_mask[king] &= (uint8_t)~(colour == WHITE ? 3 : 12);
        board->castle_mask[rook] &= (uint8_t)~(1 << index);
        // Reached only for rights still held, so an unusual rook square whose right was dropped
        // does not set the flag.
        if (king_file != 4 || rook != standard_rook[index]) board->chess960_castling = true;
    }
}

bool board_init_list(Board* board, const char** fault) {
    bool legal = true;
    auto illegal = [&](const char* reason) {
        report_illegal();
        legal = false;
        note_fault(fault, reason);
    };
    for (int s = 0; s < 256; s++) board->list_index[s] = -1;
    board->man_count = 0;
    for (int k = 0; k < 12; k++) board->kind_count[k] = 0;

    for (int i = 0; i < 64; i++) {
        int code = board->squares[square_of_sq64[i]];
        // Kinds index kind_count and pst further down, where a negative one would read or write
        // before the array. Emptying the square lets the derivation finish.
        if (code != EMPTY && kind12_of_piece[code] < 0) {
            illegal("a square holds no known piece");
            board->squares[square_of_sq64[i]] = EMPTY;
        }
    }
    // The attack tests below read the occupancy.
    board->colour_occupied[WHITE] = board->colour_occupied[BLACK] = 0;
    for (int i = 0; i < 64; i++) {
        const int code = board->squares[square_of_sq64[i]];
        if (code & PIECE_WHITE_BIT) board->colour_occupied[WHITE] |= 1ull << i;
        if (code & PIECE_BLACK_BIT) board->colour_occupied[BLACK] |= 1ull << i;
    }
    board->occupied = board->colour_occupied[WHITE] | board->colour_occupied[BLACK];
    if (board->side_to_move != WHITE && board->side_to_move != BLACK) {
        illegal("the side to move is not w or b");
        board->side_to_move = WHITE;
    }
    // The clock also sets how many key_history entries are filled below, so it has to be brought
    // into range first.
    if (board->fifty_count < 0) board->fifty_count = 0;
    if (board->fifty_count > FEN_FIFTY_MAX) board->fifty_count = FEN_FIFTY_MAX;

    for (int colour = WHITE; colour <= BLACK; colour++) {
        int bit = colour_bit(colour);
        int* list = board->piece_list[colour];
        int n = 0, kings = 0, men = 0;
        for (int i = 0; i < 64; i++) {
            int s = square_of_sq64[i];
            int code = board->squares[s];
            if (!(code & bit) || piece_is_pawn(code)) continue;
            men++;
            if (type_of_piece[code] == TYPE_KING) kings++;
            // Pieces past the sixteenth are still counted in men and in the occupancy but get no
            // list entry, so their list_index stays -1.
            if (n == 16) {
                illegal("a side has more than 16 pieces");
                continue;
            }
            list[n] = s;
            board->list_index[s] = n;
            n++;
            board->man_count++;
            board->kind_count[kind12_of_piece[code]]++;
        }
        if (kings != 1) illegal("a side has not exactly one king");
        // Walks over the list stop at the first 0, which can serve as the end mark because the
        // lowest real square is 0x44.
        for (int i = n; i < 32; i++) list[i] = 0;
        board->piece_count[colour] = n;
        // Stable insertion sort, highest type first: king, queens, rooks, bishops, knights.
        for (int i = 1; i < n; i++) {
            int s = list[i];
            int type = type_of_piece[board->squares[s]];
            int j = i;
            while (j > 0 && type_of_piece[board->squares[list[j - 1]]] < type) {
                list[j] = list[j - 1];
                j--;
            }
            list[j] = s;
        }
        // The sort moved entries, so the indexes stored while collecting are out of date and are
        // written again.
        for (int i = 0; i < n; i++) board->list_index[list[i]] = i;

        int* pawns = board->pawn_list[colour];
        int pawn = colour == WHITE ? WP : BP;
        int np = 0;
        for (int f = 0; f < 16; f++) board->pawn_file_bits[colour][f] = 0;
        for (int i = 0; i < 64; i++) {
            int s = square_of_sq64[i];
            if (board->squares[s] != pawn) continue;
            men++;
            if (on_back_rank[s]) illegal("a pawn stands on the first or last rank");
            if (np == 8) {
                illegal("a side has more than 8 pawns");
                continue;
            }
            pawns[np] = s;
            board->list_index[s] = np;
            np++;
            board->man_count++;
            board->kind_count[kind12_of_piece[pawn]]++;
            // Each square is visited once, so the exclusive or only ever sets bits here. A white
            // pawn on e2 (0x58) sets the value 2 in column 8.
            board->pawn_file_bits[colour][s & 15] ^= pawn_rank_bit_of(colour, s);
        }
        for (int i = np; i < 16; i++) pawns[i] = 0;
        board->pawn_count[colour] = np;
        // Both list limits can hold while the total is too high: ten pieces and seven pawns pass
        // them but make 17 men.
        if (men > 16) illegal("a side has more than 16 men");
    }

    board->last_capture_square = 0;
    board->last_moved_piece = 0;
    board->pst_opening = board->pst_endgame = 0;
    for (int colour = WHITE; colour <= BLACK; colour++) {
        for (int i = 0; i < board->piece_count[colour]; i++) {
            int s = board->piece_list[colour][i];
            int k = kind12_of_piece[board->squares[s]];
            board->pst_opening += pst[k][sq64_of_square[s]][0];
            board->pst_endgame += pst[k][sq64_of_square[s]][1];
        }
        for (int i = 0; i < board->pawn_count[colour]; i++) {
            int s = board->pawn_list[colour][i];
            int k = kind12_of_piece[board->squares[s]];
            board->pst_opening += pst[k][sq64_of_square[s]][0];
            board->pst_endgame += pst[k][sq64_of_square[s]][1];
        }
    }

    // The keys of the moves counted by the clock are not known, so those entries are zero and the
    // history is as long as the clock says.
    for (int i = 0; i < board->fifty_count; i++) board->key_history[i] = 0;
    board->history_count = board->fifty_count;

    // Must come before board_compute_key, which mixes in the castling rights: a right dropped here
    // would otherwise remain in the hash key.
    derive_castling(board);
    board->hash_key = board_compute_key(board);
    board->pawn_key = board_compute_pawn_key(board);
    board->material_key = board_compute_material_key(board);

    // The side not to move must not be in check.
    if (legal) {
        // Needs a position found legal so far. With no king, entry 0 could be another piece or 0,
        // and from 0 the pawn lookup for White would start at index -16.
        int me = board->side_to_move;
        int k = king_square(board, me ^ 1);
        int pawn = me == WHITE ? WP : BP;
        int behind = k - pawn_step(me);
        if (board->squares[behind + 1] == pawn || board->squares[behind - 1] == pawn ||
            board_is_attacked(board, k, me)) {
            illegal("the side not to move is in check");
        }
    }
    // More than two checkers cannot arise in a game; the check record holds two.
    if (legal && checker_count(board) > 2) illegal("more than two men give check");
    return legal;
}

// Entries are joined by exclusive or, so the order of the squares does not matter and a change of
// one man can be applied by toggling its entries. The turn entry is mixed in when White is to
// move.
uint64_t board_compute_key(const Board* board) {
    uint64_t key = 0;
    for (int i = 0; i < 64; i++) {
        int s = square_of_sq64[i];
        int code = board->squares[s];
        if (code != EMPTY && kind12_of_piece[code] >= 0) key ^= piece_key(code, s);
    }
    key ^= castle_key[board->castle_rights & 15];
    if (board->ep_square != 0) key ^= ep_key_of_square(board->ep_square);
    if (board->side_to_move == WHITE) key ^= random64[RANDOM_TURN];
    return key;
}

// Depends on the pawns alone: positions that differ only in pieces, side to move or rights share
// this key.
uint64_t board_compute_pawn_key(const Board* board) {
    uint64_t key = 0;
    for (int i = 0; i < 64; i++) {
        int s = square_of_sq64[i];
        int code = board->squares[s];
        if (code == WP || code == BP) key ^= piece_key(code, s);
    }
    return key;
}

uint64_t board_compute_material_key(const Board* board) {
    uint64_t key = 0;
    for (int k = 0; k < 12; k++) {
        // Each man of a kind has its own entry: two white knights mix in (2, 0) and (2, 1), so
        // losing one removes just the second. The counts must already be filled in.
        for (int n = 0; n < board->kind_count[k] && n < 16; n++) key ^= material_key_entry(k, n);
    }
    return key;
}

// K, Q, k or q for the outermost rook on its side, the rook's file letter otherwise.
static char castling_letter(const Board* board, int index) {
    const int colour = index / 2;
    const bool long_side = index & 1;
    const int rook = board->castle_rook[index];
    const int rook_code = colour == WHITE ? WR : BR;
    bool outermost = true;
    // Called only for a right that is held, whose rook derive_castling found on the board, so the
    // scan from the edge meets its file. With rooks on a1 and b1 and the right on b1, a1 clears
    // the flag and the letter is B.
    for (int file = long_side ? 0 : 7; file != square_file(rook); file += long_side ? 1 : -1) {
        if (board->squares[square_make(file, rank_of_colour(colour))] == rook_code) outermost = false;
    }
    const char letter = outermost ? (long_side ? 'q' : 'k') : (char)('a' + square_file(rook));
    return colour == WHITE ? (char)(letter - 'a' + 'A') : letter;
}

int board_to_fen(const Board* board, char* out, int size) {
    // Large enough for the longest text: 64 squares and 7 slashes, the side with its spaces, four
    // castling letters, a space, two en-passant characters and the final zero make 82.
    char text[128];
    int n = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            int code = board->squares[square_make(file, rank)];
            if (code == EMPTY) {
                empty++;
                continue;
            }
            if (empty) text[n++] = (char)('0' + empty);
            empty = 0;
            text[n++] = piece_to_char(code);
        }
        if (empty) text[n++] = (char)('0' + empty);
        if (rank > 0) text[n++] = '/';
    }
    text[n++] = ' ';
    text[n++] = board->side_to_move == WHITE ? 'w' : 'b';
    text[n++] = ' ';
    if (board->castle_rights == 0) text[n++] = '-';
    for (int index = 0; index < 4; index++) {
        if (board->castle_rights & (1 << index)) text[n++] = castling_letter(board, index);
    }
    text[n++] = ' ';
    if (board->ep_square) {
        text[n++] = (char)('a' + square_file(board->ep_square));
        text[n++] = (char)('1' + square_rank(board->ep_square));
    } else {
        text[n++] = '-';
    }
    text[n] = '\0';
    // The Board holds no move number, so 1 is written. The result is the full length even when
    // size is too small and the text was cut, so a caller can compare the two.
    return snprintf(out, (size_t)size, "%s %d 1", text, board->fifty_count);
}
