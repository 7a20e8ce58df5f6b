// The full-width search: draws by rule, endgame shortcuts, table cut-offs,
// null move, futility and razoring, internal deepening, the check-chain rule
// and the move loop with its extensions, pruning and reductions.
#include "search/full.h"

#include <algorithm>
#include <cstdlib>

#include "board/legal.h"
#include "board/see.h"
#include "eval/eval.h"
#include "eval/recog.h"
#include "search/params.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/measure.h"

// One row per thread, indexed by ply. A node writes its own entry, and deeper nodes of the same
// line read it back in steps of two plies, where the same side is to move.
alignas(CACHE_LINE_BYTES) CheckFlags check_flags[MAX_THREADS][CHECK_FLAGS_ROW];

// Deepest ply searched; below it the static evaluation is returned.
static constexpr int PLY_LIMIT = 254;
// Null-move fail-highs at small depth are capped below the mate range.
static constexpr int NULL_MOVE_VALUE_MAX = 29871;
// Depth taken off for the pass and for its verification: a node at depth 6 tries the null move at
// depth 2 and verifies at depth 1.
static constexpr int NULL_MOVE_REDUCTION = 4;
static constexpr int NULL_VERIFY_REDUCTION = 5;
// The null move is not tried when the table's value lies this far below beta.
static constexpr int NULL_HASH_MARGIN = 35;
static constexpr int RAZOR_MARGIN = 200;
static constexpr int BITBASE_DEPTH = 63;
// History pruning: sort value S below which a late quiet move is skipped, by depth.
static constexpr int history_threshold[7] = {16384, 12288, 10240, 8192, 6144, 4096, 2048};
// A checking move is not extended below this S when it loses material (tactical threads).
static constexpr int CHECK_EXTENSION_S = 12288;
// "WSD": at PV nodes a fail-high up to this value keeps searching the node.
static constexpr int WSD_VALUE_MAX = 224;

// At a count of exactly 100 a mate on the board outranks the draw. Below that, one earlier
// occurrence of the position is enough. The scan steps by two to keep the same side to move and
// stays within both the reversible moves and the recorded keys: a count of 9 with 6 keys recorded
// looks 4 and 6 back, at indexes 2 and 0.
bool search_draw_by_rule(const Board* board) {
    int fifty = board->fifty_count;
    if (fifty > 99) return fifty >= 101 || !board_is_mate(board);
    if (fifty > 3) {
        int limit = std::min(fifty, board->history_count);
        for (int back = 4; back <= limit; back += 2) {
            if (board->key_history[board->history_count - back] == board->hash_key) return true;
        }
    }
    return false;
}

// True when an enemy queen gives check and cannot be captured. Both loops start at entry 1 because
// entry 0 is the king, whose own capture is judged at the end: it fails when the queen is not
// adjacent or is protected. No pin is tested here, so a pinned piece counts as able to take.
bool search_queen_check_forcing(const Board* board) {
    int me = board->side_to_move, opp = me ^ 1;
    int king = king_square(board, me);
    int own_pawn = me == WHITE ? WP : BP;
    for (int i = 1; i < board->piece_count[opp]; i++) {
        int q = board->piece_list[opp][i];
        int code = board->squares[q];
        if (type_of_piece[code] != TYPE_QUEEN || !piece_attacks(board, code, q, king)) continue;
        // Our pawns take towards the enemy: they stand one step behind the queen, diagonally.
        int behind = q - pawn_step(me);
        if (board->squares[behind - 1] == own_pawn || board->squares[behind + 1] == own_pawn) return false;
        bool taken = false;
        for (int j = 1; j < board->piece_count[me] && !taken; j++) {
            int s = board->piece_list[me][j];
            taken = piece_attacks(board, board->squares[s], s, q);
        }
        if (taken) continue;
        if (king_distance(q - king) > 1) return true;
        if (board_is_attacked(board, q, opp)) return true;
    }
    return false;
}

