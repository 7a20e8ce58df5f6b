// The staged move sorter, the scorer, killers and history.
#include "search/sort.h"

#include "board/legal.h"
#include "board/see.h"
#include "search/params.h"
#include "shell/measure.h"

alignas(CACHE_LINE_BYTES) Move killers[MAX_THREADS][MAX_PLY][2];
std::atomic<uint32_t> history[HISTORY_SIZE];
std::atomic<uint32_t> history_hit[HISTORY_SIZE];
std::atomic<uint32_t> history_total[HISTORY_SIZE];
alignas(CACHE_LINE_BYTES) bool capture_extended[MAX_THREADS][CAPTURE_EXTENDED_ROW];

// Stage codes of each sequence. Read-only, so every thread keeps its own copy
// of the line in its cache.
static constexpr int8_t stage_sequence[SEQUENCE_COUNT][8] = {
    {STAGE_EVASIONS, STAGE_END},
    {STAGE_HASH, STAGE_GOOD_CAPTURES, STAGE_KILLERS, STAGE_QUIETS, STAGE_BAD_CAPTURES, STAGE_END},
    {STAGE_Q_EVASIONS, STAGE_END},
    {STAGE_Q_CAPTURES, STAGE_Q_CHECKS, STAGE_END},
    {STAGE_Q_CAPTURES, STAGE_END},
};

// A history score above this halves the whole table, keeping it in the sort values' range.
static constexpr uint32_t HISTORY_MAX = 16383;
// A success count reaching this halves its entry before it can overflow.
static constexpr uint32_t HISTORY_COUNT_MAX = 2147450880u;
// An advanced pawn is still worth taking at this loss when the extra-capture flag is set.
static constexpr int EXTRA_CAPTURE_LOSS = -324;
// Relative row on the 16x16 board from which a pawn is within two ranks of promotion.
static constexpr int ADVANCED_PAWN_ROW = 9;

static inline uint32_t load(const std::atomic<uint32_t>& a) { return a.load(std::memory_order_relaxed); }
static inline void store(std::atomic<uint32_t>& a, uint32_t v) { a.store(v, std::memory_order_relaxed); }

void sort_reset() {
    for (int t = 0; t < MAX_THREADS; t++) {
        for (int p = 0; p < MAX_PLY; p++) killers[t][p][0] = killers[t][p][1] = MOVE_NONE;
        for (int p = 0; p <= MAX_PLY; p++) capture_extended[t][p] = false;
    }
    for (int i = 0; i < HISTORY_SIZE; i++) {
        store(history[i], 0);
        store(history_hit[i], 1);
        store(history_total[i], 1);
    }
}

// Rank of a man for MVV/LVA: pawn 1 .. king 6.
static inline int man_rank(int code) { return type_of_piece[code] + 1; }

static inline bool is_capture(const Board* board, int move) {
    return move_victim(board->squares, move) != EMPTY || move_is_en_passant(move);
}

// MVV/LVA value of a capture or promotion.
static int capture_value(const Board* board, int move) {
    if (move_is_en_passant(move)) return 5;
    int victim = board->squares[move_to(move)];
    if (victim == EMPTY) return man_rank(move_promote_piece(move)) - 5;
    return 6 * man_rank(victim) - man_rank(board->squares[move_from(move)]) + 5;
}

void sort_score_list(MoveList* list, const Board* board, int ply, int hash_move, int thread) {
    const Move* k = killers[thread][ply];
    const Move* k2 = ply > 2 ? killers[thread][ply - 2] : nullptr;
    for (int i = 0; i < list->size; i++) {
        int m = list->move[i];
        int v;
        if (m == hash_move) {
            v = SORT_HASH_MOVE;
        } else if (is_capture(board, m) || move_is_promotion(m)) {
            v = capture_value(board, m);
            bool good;
            if (move_is_promotion(m) && move_promo_index(m) != 3) {
                good = false;  // under-promotions
            } else if (!move_is_en_passant(m) && board->squares[move_to(m)] != EMPTY &&
                       value_of_piece[board->squares[move_to(m)]] >= value_of_piece[board->squares[move_from(m)]]) {
                good = true;
            } else {
                good = see_move(m, board) >= 0;
            }
            v += good ? SORT_GOOD_CAPTURE : SORT_BAD_CAPTURE;
        } else if (m == k[0]) {
            v = 4;
        } else if (m == k[1]) {
            v = 2;
        } else if (k2 != nullptr && m == k2[0]) {
            v = 3;
        } else if (k2 != nullptr && m == k2[1]) {
            v = 1;
        } else {
            v = (int)load(history[history_index(board, m)]) + SORT_QUIET;
        }
        list->value[i] = (int16_t)v;
    }
}

