// Pseudo-legal generators. Men are visited in list order (pieces king first,
// then pawns), steps in step-list order, pawn captures left before right, then
// pushes; promotions come as queen, knight, rook, bishop. The search relies on
// these orders for moves of equal score.
#include "board/movegen.h"

#include <initializer_list>

#include "board/legal.h"

static const int promotion_flags[4] = {0xB000, 0x8000, 0xA000, 0x9000};

static inline void push(MoveList* list, int from, int to) {
    list->move[list->size++] = move_make(from, to);
}

static inline void push_flags(MoveList* list, int from, int to, int flags) {
    list->move[list->size++] = move_make_flags(from, to, flags);
}

static inline void push_pawn(MoveList* list, int from, int to) {
    if (on_back_rank[to]) {
        for (int f : promotion_flags) push_flags(list, from, to, f);
    } else {
        push(list, from, to);
    }
}

// The only men in the piece lists that are not sliders are knights and kings,
// both with eight steps: a fixed count lets the loops unroll.
constexpr int LEAPER_STEPS = 8;

static inline int relative_row(int colour, int s) { return colour == WHITE ? s >> 4 : 15 - (s >> 4); }
enum { ROW_SECOND = 5, ROW_FOURTH = 7, ROW_SEVENTH = 10 };

void movegen_all(MoveList* list, const Board* board) {
    list->size = 0;
    const uint8_t* sq = board->squares;
    const int me = board->side_to_move;
    const int enemy = colour_bit(me ^ 1);
    for (const int* p = board->piece_list[me]; *p != 0; p++) {
        int f = *p;
        int code = sq[f];
        const int* steps = steps_of_piece[code];
        if (piece_is_slider(code)) {
            for (; *steps != 0; steps++) {
                int t = f + *steps;
                while (sq[t] == EMPTY) {
                    push(list, f, t);
                    t += *steps;
                }
                if (sq[t] & enemy) push(list, f, t);
            }
        } else {
            for (int i = 0; i < LEAPER_STEPS; i++) {
                int t = f + steps[i];
                if (sq[t] == EMPTY || (sq[t] & enemy)) push(list, f, t);
            }
        }
    }
    const int s = pawn_step(me);
    for (const int* p = board->pawn_list[me]; *p != 0; p++) {
        int f = *p;
        if (sq[f + s - 1] & enemy) push_pawn(list, f, f + s - 1);
        if (sq[f + s + 1] & enemy) push_pawn(list, f, f + s + 1);
        if (sq[f + s] == EMPTY) {
            push_pawn(list, f, f + s);
            if (relative_row(me, f) == ROW_SECOND && sq[f + 2 * s] == EMPTY) push(list, f, f + 2 * s);
        }
    }
    if (board->ep_square != 0) movegen_en_passant(list, board, board->ep_square);
    movegen_castles(list, board);
}

// The capture at the first man met along the ray direction `d` (0..3 lead to
// lower sq64 indexes), when that man is an enemy: written always, kept only then.
// The list has room: a list of captures stays far below its size.
static inline uint16_t* ray_capture(uint16_t* out, uint64_t blockers, uint64_t theirs, int f64, int d) {
    const int t64 = d < 4 ? 63 - __builtin_clzll(blockers | 1) : __builtin_ctzll(blockers | (1ull << 63));
    *out = move_make_sq64(f64, t64);
    return out + (((theirs & blockers) >> t64) & 1);
}