// Queen against rook with nothing else: the bitbase's win is searched instead.
static bool queen_against_rook(const Board* board) {
    if (board->man_count != 4 || board->piece_count[WHITE] != 2 || board->piece_count[BLACK] != 2) return false;
    return (board->kind_count[KIND_WQ] == 1 && board->kind_count[KIND_BR] == 1) ||
           (board->kind_count[KIND_BQ] == 1 && board->kind_count[KIND_WR] == 1);
}

// The king is in the count and pawns are not, so above 1 means at least one piece besides king and
// pawns.
static inline bool has_piece(const Board* board, int colour) { return board->piece_count[colour] > 1; }

// Advanced pawns taken at a small loss come among the good captures at every
// node (the measured alternative: at PV nodes only).
static inline bool extra_capture_at(bool pv_node) { return pv_node || !measure_alt(MEASURE_ALT_EXTRA_CAPTURE); }

// Puts the move in front of the child's line. A line that is too long is cut so that the
// terminator always fits.
static void pv_join(Move* pv, int move, const Move* child) {
    pv[0] = (Move)move;
    int i = 0;
    while (i + 1 < PV_SIZE - 1 && child[i] != MOVE_NONE) {
        pv[i + 1] = child[i];
        i++;
    }
    pv[i + 1] = MOVE_NONE;
}

// A pawn move the pruning rules leave alone: to the 6th rank or beyond, or a
// push of a pawn that no pawn can stop on its file or the neighbouring ones.
static bool pawn_move_is_interesting(const Board* board, int move) {
    int me = board->side_to_move;
    if (!piece_is_pawn(board->squares[move_from(move)])) return false;
    int to = move_to(move);
    // Ranks count from 0 as seen by the moving side, so 5 is the 6th rank; a black pawn arriving
    // on rank index 2 gets 7 - 2 = 5.
    int rank = me == WHITE ? square_rank(to) : 7 - square_rank(to);
    if (rank >= 5) return true;
    // Own pawns ahead on the file sit on ranks above the destination's.
    return move_makes_passed_pawn(move, board) && (board->pawn_file_bits[me][to & 15] >> (rank + 1)) == 0;
}

// Has the chain of extended checks against the side to move, this one and
// those of ply - 2 .. - 8 and further back, grown long enough to be a draw?
static bool check_chain_is_long(int ply, int thread) {
    const CheckFlags* f = check_flags[thread];
    // Guards the reads below, which go back to ply - 8.
    if (ply <= 7) return false;
    for (int back = 2; back <= 8; back += 2) {
        if (!f[ply - back].check_extended) return false;
    }
    int iteration = search_progress[thread].depth;
    // The limit grows with the iteration from 10 to 13: iteration 9 gives 10, 13 gives 12, and 15
    // or more gives 13.
    int limit = std::max((iteration + 11) / 2, 10);
    if (limit > 12) limit = 13;
    // This check and the four just confirmed make 5; the loop adds the older ones until the chain
    // breaks.
    int n = 5;
    for (int p = ply - 10; p > 0 && f[p].check_extended; p -= 2) n++;
    return n >= limit;
}

// Stores a node's result: lower bound above the starting alpha, upper bound below beta.
static inline int store_result(const Board* board, int best_move, int depth, int best, int start_alpha, int beta,
                               int ply) {
    // Both flags together mean an exact value. For a window of 10 to 20, a result of 15 sets both,
    // 20 only the lower and 10 only the upper.
    int flags = (best > start_alpha ? TRANS_LOWER : 0) | (best < beta ? TRANS_UPPER : 0);
    trans_store(board->hash_key, best_move, depth, flags, trans_value_to_table(best, ply));
    return best;
}