void sort_root_list(MoveList* list) {
    for (int i = 1; i < list->size; i++) {
        Move m = list->move[i];
        int16_t v = list->value[i];
        int j = i;
        for (; j > 0 && list->value[j - 1] < v; j--) {
            list->move[j] = list->move[j - 1];
            list->value[j] = list->value[j - 1];
        }
        list->move[j] = m;
        list->value[j] = v;
    }
}

void sort_init(MoveSorter* sorter, Board* board, int hash_move, int depth, int ply, int thread,
               const CheckInfo* checkers, bool extra_capture) {
    sorter->board = board;
    sorter->hash_move = (Move)hash_move;
    sorter->depth = depth;
    sorter->ply = ply;
    sorter->thread = thread;
    sorter->extra_capture = extra_capture;
    sorter->defer_quiet_legality = false;
    sorter->legality_pending = false;
    sorter->S = SORT_VALUE_NONE;
    sorter->pos = 0;
    sorter->bad_count = sorter->bad_pos = 0;
    sorter->killer_pos = 0;
    // Killers of this ply, then of two plies up, each once and never the hash move.
    sorter->killer_count = 0;
    const Move* k = killers[thread][ply];
    Move candidates[4] = {k[0], k[1], MOVE_NONE, MOVE_NONE};
    if (ply >= 3) {
        candidates[2] = killers[thread][ply - 2][0];
        candidates[3] = killers[thread][ply - 2][1];
    }
    for (int i = 0; i < 4; i++) {
        Move c = candidates[i];
        if (c == MOVE_NONE || c == sorter->hash_move) continue;
        bool seen = false;
        for (int j = 0; j < sorter->killer_count; j++) seen |= sorter->killer[j] == c;
        if (!seen) sorter->killer[sorter->killer_count++] = c;
    }
    if (checkers != nullptr) {
        movegen_evasions(&sorter->list, board, checkers, true, false);
        sort_score_list(&sorter->list, board, ply, hash_move, thread);
        sort_root_list(&sorter->list);
        sorter->stage_next = stage_sequence[SEQUENCE_EVASIONS] + 1;
        sorter->stage = STAGE_EVASIONS;
    } else {
        sorter->list.size = 0;
        sorter->stage_next = stage_sequence[SEQUENCE_MAIN] + 1;
        sorter->stage = stage_sequence[SEQUENCE_MAIN][0];
    }
}

// Selection key of the move at `index` of a stage list: its value above its
// place in the generators' order, so that no two keys are equal and the
// greatest is the first move of the highest value.
static inline int32_t selection_key(int value, int index) { return value * 65536 + (MOVE_LIST_SIZE - index); }

// The move of the greatest key from `from` on, swapped to `from`. The keys
// carry the generators' order, so the moves come as a stable sort by value
// would give them, without shifting the list.
static inline int pick_best(MoveSorter* sorter, int from) {
    MoveList* list = &sorter->list;
    int32_t* key = sorter->key;
    int best = from;
    int32_t best_key = key[from];
    for (int i = from + 1; i < list->size; i++) {
        const int32_t k = key[i];
        best = k > best_key ? i : best;
        best_key = k > best_key ? k : best_key;
    }
    Move m = list->move[best];
    list->move[best] = list->move[from];
    key[best] = key[from];
    return m;
}

static void generate_captures(MoveSorter* sorter, const Board* board) {
    MoveList* list = &sorter->list;
    list->size = 0;
    movegen_captures(list, board);
    if (board->ep_square != 0) movegen_en_passant(list, board, board->ep_square);
    for (int i = 0; i < list->size; i++) sorter->key[i] = selection_key(capture_value(board, list->move[i]), i);
}

static bool capture_is_good(const MoveSorter* sorter, int move) {
    const Board* board = sorter->board;
    int victim = board->squares[move_to(move)];
    if (victim != EMPTY &&
        (move_is_promotion(move) || value_of_piece[victim] >= value_of_piece[board->squares[move_from(move)]])) {
        return true;
    }
    int see = see_move(move, board);
    if (see >= 0) return true;
    if (sorter->extra_capture && see >= EXTRA_CAPTURE_LOSS && piece_is_pawn(victim)) {
        int colour = (victim & PIECE_WHITE_BIT) ? WHITE : BLACK;
        int row = colour == WHITE ? move_to(move) >> 4 : 15 - (move_to(move) >> 4);
        if (row >= ADVANCED_PAWN_ROW) return true;
    }
    return false;
}