void movegen_captures(MoveList* list, const Board* board) {
    const uint8_t* sq = board->squares;
    const int me = board->side_to_move;
    const int enemy = colour_bit(me ^ 1);
    const uint64_t theirs = board->colour_occupied[me ^ 1];
    const uint64_t occupied = board->occupied;
    // Written through a local pointer: the size stays out of memory until the end.
    uint16_t* out = list->move + list->size;
    // The list holds the king, then queens, rooks, bishops and knights (codes
    // descending): one loop per kind, each without a test of the kind. A ray
    // is read off the occupancy at once instead of walked square by square,
    // the directions in step-list order; ascending leaper bits follow theirs.
    const int* p = board->piece_list[me];
    int f64 = sq64_of_square[*p++];
    for (uint64_t targets = king_attacks_table[f64] & theirs; targets != 0; targets &= targets - 1) {
        *out++ = move_make_sq64(f64, __builtin_ctzll(targets));
    }
    for (; *p != 0 && sq[*p] >= WQ; p++) {
        f64 = sq64_of_square[*p];
        const uint64_t* rays = ray_beyond_table[f64];
        for (int d = 0; d < 8; d++) out = ray_capture(out, rays[d] & occupied, theirs, f64, d);
    }
    for (; *p != 0 && sq[*p] >= WR; p++) {
        f64 = sq64_of_square[*p];
        const uint64_t* rays = ray_beyond_table[f64];
        for (int d : {1, 3, 4, 6}) out = ray_capture(out, rays[d] & occupied, theirs, f64, d);
    }
    for (; *p != 0 && sq[*p] >= WB; p++) {
        f64 = sq64_of_square[*p];
        const uint64_t* rays = ray_beyond_table[f64];
        for (int d : {0, 2, 5, 7}) out = ray_capture(out, rays[d] & occupied, theirs, f64, d);
    }
    for (; *p != 0; p++) {
        f64 = sq64_of_square[*p];
        for (uint64_t targets = knight_attacks_table[f64] & theirs; targets != 0; targets &= targets - 1) {
            *out++ = move_make_sq64(f64, __builtin_ctzll(targets));
        }
    }
    const int s = pawn_step(me);
    for (const int* p = board->pawn_list[me]; *p != 0; p++) {
        int f = *p;
        for (int t : {f + s - 1, f + s + 1}) {
            if (!(sq[t] & enemy)) continue;
            if (on_back_rank[t]) {
                for (int flags : promotion_flags) *out++ = move_make_flags(f, t, flags);
            } else {
                *out++ = move_make(f, t);
            }
        }
        if (relative_row(me, f) == ROW_SEVENTH && sq[f + s] == EMPTY) {
            for (int flags : promotion_flags) *out++ = move_make_flags(f, f + s, flags);
        }
    }
    list->size = (int)(out - list->move);
}

void movegen_quiets(MoveList* list, const Board* board) {
    const uint8_t* sq = board->squares;
    const int me = board->side_to_move;
    for (const int* p = board->piece_list[me]; *p != 0; p++) {
        int f = *p;
        int code = sq[f];
        const int* steps = steps_of_piece[code];
        if (piece_is_slider(code)) {
            for (; *steps != 0; steps++) {
                for (int t = f + *steps; sq[t] == EMPTY; t += *steps) push(list, f, t);
            }
        } else {
            for (int i = 0; i < LEAPER_STEPS; i++) {
                if (sq[f + steps[i]] == EMPTY) push(list, f, f + steps[i]);
            }
        }
    }
    const int s = pawn_step(me);
    for (const int* p = board->pawn_list[me]; *p != 0; p++) {
        int f = *p;
        int row = relative_row(me, f);
        if (row == ROW_SEVENTH || sq[f + s] != EMPTY) continue;
        push(list, f, f + s);
        if (row == ROW_SECOND && sq[f + 2 * s] == EMPTY) push(list, f, f + 2 * s);
    }
}

// One rule for both chess and Chess960: the king goes to the g or c file and
// the rook to the f or d file, over squares empty but for the two of them; no
// square the king crosses may be attacked. Its start is not (castling is
// never generated in check) and its target is left to the legality test,
// except for the one attack that test cannot see: along the rank through the
// rook's start square, which the rook shields until it moves.
void movegen_castles(MoveList* list, const Board* board) {
    const uint8_t* sq = board->squares;
    const int me = board->side_to_move;
    const int opp = me ^ 1;
    if ((board->castle_rights & (me == WHITE ? 3 : 12)) == 0) return;
    const int king = king_square(board, me);
    const int rank_a = me == WHITE ? SQ_A1 : SQ_A8;
    for (bool long_side : {false, true}) {
        const int index = castle_index(me, long_side);
        if (!(board->castle_rights & (1 << index)) || (board->occupied & board->castle_empty[index])) continue;
        const int target = rank_a + (long_side ? 2 : 6);
        const int step = target > king ? 1 : -1;
        bool crossed_attacked = false;
        for (int s = king + step; king != target && s != target && !crossed_attacked; s += step) {
            crossed_attacked = board_is_attacked(board, s, opp);
        }
        if (crossed_attacked) continue;
        const int rook = board->castle_rook[index];
        const int outward = long_side ? -1 : 1;
        int s = target + outward;
        while (sq[s] == EMPTY || s == king || s == rook) s += outward;
        if ((sq[s] & colour_bit(opp)) && (sq[s] & PIECE_ROOK_BIT)) continue;
        push_flags(list, king, target, MOVE_CASTLE);
    }
}