// Returns the value from the side to move's view, possibly outside the window, and leaves the
// board as it was. After a stop the value is unfinished: it is handed up without being stored, so
// callers test search_stopped before acting on it. Cheap exits come first, then whole-node
// pruning, then the move loop.
int search_full(Board* board, int alpha, int beta, int depth, int ply, int node_type, Move* pv_out, int thread) {
    bool pv_node = node_type == NODE_PV;
    pv_out[0] = MOVE_NONE;
    // Set before the horizon test so that it is in place when this node goes straight to
    // quiescence. The PV limit is one lower: with quiescence_check_plies at 1 it is -1 against 0.
    qsearch_check_depth[thread].depth = pv_node ? -quiescence_check_plies : 1 - quiescence_check_plies;
    if (depth < 1) return search_quiescence(board, alpha, beta, 0, ply, thread);

    search_count_node(thread, ply);
    if (search_draw_by_rule(board)) return 0;

    if (board->man_count < 6) {
        if (use_bitbases) {
            int limit = search_progress[thread].bitbase_ply_limit;
            bool pawn_or_capture = board->last_capture_square != 0 || piece_is_pawn(board->last_moved_piece);
            int v;
            // With a limit of 4, plies before 4 probe only after a capture or pawn move, and ply 4
            // always qualifies. Beyond it, five men no longer probe but four or fewer still do.
            if ((ply <= limit || board->man_count < 5) && (ply >= limit || pawn_or_capture) &&
                search_probe_bitbase(board, thread, &v) && !(queen_against_rook(board) && v != 0)) {
                int flags = v == 0 ? TRANS_EXACT : (v <= alpha ? 0 : TRANS_LOWER) | (v < beta ? TRANS_UPPER : 0);
                // The probed value goes into the table unconverted; only the returned one is
                // adjusted to this ply.
                trans_store(board->hash_key, MOVE_NONE, BITBASE_DEPTH, flags, v);
                return trans_value_from_table(v, ply);
            }
        }
        if (recog_draw(board, thread)) return 0;
    }

    // Mate-distance pruning.
    if (alpha < ply - (VALUE_MATE - 2)) {
        if (board_is_mate(board)) return ply - VALUE_MATE;
        alpha = ply - (VALUE_MATE - 2);
        if (alpha >= beta) return alpha;
    }
    if (VALUE_MATE - 1 - ply < beta) {
        beta = VALUE_MATE - 1 - ply;
        if (alpha >= beta) return beta;
    }

    TransProbe probe = trans_probe(board->hash_key);
    int hash_move = probe.move;
    int hash_value = probe.found ? trans_value_from_table(probe.value, ply) : 0;
    // PV nodes take only the move from the table, not a cut-off, so their line is really searched.
    if (!pv_node) {
        int v;
        bool strict = mixed_style && !tactical[thread];
        if (trans_cutoff(&probe, depth, ply, alpha, beta, strict, &v)) return v;
    }

    if (ply > PLY_LIMIT) return evaluate_cached(board, alpha, beta, 0, thread);

    CheckInfo checkers;
    board_find_checkers(board, &checkers);
    bool in_check = checkers.count > 0;
    bool can_prune = !pv_node && !in_check;
    int me = board->side_to_move, opp = me ^ 1;
    // Taken after mate-distance pruning and kept apart from alpha, which the move loop raises;
    // store_result needs the original to tell an upper bound from an exact value.
    int start_alpha = alpha;
    int best = VALUE_EMPTY;
    int best_move = MOVE_NONE;
    Move child_pv[PV_SIZE];

    // Null move: a position still good enough after passing is cut, verified when deep.
    // A stored best move whose bound is below beta speaks against it; a bare bound does not.
    if (measure_on(MEASURE_NULL_MOVE) && depth > 1 && can_prune &&
        (hash_move == MOVE_NONE || (probe.flags & TRANS_UPPER) || hash_value >= beta - NULL_HASH_MARGIN) &&
        has_piece(board, me) && std::abs(beta) <= VALUE_MATE_BOUND) {
        NullUndo null_undo;
        board_make_null(board, &null_undo);
        if (depth - NULL_MOVE_REDUCTION >= 1) trans_prefetch(board->hash_key);
        // The window has width one, as only reaching beta matters. At depth 4 or less the reduced
        // depth is below 1 and the call goes straight to quiescence.
        int v = -search_full(board, -beta, 1 - beta, depth - NULL_MOVE_REDUCTION, ply + 1, NODE_NULL, child_pv,
                             thread);
        board_unmake_null(board, &null_undo);
        if (search_stopped(thread)) return v;
        if (v >= beta) {
            if (depth > NULL_VERIFY_REDUCTION && measure_on(MEASURE_NULL_VERIFY)) {
                Move verified = MOVE_NONE;
                // Searches real moves from this same position, without a pass. If that fails to
                // reach beta, nothing is stored and the node goes on to the normal search; if it
                // succeeds, the result is stored with the full depth, not the reduced one.
                int w = search_simple(board, alpha, beta, depth - NULL_VERIFY_REDUCTION, ply, NODE_NULL, &verified,
                                      hash_move, &checkers, thread);
                if (search_stopped(thread)) return w;
                if (w >= beta) {
                    if (verified != MOVE_NONE && move_is_quiet(board, verified)) {
                        killer_and_history_update(verified, board, depth, ply, thread);
                    }
                    return store_result(board, verified, depth, w, start_alpha, beta, ply);
                }
            } else {
                return store_result(board, MOVE_NONE, depth, std::min(v, NULL_MOVE_VALUE_MAX), start_alpha, beta,
                                    ply);
            }
        }
    }

    // Futility estimate E, and razoring where it is far below alpha.
    int estimate = VALUE_MATE;
    int margin = futility_margin[std::min(std::max(depth, 0), 5)];
    if (futility_depth >= depth && can_prune && has_piece(board, opp)) {
        if (std::abs(alpha) <= VALUE_MATE_BOUND) {
            bool try_razor = true;
            // Only an entry with a best move speaks for this node; a bare bound
            // (most often an upper one from a failed-low search) does not.
            if (hash_move != MOVE_NONE && ((probe.flags & TRANS_UPPER) || hash_value > alpha - margin)) {
                estimate = hash_value + margin;
            } else if (razor_depth < depth) {
                try_razor = false;
            } else {
                estimate = evaluate_cached(board, alpha - margin, alpha - margin, 0, thread) + margin;
            }
            // The estimate already includes the margin. With alpha 0 and a margin of, say, 100, an
            // evaluation of -320 gives -220, which is below -200, and quiescence then has to
            // confirm a value of at most -100. A better result raises the estimate instead, making
            // later futility pruning less likely.
            if (try_razor && razor_depth >= depth && estimate <= alpha - RAZOR_MARGIN) {
                int r = search_quiescence(board, alpha - margin, alpha - margin + 1, 0, ply, thread);
                if (r <= alpha - margin) return r;
                estimate = std::max(estimate, r);
            }
        }
    }

    // Internal iterative deepening finds a first move for a PV node.
    if (measure_on(MEASURE_INTERNAL_DEEPENING) && pv_node && hash_move == MOVE_NONE && depth >= 3) {
        Move found = MOVE_NONE;
        int v = search_simple(board, alpha, beta, depth - 2, ply, NODE_PV, &found, MOVE_NONE, &checkers, thread);
        if (search_stopped(thread)) return v;
        // A search that fails low leaves `found` empty, since search_simple reports a move only
        // when it beats alpha. Opening the lower bound lets it name one.
        if (v <= alpha) {
            v = search_simple(board, -VALUE_MATE, beta, depth - 2, ply, NODE_PV, &found, MOVE_NONE, &checkers,
                              thread);
            if (search_stopped(thread)) return v;
        }
        hash_move = found;
    }

    // Chains of queen checks that cannot be escaped by a capture are perpetual-check material.
    bool chain_limit = false;
    // Written only now because the search_simple calls above write the same entry.
    CheckFlags* flags = &check_flags[thread][ply];
    flags->in_check = in_check;
    flags->check_extended = false;
    if (in_check) {
        const CheckFlags* f = check_flags[thread];
        // The forcing test runs only where a chain may matter: at PV nodes, near the root, when
        // the side's previous node was already flagged, or after four checks in a row. At ply 10
        // the last case looks at plies 8, 6, 4 and 2.
        bool candidate = pv_node || ply <= 4 || (ply >= 2 && f[ply - 2].check_extended) ||
                         (ply >= 8 && f[ply - 2].in_check && f[ply - 4].in_check && f[ply - 6].in_check &&
                          f[ply - 8].in_check);
        flags->check_extended = candidate && search_queen_check_forcing(board);
        if (flags->check_extended && check_chain_is_long(ply, thread)) {
            chain_limit = true;
            // If the side in check stands better, the checking side is taken to be content with
            // the repetition, so the node is a draw at once. Otherwise the search goes on and the
            // flag limits the result at the end.
            if (search_quiescence(board, -VALUE_MATE, VALUE_MATE, -3, ply, thread) >= 1) return 0;
        }
    }

    MoveSorter sorter;
    sort_init(&sorter, board, hash_move, depth, ply, thread, in_check ? &checkers : nullptr, extra_capture_at(pv_node));
    bool single_reply = in_check && sorter.list.size == 1;
    // Most late quiet moves here are pruned: their legality is tested only if they are not.
    sorter.defer_quiet_legality = can_prune;

    Move played_moves[MOVE_LIST_SIZE];
    bool cut_move[MOVE_LIST_SIZE];
    int played_count = 0;
    int played = 0;
    int move;
    while ((move = sort_next(&sorter)) != MOVE_NONE) {
        int S = sorter.S;
        bool gives_check;
        int new_depth;
        if (pv_node) {
            new_depth = search_new_depth_pv(depth, ply, move, board, single_reply, &gives_check, S, thread);
        } else {
            // The entry is shared by all nodes at that ply, so it is cleared lest the child see
            // what another branch left.
            capture_extended[thread][ply + 1] = false;
            gives_check = move_checks(move, board);
            if (single_reply && measure_on(MEASURE_SINGLE_REPLY_EXTENSION)) {
                new_depth = depth;
            } else if (gives_check && measure_on(MEASURE_CHECK_EXTENSION)) {
                new_depth = depth;
                // Keeping `depth` is the extension by one ply. A check that loses material
                // forfeits it, except at depth 1, where the child would fall into quiescence.
                if (depth != 1 && depth <= tactical_depth && tactical[thread] && S < CHECK_EXTENSION_S &&
                    see_move(move, board) < -100) {
                    new_depth = depth - 1;
                }
            } else {
                new_depth = depth - 1;
            }
        }

        bool reduced = false;
        // Pruning starts only after one move has been searched. So when moves are skipped below,
        // `best` is already set, and an empty `best` after the loop can only mean that there was
        // no legal move.
        if (new_depth < depth && played > 0 && S < SORT_VALUE_KEEP && can_prune && !gives_check &&
            !pawn_move_is_interesting(board, move)) {
            if (depth <= tactical_depth) {
                // At depth 3, for example, at least 4 moves must have been searched and S must be
                // below 8192.
                if (history_drop_depth >= depth && played >= depth + 1 && depth <= 6 &&
                    S < history_threshold[depth]) {
                    continue;
                }
                if (alpha <= VALUE_MATE_BOUND - 1 && beta >= -(VALUE_MATE_BOUND - 1)) {
                    int r = 15360 - 1024 * depth;
                    if (futility_depth >= depth) {
                        // beta + 1 lies above alpha and so switches futility off for this node,
                        // where the opponent has no pieces or alpha is a mated score.
                        if (estimate == VALUE_MATE) {
                            estimate = !has_piece(board, opp) || alpha < -VALUE_MATE_BOUND
                                           ? beta + 1
                                           : evaluate_cached(board, alpha - margin, alpha - margin, 0, thread) + margin;
                        }
                        // Reaching alpha even with the margin must look hopeless, and from depth 3
                        // on a second reason is needed. At depth 4 that is S below 11264 or an
                        // estimate at least 200 under alpha. Killers are exempt.
                        if ((depth < 3 || S < r || alpha - 50 * depth >= estimate) && alpha >= estimate &&
                            S != SORT_VALUE_KILLER) {
                            continue;
                        }
                    }
                    // A move that hangs a pawn's worth or more is searched one ply shallower
                    // rather than skipped.
                    if (hangers_depth >= depth && S < r && see_move(move, board) < -99) {
                        new_depth--;
                        reduced = true;
                    }
                }
            }
            if (measure_on(MEASURE_LATE_MOVE_REDUCTION) && played > 2 && depth >= 3 &&
                ((tactical[thread] && depth <= tactical_depth) || S < positional_history_value[thread])) {
                new_depth--;
                reduced = true;
            }
        }
        // A milder reduction for PV nodes: it waits until six moves have been searched and applies
        // on tactical threads only.
        if (measure_on(MEASURE_PV_REDUCTION) && pv_node && tactical[thread] && depth <= tactical_depth &&
            played > 5 && depth >= 3 && S < SORT_VALUE_KEEP && new_depth < depth && !in_check &&
            !pawn_move_is_interesting(board, move)) {
            new_depth--;
            reduced = true;
        }
        // Tested only once the move has survived pruning. An illegal move is not counted in
        // `played`.
        if (sorter.legality_pending && !move_is_legal(move, board)) continue;

        Undo undo;
        board_make_move(board, move, &undo);
        if (new_depth >= 1) trans_prefetch(board->hash_key);
        int v;
        if (!pv_node) {
            v = -search_full(board, -beta, -alpha, new_depth, ply + 1, node_type, child_pv, thread);
            // A reduced search may not cause a cut-off by itself; the fail-high has to hold one
            // ply deeper.
            if (reduced && v >= beta && !search_stopped(thread)) {
                v = -search_full(board, -beta, -alpha, new_depth + 1, ply + 1, node_type, child_pv, thread);
            }
        } else if (played == 0) {
            v = -search_full(board, -beta, -alpha, new_depth, ply + 1, NODE_PV, child_pv, thread);
            if (reduced && v >= beta && !search_stopped(thread)) {
                v = -search_full(board, -beta, -alpha, new_depth + 1, ply + 1, NODE_PV, child_pv, thread);
            }
        } else {
            // Later PV moves first get a window of width one with an ordinary node type. Only
            // those above alpha are searched again with the real window, which also gives them a
            // line.
            v = -search_full(board, -alpha - 1, -alpha, new_depth, ply + 1, NODE_NON_PV, child_pv, thread);
            if (v > alpha && !search_stopped(thread)) {
                v = -search_full(board, -beta, -alpha, new_depth, ply + 1, NODE_PV, child_pv, thread);
            }
            if (reduced && v >= beta && !search_stopped(thread)) {
                v = -search_full(board, -beta, -alpha, new_depth + 1, ply + 1, NODE_PV, child_pv, thread);
            }
        }
        board_unmake_move(board, move, &undo);
        if (played_count < MOVE_LIST_SIZE) {
            played_moves[played_count] = (Move)move;
            cut_move[played_count] = v >= beta;
            played_count++;
        }

        if (v > best) {
            best = v;
            if (pv_node) pv_join(pv_out, move, child_pv);
            if (v > alpha) {
                alpha = v;
                best_move = move;
                if (v >= beta) {
                    bool keep_going = wsd[thread] && pv_node && v <= WSD_VALUE_MAX && !(beta < 0 && v >= 0);
                    if (!keep_going) break;
                    // The node stays open after a fail-high. With beta 50 and a value of 80, alpha
                    // becomes 48 and the loop continues, but `best` stays 80, so a later move must
                    // beat 80 to replace it. A value above 224, or one that lifts a negative beta
                    // to 0 or more, cuts at once.
                    alpha = beta - 2;
                }
            }
        }
        // Comes after the move is unmade, so the board is whole, and before the store, so an
        // unfinished value never reaches the table here.
        if (search_stopped(thread)) return v;
        played++;
    }

    if (best == VALUE_EMPTY) return in_check ? ply - VALUE_MATE : 0;

    // Nodes that failed low have no best move and teach the history nothing.
    if (best_move != MOVE_NONE && move_is_quiet(board, best_move)) {
        killer_and_history_update(best_move, board, depth, ply, thread);
        if (best >= beta) history_update_tried(board, played_moves, cut_move, played_count, best_move);
    }
    store_result(board, best_move, depth, best, start_alpha, beta, ply);
    // The draw depends on the path of checks that led here, so the table has already received the
    // searched value and only the caller sees 0. Mate scores stand.
    if (chain_limit && best > 0 && best < VALUE_MATE_BOUND) return 0;
    return best;
}

