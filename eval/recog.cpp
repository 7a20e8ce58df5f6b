#include "eval/recog.h"

#include "board/attack.h"
#include "board/movegen.h"
#include "board/see.h"
#include "shell/measure.h"

// Rank index 4..11 of a mailbox square, and the same counted from `colour`'s side.
static inline int row_of(int s) { return s >> 4; }
static inline int col_of(int s) { return s & 15; }
static inline int relative_row(int s, int colour) { return colour == WHITE ? s >> 4 : 15 - (s >> 4); }
static inline int square_colour(int s) { return ((s & 15) + (s >> 4)) & 1; }
// King steps between two squares (0 from a square to itself).
static inline int dist(int a, int b) { return king_distance(a - b); }

constexpr int COL_A = 4, COL_H = 11;
constexpr int ROW_2 = 5, ROW_5 = 8, ROW_6 = 9, ROW_7 = 10;
constexpr int SQ_A8_ROW = 11;

// A small endgame seen with the pawn's side as white, promoting on rank 8 of
// files a..d. `strong` is the side that owns the pawn.
struct NormalEnding {
    int pawn;
    int strong_king;
    int weak_king;
    int strong_piece;  // its one piece besides the king and pawn, or 0
    int weak_piece;    // the other side's one piece, or 0
    bool weak_to_move;
};

static inline int flip_ranks(int s) { return s ^ 0xF0; }
static inline int flip_files(int s) { return s ^ 0x0F; }

static NormalEnding normalise(const Board* b, int strong) {
    const int weak = strong ^ 1;
    const int rank_mask = strong == WHITE ? 0 : 0xF0;
    int pawn = b->pawn_list[strong][0] ^ rank_mask;
    const int file_mask = col_of(pawn) >= 8 ? 0x0F : 0;
    auto map = [&](int s) { return s == 0 ? 0 : s ^ rank_mask ^ file_mask; };
    NormalEnding e;
    e.pawn = pawn ^ file_mask;
    e.strong_king = map(king_square(b, strong));
    e.weak_king = map(king_square(b, weak));
    e.strong_piece = map(b->piece_list[strong][1]);
    e.weak_piece = map(b->piece_list[weak][1]);
    e.weak_to_move = b->side_to_move == weak;
    return e;
}

bool kpk_draw(int pawn, int attacking_king, int defending_king, bool defender_to_move) {
    const int p = pawn, a = attacking_king, d = defending_king;
    const int rank = row_of(p);
    bool draw;
    if (d == p + 16) {
        const bool behind_diagonal = a == p - 15 || a == p - 17;
        draw = rank < ROW_7 || (defender_to_move && !behind_diagonal) || (!defender_to_move && behind_diagonal);
    } else if (d == p + 32) {
        draw = rank < ROW_6 || defender_to_move || (a != p - 1 && a != p + 1);
    } else {
        const bool beside = a == p - 1 || a == p + 1;
        const bool in_front = rank < ROW_5 && (a == p + 15 || a == p + 16 || a == p + 17);
        draw = (beside || in_front) && d == a + 32 && !defender_to_move;
    }
    if (draw) return true;
    if (col_of(p) != COL_A) return false;
    if (dist(d, square_make(0, 7)) <= 1) return true;
    // The attacking king shut in ahead of its rook's pawn by the defender on
    // the c-file. Only a king in front of the pawn is shut in: one behind it
    // lets the pawn run.
    const int pawn_rank = rank == ROW_2 ? rank + 1 : rank;
    return col_of(a) == COL_A && row_of(a) > rank && col_of(d) == COL_A + 2 && pawn_rank < row_of(d);
}

bool kbpk_draw(int pawn, int bishop, int defending_king) {
    const int corner = square_make(0, 7);
    return col_of(pawn) == COL_A && dist(defending_king, corner) <= 1 &&
           square_colour(bishop) != square_colour(corner);
}

bool recog_draw_quiescence(const Board* board, int thread) {
    MaterialInfo mi;
    material_get(&mi, board, thread);
    if ((mi.flags & MAT_FLAG_RECOG_DRAW) == 0) return false;
    switch (mi.recog) {
    case MAT_KK:
    case MAT_KBK:
    case MAT_KKB:
    case MAT_KNK:
    case MAT_KKN:
        return true;
    case MAT_KPK:
    case MAT_KKP: {
        const NormalEnding e = normalise(board, mi.recog == MAT_KPK ? WHITE : BLACK);
        return kpk_draw(e.pawn, e.strong_king, e.weak_king, e.weak_to_move);
    }
    case MAT_KBKB:
        return square_colour(board->piece_list[WHITE][1]) == square_colour(board->piece_list[BLACK][1]);
    case MAT_KBPK:
    case MAT_KKBP: {
        const NormalEnding e = normalise(board, mi.recog == MAT_KBPK ? WHITE : BLACK);
        return kbpk_draw(e.pawn, e.strong_piece, e.weak_king);
    }
    }
    return false;
}

bool recog_draw(const Board* board, int thread) {
    if (board->man_count >= 5) return false;
    return recog_draw_quiescence(board, thread);
}