// Quiet moves that are never pruned: castling, which the history cannot judge fairly.
static inline int quiet_sort_value(const Board* board, int move) {
    if (move_is_castle(move) && !measure_alt(MEASURE_ALT_KEEP_MOVES)) return SORT_VALUE_KEEP;
    int i = history_index(board, move);
    return (int)((double)load(history_hit[i]) * 16384.0 / (double)load(history_total[i]));
}

static inline bool is_killer(const MoveSorter* sorter, int move) {
    for (int i = 0; i < sorter->killer_count; i++) {
        if (sorter->killer[i] == move) return true;
    }
    return false;
}

int sort_next(MoveSorter* sorter) {
    Board* board = sorter->board;
    for (;;) {
        switch (sorter->stage) {
        case STAGE_EVASIONS:
            // Evasions arrive legal and sorted.
            if (sorter->pos < sorter->list.size) {
                sorter->S = SORT_VALUE_NONE;
                return sorter->list.move[sorter->pos++];
            }
            break;
        case STAGE_HASH: {
            sorter->stage = *sorter->stage_next++;
            int m = sorter->hash_move;
            if (m != MOVE_NONE && move_is_pseudo_legal(m, board) && move_is_legal(m, board)) {
                sorter->S = SORT_VALUE_NONE;
                return m;
            }
            sorter->hash_move = MOVE_NONE;  // nothing to skip later
            continue;
        }
        case STAGE_GOOD_CAPTURES:
            if (sorter->pos == 0 && sorter->list.size == 0) generate_captures(sorter, board);
            while (sorter->pos < sorter->list.size) {
                int m = pick_best(sorter, sorter->pos++);
                if (m == sorter->hash_move) continue;
                if (!capture_is_good(sorter, m)) {
                    sorter->bad[sorter->bad_count++] = (Move)m;
                    continue;
                }
                if (!move_is_legal(m, board)) continue;
                sorter->S = SORT_VALUE_NONE;
                return m;
            }
            break;
        case STAGE_KILLERS:
            while (sorter->killer_pos < sorter->killer_count) {
                int m = sorter->killer[sorter->killer_pos++];
                if (move_is_quiet(board, m) && move_is_pseudo_legal(m, board) && move_is_legal(m, board)) {
                    sorter->S = SORT_VALUE_KILLER;
                    return m;
                }
                // A killer that is not a quiet move here comes, if at all, from its own stage.
                sorter->killer[sorter->killer_pos - 1] = MOVE_NONE;
            }
            break;
        case STAGE_QUIETS:
            if (sorter->pos == 0 && sorter->list.size == 0) {
                movegen_quiets(&sorter->list, board);
                movegen_castles(&sorter->list, board);
                for (int i = 0; i < sorter->list.size; i++) {
                    const int v = (int16_t)((int)load(history[history_index(board, sorter->list.move[i])]) + SORT_QUIET);
                    sorter->key[i] = selection_key(v, i);
                }
            }
            while (sorter->pos < sorter->list.size) {
                int m = pick_best(sorter, sorter->pos++);
                if (m == sorter->hash_move || is_killer(sorter, m)) continue;
                sorter->legality_pending = sorter->defer_quiet_legality && move_flags(m) == 0;
                if (!sorter->legality_pending && !move_is_legal(m, board)) continue;
                sorter->S = quiet_sort_value(board, m);
                return m;
            }
            break;
        case STAGE_BAD_CAPTURES:
            sorter->legality_pending = false;
            while (sorter->bad_pos < sorter->bad_count) {
                int m = sorter->bad[sorter->bad_pos++];
                if (!move_is_legal(m, board)) continue;
                sorter->S = SORT_VALUE_NONE;
                return m;
            }
            break;
        default:
            return MOVE_NONE;
        }
        // The stage is exhausted: on to the next one.
        sorter->stage = *sorter->stage_next++;
        sorter->pos = 0;
        sorter->list.size = 0;
    }
}

void sort_init_quiescence(MoveSorter* sorter, Board* board, const CheckInfo* checkers, bool checks, int ply,
                          int thread) {
    sorter->board = board;
    sorter->hash_move = MOVE_NONE;
    sorter->killer_count = 0;
    sorter->ply = ply;
    sorter->thread = thread;
    sorter->depth = 0;
    sorter->extra_capture = false;
    sorter->S = SORT_VALUE_NONE;
    sorter->pos = 0;
    sorter->list.size = 0;
    sorter->bad_count = sorter->bad_pos = sorter->killer_pos = 0;
    const int8_t* sequence = checkers->count > 0 ? stage_sequence[SEQUENCE_Q_EVASIONS]
                             : checks               ? stage_sequence[SEQUENCE_Q_CHECKS]
                                                    : stage_sequence[SEQUENCE_Q_CAPTURES];
    sorter->stage = sequence[0];
    sorter->stage_next = sequence + 1;
    if (checkers->count > 0) {
        movegen_evasions(&sorter->list, board, checkers, true, false);
        sort_score_list(&sorter->list, board, ply, MOVE_NONE, thread);
        sort_root_list(&sorter->list);
    }
}