void movegen_en_passant(MoveList* list, const Board* board, int square) {
    int me = board->side_to_move;
    int pawn = me == WHITE ? WP : BP;
    int behind = square - pawn_step(me);
    if (board->squares[behind + 1] == pawn) push_flags(list, behind + 1, square, MOVE_EN_PASSANT);
    if (board->squares[behind - 1] == pawn) push_flags(list, behind - 1, square, MOVE_EN_PASSANT);
}

void movegen_quiet_checks(MoveList* list, const Board* board) {
    const uint8_t* sq = board->squares;
    const int me = board->side_to_move;
    const int own = colour_bit(me);
    const int k = king_square(board, me ^ 1);
    const int s = pawn_step(me);
    const int* pieces = board->piece_list[me];

    // Men that mask one of our sliders' lines to the enemy king.
    int candidates[17];
    int candidate_count = 0;
    for (int i = 1; pieces[i] != 0; i++) {
        int f = pieces[i];
        if (!(sq[f] & attacker_mask(k - f) & PIECE_SLIDER_MASK)) continue;
        int d = line_step(k - f);
        int b = f + d;
        while (sq[b] == EMPTY) b += d;
        if (!(sq[b] & own)) continue;
        int t = b + d;
        while (sq[t] == EMPTY) t += d;
        if (t == k) candidates[candidate_count++] = b;
    }

    for (int i = 0; i < candidate_count; i++) {
        int c = candidates[i];
        int code = sq[c];
        int own_line = line_step(k - c);
        const int* steps = steps_of_piece[code];
        if (piece_is_pawn(code)) {
            int row = relative_row(me, c);
            if (row == ROW_SEVENTH) continue;
            if (sq[c + s] == EMPTY && line_step(k - (c + s)) != own_line) {
                push(list, c, c + s);
                if (row == ROW_SECOND && sq[c + 2 * s] == EMPTY) push(list, c, c + 2 * s);
            }
        } else if (piece_is_slider(code)) {
            for (; *steps != 0; steps++) {
                for (int t = c + *steps; sq[t] == EMPTY; t += *steps) push(list, c, t);
            }
        } else {
            for (; *steps != 0; steps++) {
                int t = c + *steps;
                if (sq[t] == EMPTY && line_step(k - t) != own_line) push(list, c, t);
            }
        }
    }

    // The empty squares from which a bishop's or a rook's line reaches the king:
    // a slider checks from its destination exactly when it lands on one.
    const uint64_t empty = ~board->occupied;
    const int k64 = sq64_of_square[k];
    uint64_t diagonal_checks = 0, straight_checks = 0;
    for (int step : {-17, -15, 15, 17}) diagonal_checks |= board_ray_attacks(board, k64, step);
    for (int step : {-16, -1, 1, 16}) straight_checks |= board_ray_attacks(board, k64, step);
    diagonal_checks &= empty;
    straight_checks &= empty;
    const uint64_t knight_checks = knight_attacks_table[k64] & empty;

    for (int i = 1; pieces[i] != 0; i++) {
        int f = pieces[i];
        bool is_candidate = false;
        for (int j = 0; j < candidate_count; j++) is_candidate |= candidates[j] == f;
        if (is_candidate) continue;
        int code = sq[f];
        const int f64 = sq64_of_square[f];
        if (piece_is_slider(code)) {
            const uint64_t checks = ((code & PIECE_BISHOP_BIT) ? diagonal_checks : 0) |
                                    ((code & PIECE_ROOK_BIT) ? straight_checks : 0);
            // Squares come in the order of the walk out from the man.
            for (const int* steps = steps_of_piece[code]; *steps != 0; steps++) {
                uint64_t targets = board_ray_attacks(board, f64, *steps) & checks;
                if (*steps > 0) {
                    for (; targets != 0; targets &= targets - 1) {
                        list->move[list->size++] = move_make_sq64(f64, __builtin_ctzll(targets));
                    }
                } else {
                    for (; targets != 0; targets ^= 1ull << (63 - __builtin_clzll(targets))) {
                        list->move[list->size++] = move_make_sq64(f64, 63 - __builtin_clzll(targets));
                    }
                }
            }
        } else {
            // Only knights: the king leads the list. Ascending bits follow the step order.
            for (uint64_t targets = knight_attacks_table[f64] & knight_checks; targets != 0; targets &= targets - 1) {
                list->move[list->size++] = move_make_sq64(f64, __builtin_ctzll(targets));
            }
        }
    }

    const int pawn = me == WHITE ? WP : BP;
    for (int target : {k - s + 1, k - s - 1}) {
        if (sq[target] != EMPTY) continue;
        if (sq[target - s] == pawn) {
            push(list, target - s, target);
        } else if (sq[target - s] == EMPTY && sq[target - 2 * s] == pawn &&
                   relative_row(me, target - 2 * s) == ROW_SECOND) {
            push(list, target - 2 * s, target);
        }
    }
}