// ---- Drawish small endgames: the side with the extra material can hardly win ----

// Squares the pawn must still cross, from the one in front of it to the
// promotion square (normalised: upwards).
static inline bool on_path(int pawn, int s) { return col_of(s) == col_of(pawn) && row_of(s) > row_of(pawn); }

// Does a piece of the weaker side cover a square the pawn must cross, so that
// it can give itself up for the pawn? A double step jumps the third rank.
static bool minor_covers_path(const Board* b, const NormalEnding& e, int piece, int code, int strong) {
    const int rank_mask = strong == WHITE ? 0 : 0xF0;
    const int file_mask = col_of(b->pawn_list[strong][0]) >= 8 ? 0x0F : 0;
    const int skipped = row_of(e.pawn) == ROW_2 ? e.pawn + 16 : 0;
    if (on_path(e.pawn, piece)) return true;
    for (int s = e.pawn + 16; row_of(s) <= SQ_A8_ROW; s += 16) {
        if (s == skipped) continue;
        // Attacks are tested on the real board, so map back.
        const int real_s = s ^ rank_mask ^ file_mask;
        const int real_piece = piece ^ rank_mask ^ file_mask;
        if (piece_attacks(b, code, real_piece, real_s)) return true;
    }
    return false;
}

// Queen against a pawn on its seventh rank on a rook's or bishop's file, its
// king beside the pawn and the promotion square, the queen's king too far to
// help: the known stalemate defences. Too far means at least 5 king steps from
// the queening square with the pawn's side to move, at least 6 with the
// queen's side to move (its king gains a step).
static bool queen_pawn_drawish(const NormalEnding& e) {
    const int col = col_of(e.pawn);
    if (row_of(e.pawn) != ROW_7 || (col != COL_A && col != COL_A + 2)) return false;
    const int promo = e.pawn + 16;
    // A king on the queening square blocks its own pawn and may be mated there.
    if (dist(e.strong_king, e.pawn) > 1 || dist(e.strong_king, promo) != 1) return false;
    return dist(e.weak_king, promo) - (e.weak_to_move ? 1 : 0) >= 5;
}

// Does a rook on `rook` reach (or hold) `target` past the other men of the ending?
static bool rook_sees(const NormalEnding& e, int rook, int target) {
    if (row_of(rook) != row_of(target) && col_of(rook) != col_of(target)) return false;
    if (rook == target) return true;  // standing on it stops the pawn as well
    const int step = line_step(target - rook);
    for (int s = rook + step; s != target; s += step) {
        if (s == e.pawn || s == e.strong_king || s == e.weak_king) return false;
    }
    return true;
}

// Rook against a far-advanced pawn held by its king, the rook's king too far away
// and not in front of the pawn; on the seventh the rook must already watch the
// queening square. Too far means at least 4 king steps from the pawn with the
// pawn's side to move, at least 5 with the rook's side to move.
static bool rook_pawn_drawish(const NormalEnding& e) {
    if (row_of(e.pawn) < ROW_6 || dist(e.strong_king, e.pawn) > 1) return false;
    if (on_path(e.pawn, e.weak_king)) return false;
    if (row_of(e.pawn) == ROW_7 && !rook_sees(e, e.weak_piece, e.pawn + 16)) return false;
    return dist(e.weak_king, e.pawn) - (e.weak_to_move ? 1 : 0) >= 4;
}

// A minor piece against a pawn: the defender's king blocks the pawn's file, or
// the bishop covers a square of its path (it can always give itself up), or the
// knight covers the last squares with its king near.
static bool minor_pawn_drawish(const Board* b, const NormalEnding& e, int strong) {
    if (on_path(e.pawn, e.weak_king)) return true;
    const int weak_piece_real = b->piece_list[strong ^ 1][1];
    const int code = b->squares[weak_piece_real];
    if (type_of_piece[code] == TYPE_BISHOP) return minor_covers_path(b, e, e.weak_piece, code, strong);
    const int front = e.pawn + 16;
    if (dist(e.weak_king, front) > 2) return false;
    return on_path(e.pawn, e.weak_piece) || minor_covers_path(b, e, e.weak_piece, code, strong);
}

// Rook and pawn against rook: the defender's king in front of the pawn, or in the
// corner against a rook's pawn. Against a pawn beyond the fifth rank, or with
// the defender on its back rank, the attacking king must keep its distance, or
// a mate on the back rank threatens.
static bool rook_pawn_rook_drawish(const NormalEnding& e) {
    const bool back_rank = row_of(e.weak_king) == SQ_A8_ROW;
    if ((row_of(e.pawn) > ROW_5 || back_rank) && dist(e.strong_king, e.weak_king) <= 2) return false;
    if (on_path(e.pawn, e.weak_king)) return true;
    return col_of(e.pawn) == COL_A && dist(e.weak_king, square_make(0, 7)) <= 1;
}