int sort_next_quiescence(MoveSorter* sorter) {
    Board* board = sorter->board;
    for (;;) {
        switch (sorter->stage) {
        case STAGE_Q_EVASIONS:
            if (sorter->pos < sorter->list.size) return sorter->list.move[sorter->pos++];
            break;
        case STAGE_Q_CAPTURES:
            if (sorter->pos == 0 && sorter->list.size == 0) generate_captures(sorter, board);
            while (sorter->pos < sorter->list.size) {
                int m = pick_best(sorter, sorter->pos++);
                if (move_is_legal(m, board)) return m;
            }
            break;
        case STAGE_Q_CHECKS:
            if (sorter->pos == 0 && sorter->list.size == 0) movegen_quiet_checks(&sorter->list, board);
            while (sorter->pos < sorter->list.size) {
                int m = sorter->list.move[sorter->pos++];
                if (move_is_legal(m, board)) return m;
            }
            break;
        default:
            return MOVE_NONE;
        }
        sorter->stage = *sorter->stage_next++;
        sorter->pos = 0;
        sorter->list.size = 0;
    }
}

void killer_and_history_update(int move, const Board* board, int depth, int ply, int thread) {
    if (!move_is_quiet(board, move)) return;
    Move* k = killers[thread][ply];
    if (k[0] != move) {
        k[1] = k[0];
        k[0] = (Move)move;
    }
    int i = history_index(board, move);
    uint32_t v = load(history[i]) + (uint32_t)(depth * depth);
    store(history[i], v);
    if (v > HISTORY_MAX) {
        for (int j = 0; j < HISTORY_SIZE; j++) {
            uint32_t h = load(history[j]);
            if (h > 1) store(history[j], (h + 1) / 2);
        }
    }
}

static void history_count(int index, bool hit) {
    uint32_t total = load(history_total[index]) + 1;
    uint32_t hits = load(history_hit[index]) + (hit ? 1 : 0);
    if (total >= HISTORY_COUNT_MAX) {
        total = (total + 1) / 2;
        hits = (hits + 1) / 2;
    }
    store(history_total[index], total);
    store(history_hit[index], hits);
}

void history_update_tried(const Board* board, const Move* played, const bool* cut, int count, int best_move) {
    if (!move_is_quiet(board, best_move)) return;
    for (int i = 0; i < count; i++) {
        int m = played[i];
        if (m == best_move) break;
        if (move_is_quiet(board, m)) history_count(history_index(board, m), cut[i]);
    }
    history_count(history_index(board, best_move), true);
}

bool move_checks(int move, Board* board) {
    if (move_flags(move) != 0) return move_gives_check(move, board);
    int opp = board->side_to_move ^ 1;
    int king = king_square(board, opp);
    int from = move_from(move), to = move_to(move);
    // The origin never blocks the walk from the destination: a man between its
    // destination and the king would already be giving check.
    if (piece_attacks(board, board->squares[from], to, king)) return true;
    return board_is_pinned(board, from, opp) && line_step(king - to) != line_step(king - from);
}

// Relative rank 0..7 of a square for a colour.
static inline int relative_rank(int colour, int square) {
    return colour == WHITE ? square_rank(square) : 7 - square_rank(square);
}

// A push far up the board that the enemy pawns cannot easily stop: to the 7th
// rank always; to the 6th when no enemy pawn stands ahead on its file and at
// least one neighbouring file is also free of enemy pawns ahead.
static bool pawn_push_is_dangerous(int move, const Board* board) {
    int me = board->side_to_move, opp = me ^ 1;
    int to = move_to(move);
    int rank = relative_rank(me, to);
    if (rank >= 6) return true;
    if (rank != 5 || measure_alt(MEASURE_ALT_PAWN_PUSH)) return false;
    // Enemy file bits count from the enemy's first rank: our rank r is its rank 7 - r.
    int ahead = (1 << (7 - rank)) - 1;
    int file = to & 15;
    if (board->pawn_file_bits[opp][file] & ahead) return false;
    return (board->pawn_file_bits[opp][file - 1] & ahead) == 0 || (board->pawn_file_bits[opp][file + 1] & ahead) == 0;
}