// Would the king on `k` be attacked after the en-passant capture from `from`
// to `to` that removes the pawn on `taken`? Pawn and knight attacks do not
// change, so only sliders are walked, reading the three changed squares
// through the override.
static bool en_passant_exposes_king(const Board* board, int from, int to, int taken, int k) {
    const uint8_t* sq = board->squares;
    int me = board->side_to_move;
    auto occupied = [&](int s) { return s == to || (s != from && s != taken && sq[s] != EMPTY); };
    for (const int* p = board->piece_list[me ^ 1]; *p != 0; p++) {
        int f = *p;
        int code = sq[f];
        if (!(code & attacker_mask(k - f) & PIECE_SLIDER_MASK)) continue;
        int d = attack_step(k - f);
        int s = f + d;
        while (s != k && !occupied(s)) s += d;
        if (s == k) return true;
    }
    return false;
}

bool en_passant_is_legal(const Board* board, int move) {
    int from = move_from(move), to = move_to(move);
    return !en_passant_exposes_king(board, from, to, to ^ 0x10, king_square(board, board->side_to_move));
}

bool movegen_evasions(MoveList* list, const Board* board, const CheckInfo* checks, bool legal,
                      bool test_only) {
    list->size = 0;
    const uint8_t* sq = board->squares;
    const int me = board->side_to_move;
    const int opp = me ^ 1;
    const int enemy = colour_bit(opp);
    const int k = king_square(board, me);
    const int s = pawn_step(me);

    for (const int* step = steps_of_piece[sq[k]]; *step != 0; step++) {
        if (*step == -checks->step[0] || *step == -checks->step[1]) continue;
        int t = k + *step;
        if (sq[t] != EMPTY && !(sq[t] & enemy)) continue;
        if (legal && board_is_attacked(board, t, opp)) continue;
        if (test_only) return true;
        push(list, k, t);
    }
    if (checks->count >= 2) return false;

    const int q = checks->square[0];
    const int pawn = me == WHITE ? WP : BP;
    auto usable = [&](int man) { return !legal || !board_is_pinned(board, man, me); };

    for (int p : {q - s + 1, q - s - 1}) {
        if (sq[p] != pawn || !usable(p)) continue;
        if (test_only) return true;
        push_pawn(list, p, q);
    }
    const int ep = board->ep_square;
    if (ep != 0 && q == (ep ^ 0x10)) {
        for (int p : {ep - s + 1, ep - s - 1}) {
            if (sq[p] != pawn || !usable(p)) continue;
            // Taking the checker can uncover a slider through its square.
            if (legal && en_passant_exposes_king(board, p, ep, q, k)) continue;
            if (test_only) return true;
            push_flags(list, p, ep, MOVE_EN_PASSANT);
        }
    }
    const int* pieces = board->piece_list[me];
    for (int i = 1; pieces[i] != 0; i++) {
        int f = pieces[i];
        if (!piece_attacks(board, sq[f], f, q) || !usable(f)) continue;
        if (test_only) return true;
        push(list, f, q);
    }
    const int step = checks->step[0];
    if (step != 0) {
        for (int a = k + step; a != q; a += step) {
            if (sq[a - s] == pawn) {
                if (usable(a - s)) {
                    if (test_only) return true;
                    push_pawn(list, a - s, a);
                }
            } else if (sq[a - s] == EMPTY && relative_row(me, a) == ROW_FOURTH && sq[a - 2 * s] == pawn) {
                if (usable(a - 2 * s)) {
                    if (test_only) return true;
                    push(list, a - 2 * s, a);
                }
            }
            for (int i = 1; pieces[i] != 0; i++) {
                int f = pieces[i];
                if (!piece_attacks(board, sq[f], f, a) || !usable(f)) continue;
                if (test_only) return true;
                push(list, f, a);
            }
        }
    }
    return false;
}