// Bishop and pawn against bishop: the defender's king blocks the file on a square
// the other bishop cannot attack; or, with bishops of opposite colours, the
// defender's king or bishop stops the pawn.
static bool bishop_pawn_bishop_drawish(const Board* b, const NormalEnding& e, int strong) {
    const bool opposite = square_colour(e.strong_piece) != square_colour(e.weak_piece);
    if (on_path(e.pawn, e.weak_king) && (opposite || square_colour(e.weak_king) != square_colour(e.strong_piece)))
        return true;
    if (!opposite) return false;
    const int code = b->squares[b->piece_list[strong ^ 1][1]];
    return minor_covers_path(b, e, e.weak_piece, code, strong);
}

// The drawish rules judge quiet positions: a check, a piece won (a piece left
// hanging) or a pawn promoting at once is for the search to resolve.
static bool ending_is_quiet(const Board* b) {
    if (board_in_check(b)) return false;
    MoveList list;
    list.size = 0;
    movegen_captures(&list, b);
    for (int i = 0; i < list.size; i++) {
        const int move = list.move[i];
        if (move_is_promotion(move)) {
            if (see_move(move, b) >= 0) return false;
        } else if (!piece_is_pawn(b->squares[move_to(move)]) && see_move(move, b) > 0) {
            return false;
        }
    }
    return true;
}

static bool ending_drawish(const Board* b, int recog) {
    // The measured alternative keeps only the knight's corner rule below.
    if (measure_alt(MEASURE_ALT_DRAW_RULES) && recog != MAT_KNPK && recog != MAT_KKNP) return false;
    if (!ending_is_quiet(b)) return false;
    switch (recog) {
    case MAT_KQKP: return queen_pawn_drawish(normalise(b, BLACK));
    case MAT_KPKQ: return queen_pawn_drawish(normalise(b, WHITE));
    case MAT_KRKP: return rook_pawn_drawish(normalise(b, BLACK));
    case MAT_KPKR: return rook_pawn_drawish(normalise(b, WHITE));
    case MAT_KBKP:
    case MAT_KNKP: return minor_pawn_drawish(b, normalise(b, BLACK), BLACK);
    case MAT_KPKB:
    case MAT_KPKN: return minor_pawn_drawish(b, normalise(b, WHITE), WHITE);
    // Like every rule here this one waits for a quiet position: with the pawn
    // on a7 and the defender near a8, a8=Q+ guarded by the knight, a check or
    // a knight left en prise decide the game before the corner can hold.
    case MAT_KNPK:
    case MAT_KKNP: {
        const NormalEnding e = normalise(b, recog == MAT_KNPK ? WHITE : BLACK);
        return e.pawn == square_make(0, 6) && dist(e.weak_king, square_make(0, 7)) <= 1;
    }
    case MAT_KRPKR: return rook_pawn_rook_drawish(normalise(b, WHITE));
    case MAT_KRKRP: return rook_pawn_rook_drawish(normalise(b, BLACK));
    case MAT_KBPKB: return bishop_pawn_bishop_drawish(b, normalise(b, WHITE), WHITE);
    case MAT_KBKBP: return bishop_pawn_bishop_drawish(b, normalise(b, BLACK), BLACK);
    }
    return false;
}

static inline int promotion_square(int col, int colour) { return colour == WHITE ? 0xB0 + col : 0x40 + col; }

static inline void lower(int* mul, int value) {
    if (*mul > value) *mul = value;
}

void eval_draw(const Board* board, const MaterialInfo* mi, const PawnInfo* pi, int mul[2]) {
    for (int c = WHITE; c <= BLACK; c++) {
        const int o = c ^ 1;
        const int flags = mi->cflags[c];
        const int their_king = king_square(board, o);
        const int single = pi->single_file[c];
        const int col = single & 15;
        const int front_row = single >> 4;
        if ((flags & CFLAG_BISHOPS_ONLY) && single != 0 && (col == COL_A || col == COL_H)) {
            const int promo = promotion_square(col, c);
            if (dist(their_king, promo) <= 1) {
                bool right_bishop = false;
                for (const int* p = board->piece_list[c] + 1; *p != 0; p++) {
                    if (type_of_piece[board->squares[*p]] == TYPE_BISHOP &&
                        square_colour(*p) == square_colour(promo))
                        right_bishop = true;
                }
                if (!right_bishop) lower(&mul[c], 0);
            }
        }
        if ((flags & CFLAG_ONE_BISHOP) && single != 0 && col_of(their_king) == col &&
            relative_row(their_king, c) > front_row) {
            const int bishop = board->piece_list[c][1];
            const bool matches = bishop != 0 && square_colour(bishop) == square_colour(their_king);
            if (!matches) lower(&mul[c], 1);
        }
        if (flags & CFLAG_KNP) {
            const int pawn = board->pawn_list[c][0];
            if (col_of(their_king) == col_of(pawn) && relative_row(their_king, c) > relative_row(pawn, c) &&
                relative_row(pawn, c) <= ROW_6)
                lower(&mul[c], 1);
        }
    }
    if (mi->recog != MAT_NONE && ending_drawish(board, mi->recog)) {
        lower(&mul[WHITE], 1);
        lower(&mul[BLACK], 1);
    }
}