// A plain move loop for null-move verification and internal deepening: it does not probe or store
// this node, prune or reduce. The caller supplies the checkers and has already ruled out draws,
// and passes a depth of at least 1. `best_out` is set only by a move that beats alpha.
int search_simple(Board* board, int alpha, int beta, int depth, int ply, int node_type, Move* best_out,
                  int hash_move, const CheckInfo* checkers, int thread) {
    *best_out = MOVE_NONE;
    search_count_node(thread, ply);
    bool in_check = checkers->count > 0;
    CheckFlags* flags = &check_flags[thread][ply];
    flags->in_check = in_check;
    flags->check_extended = in_check && search_queen_check_forcing(board);

    MoveSorter sorter;
    sort_init(&sorter, board, hash_move, depth, ply, thread, in_check ? checkers : nullptr,
              extra_capture_at(node_type == NODE_PV));
    bool single_reply = in_check && sorter.list.size == 1;

    Move child_pv[PV_SIZE];
    int best = VALUE_EMPTY;
    int move;
    while ((move = sort_next(&sorter)) != MOVE_NONE) {
        int S = sorter.S;
        bool gives_check;
        int new_depth;
        if (node_type == NODE_PV) {
            new_depth = search_new_depth_pv(depth, ply, move, board, single_reply, &gives_check, S, thread);
        } else {
            capture_extended[thread][ply + 1] = false;
            if (single_reply && measure_on(MEASURE_SINGLE_REPLY_EXTENSION)) {
                new_depth = depth;
            } else if (measure_on(MEASURE_CHECK_EXTENSION) && move_checks(move, board)) {
                new_depth = depth;
                if (depth != 1 && depth <= tactical_depth && tactical[thread] && S < CHECK_EXTENSION_S &&
                    see_move(move, board) < -100) {
                    new_depth = depth - 1;
                }
            } else {
                new_depth = depth - 1;
            }
        }
        Undo undo;
        board_make_move(board, move, &undo);
        if (new_depth >= 1) trans_prefetch(board->hash_key);
        // Each child gets the whole current window, with no narrow first try even at PV nodes.
        int v = -search_full(board, -beta, -alpha, new_depth, ply + 1, node_type, child_pv, thread);
        board_unmake_move(board, move, &undo);
        if (v > best) {
            best = v;
            if (v > alpha) {
                alpha = v;
                *best_out = (Move)move;
                if (v >= beta) return v;
            }
        }
        if (search_stopped(thread)) return v;
    }
    if (best == VALUE_EMPTY) return in_check ? ply - VALUE_MATE : 0;
    return best;
}
