// FEN reading and writing, and the from-scratch derivation of every redundant
// field of the Board.
#include <cstdio>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"
#include "eval/pst.h"

static void report_bad_fen(int pos) { fprintf(stderr, "board_from_fen(): bad FEN (pos=%d)\n", pos); }
static void report_other_rook_file(int pos) {
    fprintf(stderr,
            "board_from_fen(): castling with a rook on this file is not supported, right dropped (pos=%d)\n",
            pos);
}
static void report_illegal() { fprintf(stderr, "board_init_list(): illegal position\n"); }

// Keeps the first fault of a refused position as its reason.
static void note_fault(const char** fault, const char* reason) {
    if (fault != nullptr && *fault == nullptr) *fault = reason;
}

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

// Reads the FEN left to right; `at` never reads past the end of the text.
bool board_from_fen(Board* board, const char* fen, const char** refusal) {
    const int len = (int)strlen(fen);
    auto at = [&](int p) { return p < len ? fen[p] : '\0'; };
    int pos = 0;
    if (refusal != nullptr) *refusal = nullptr;

    memset(board, 0, sizeof *board);
    for (int s = 0; s < 256; s++) board->squares[s] = square_on_board(s) ? EMPTY : EDGE;
    board->side_to_move = -1;

    // Placement, rank 8 first.
    for (int rank = 7; rank >= 0; rank--) {
        int file = 0;
        while (file < 8) {
            char c = at(pos);
            if (c >= '1' && c <= '8') {
                int run = c - '0';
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
    if (c != '\0') pos++;
    if (at(pos) == ' ') {
        pos++;
    } else {
        report_bad_fen(pos);
    }

    // Castling, letters in the fixed order K, Q, k, q; the file letters of the
    // h and a rooks (H, A, h, a) stand for the same rights, so that X-FEN and
    // file-letter FEN of standard positions read alike. A file letter naming a
    // rook on another file asks for a castling this board does not play yet:
    // it is reported and read past, and the right is not granted, so the rest
    // of the text still reads as it was meant.
    const uint8_t* sq = board->squares;
    if (at(pos) == '-') {
        pos++;
    } else {
        if (at(pos) == 'K' || at(pos) == 'H') {
            pos++;
            if (sq[SQ_E1] == WK && sq[SQ_H1] == WR) board->castle_rights |= CASTLE_WHITE_SHORT;
        }
        if (at(pos) == 'Q' || at(pos) == 'A') {
            pos++;
            if (sq[SQ_E1] == WK && sq[SQ_A1] == WR) board->castle_rights |= CASTLE_WHITE_LONG;
        }
        while (at(pos) >= 'B' && at(pos) <= 'G') {
            report_other_rook_file(pos);
            pos++;
        }
        if (at(pos) == 'k' || at(pos) == 'h') {
            pos++;
            if (sq[SQ_E8] == BK && sq[SQ_H8] == BR) board->castle_rights |= CASTLE_BLACK_SHORT;
        }
        if (at(pos) == 'q' || at(pos) == 'a') {
            pos++;
            if (sq[SQ_E8] == BK && sq[SQ_A8] == BR) board->castle_rights |= CASTLE_BLACK_LONG;
        }
        while (at(pos) >= 'b' && at(pos) <= 'g') {
            report_other_rook_file(pos);
            pos++;
        }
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
        char wanted = board->side_to_move == WHITE ? '6' : '3';
        if (board->side_to_move < 0 || r != wanted) {
            report_bad_fen(pos);
            good = false;
        }
        if (r != '\0') pos++;
        if (good) {
            int me = board->side_to_move;
            int target = square_make(f - 'a', r - '1');
            int pushed = target ^ 0x10;
            int my_pawn = me == WHITE ? WP : BP;
            int their_pawn = me == WHITE ? BP : WP;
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
            if (n > FEN_FIFTY_MAX) n = FEN_FIFTY_MAX + 1;
        }
        board->fifty_count = n > FEN_FIFTY_MAX ? FEN_FIFTY_MAX : n;
    }

    if (board->side_to_move < 0) board->side_to_move = WHITE;  // keeps the derivation in bounds
    bool legal = board_init_list(board, refusal);
    return legal && side_known;
}

static int pawn_rank_bit_of(int colour, int s) {
    int rank = square_rank(s);
    return 1 << (colour == WHITE ? rank : 7 - rank);
}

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
            board->pawn_file_bits[colour][s & 15] ^= pawn_rank_bit_of(colour, s);
        }
        for (int i = np; i < 16; i++) pawns[i] = 0;
        board->pawn_count[colour] = np;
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

    for (int i = 0; i < board->fifty_count; i++) board->key_history[i] = 0;
    board->history_count = board->fifty_count;

    board->hash_key = board_compute_key(board);
    board->pawn_key = board_compute_pawn_key(board);
    board->material_key = board_compute_material_key(board);

    // The side not to move must not be in check.
    if (legal) {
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
        for (int n = 0; n < board->kind_count[k] && n < 16; n++) key ^= material_key_entry(k, n);
    }
    return key;
}

int board_to_fen(const Board* board, char* out, int size) {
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
    if (board->castle_rights & CASTLE_WHITE_SHORT) text[n++] = 'K';
    if (board->castle_rights & CASTLE_WHITE_LONG) text[n++] = 'Q';
    if (board->castle_rights & CASTLE_BLACK_SHORT) text[n++] = 'k';
    if (board->castle_rights & CASTLE_BLACK_LONG) text[n++] = 'q';
    text[n++] = ' ';
    if (board->ep_square) {
        text[n++] = (char)('a' + square_file(board->ep_square));
        text[n++] = (char)('1' + square_rank(board->ep_square));
    } else {
        text[n++] = '-';
    }
    text[n] = '\0';
    return snprintf(out, (size_t)size, "%s %d 1", text, board->fifty_count);
}