// After the quiet move (already made), could its man mate at once if the
// defender passed? Only its moves onto squares next to the defending king are
// tried; each is made and tested for mate.
static bool move_threatens_mate(int move, Board* board) {
    int piece_square = move_to(move);
    int piece = board->squares[piece_square];
    int defender = board->side_to_move;
    int king = king_square(board, defender);
    int own = colour_bit(defender ^ 1);
    NullUndo null_undo;
    board_make_null(board, &null_undo);
    bool threat = false;
    for (const int* step = steps_of_piece[board->squares[king]]; *step != 0 && !threat; step++) {
        int target = king + *step;
        int code = board->squares[target];
        if (code == EDGE || (code & own) || !piece_attacks(board, piece, piece_square, target)) continue;
        int m = move_make(piece_square, target);
        if (!move_is_legal(m, board)) continue;
        Undo undo;
        board_make_move(board, m, &undo);
        threat = board_is_mate(board);
        board_unmake_move(board, m, &undo);
    }
    board_unmake_null(board, &null_undo);
    return threat;
}

// The cheap form of the test above, for the measurement build: after the quiet
// move (already made), does its man attack a square next to the defending king,
// not held by its own side, that no defender but the king guards and that
// another man of its side (king or pawn included) guards as well, so that the
// king could not take it there? Lines through the man's square are seen as if
// it had gone on, so a man behind it supports it. Escapes and pins are not looked at.
static bool move_covers_king_square(int move, Board* board) {
    int piece_square = move_to(move);
    int piece = board->squares[piece_square];
    int defender = board->side_to_move, attacker = defender ^ 1;
    int king = king_square(board, defender);
    int own = colour_bit(attacker);
    bool threat = false;
    board->squares[piece_square] = EMPTY;
    board->occupied ^= square_bit(piece_square);
    board->colour_occupied[attacker] ^= square_bit(piece_square);
    for (const int* step = steps_of_piece[board->squares[king]]; *step != 0 && !threat; step++) {
        int target = king + *step;
        int code = board->squares[target];
        if (code == EDGE || (code & own) || !piece_attacks(board, piece, piece_square, target)) continue;
        // The king leads its side's piece list: the defender's guards are the men after it.
        threat = !board_is_attacked_by(board, target, defender, board->piece_list[defender] + 1) &&
                 board_is_attacked(board, target, attacker);
    }
    board->squares[piece_square] = piece;
    board->occupied ^= square_bit(piece_square);
    board->colour_occupied[attacker] ^= square_bit(piece_square);
    return threat;
}

int search_new_depth_pv(int depth, int ply, int move, Board* board, bool single_reply, bool* gives_check,
                        int S, int thread) {
    (void)S;
    capture_extended[thread][ply + 1] = false;
    *gives_check = move_checks(move, board);
    if ((*gives_check && measure_on(MEASURE_CHECK_EXTENSION)) ||
        (single_reply && measure_on(MEASURE_SINGLE_REPLY_EXTENSION))) {
        return depth;
    }

    int piece = board->squares[move_from(move)];
    int victim = move_victim(board->squares, move);
    bool pawn_move = piece_is_pawn(piece);
    if (pawn_move) {
        if (measure_on(MEASURE_PAWN_PUSH_EXTENSION) &&
            (move_makes_passed_pawn(move, board) || pawn_push_is_dangerous(move, board))) {
            return depth;
        }
    } else if (victim == EMPTY && !move_is_promotion(move) && type_of_piece[piece] != TYPE_KING &&
               depth <= mate_threat_depth) {
        Undo undo;
        board_make_move(board, move, &undo);
        bool threat = measure_alt(MEASURE_ALT_MATE_THREAT) ? move_covers_king_square(move, board)
                                                            : move_threatens_mate(move, board);
        board_unmake_move(board, move, &undo);
        if (threat) return depth;
    }

    // Trading into a bare ending decides the game: look at it a ply deeper.
    if (measure_on(MEASURE_ENDING_EXTENSION) && victim != EMPTY && !piece_is_pawn(victim)) {
        int a = board->piece_count[WHITE], b = board->piece_count[BLACK];
        if (a + b == 3 || (a == 3 && b == 2) || (a == 2 && b == 3)) return depth;
    }
    if (victim == EMPTY && !move_is_en_passant(move)) return depth - 1;
    if (!measure_on(MEASURE_CAPTURE_EXTENSION) || capture_extended[thread][ply] || see_move(move, board) < -100) {
        return depth - 1;
    }
    capture_extended[thread][ply + 1] = true;
    return depth;
}
