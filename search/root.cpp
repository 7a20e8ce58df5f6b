#include "search/root.h"

#include <algorithm>

#include "board/attack.h"
#include "board/move.h"
#include "platform/thread.h"
#include "search/full.h"
#include "search/params.h"
#include "search/sort.h"
#include "search/trans.h"
#include "search/smp.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/output.h"
#include "shell/position.h"
#include "shell/report.h"

static constexpr std::memory_order RELAXED = std::memory_order_relaxed;

// A move this much better than the next one is an easy move.
static constexpr int EASY_MARGIN = 150;
// A best value this much below the previous depth's is a value drop.
static constexpr int VALUE_DROP_MARGIN = 35;
// Sort value of a move that no rule may prune.
// Tries of a report hand-over before the report is given up.
static constexpr int REPORT_TRIES = 1024;
// Tries of the ring hand-over before the thread leaves anyway.
static constexpr int RING_TRIES = 1023;

// ---- Skip Moves ----

// Slot of the move in the depth's list, or -1.
static int skip_find(int depth, int move) {
    int count = std::min((int)skip_count[depth].load(RELAXED), SKIP_LIST_SIZE);
    for (int i = 0; i < count; i++) {
        if (skip_list[depth][i].load(RELAXED) == move) return i;
    }
    return -1;
}

// Removed moves leave a hole: the list is read by other threads meanwhile.
static void skip_remove(int depth, int move) {
    if (depth >= SEARCH_DEPTH_MAX) return;
    int i = skip_find(depth, move);
    if (i < 0) return;
    skip_list[depth][i].store(0, RELAXED);
    skip_state[depth][i].store(SKIP_FREE, RELAXED);
}

// Whether this thread leaves the move to the threads that took it already;
// otherwise the move is marked as taken.
static bool skip_move(int depth, int move, int t) {
    int style_bit = tactical[t] ? SKIP_TACTICAL : SKIP_POSITIONAL;
    int i = skip_find(depth, move);
    if (i < 0) {
        int slot = skip_count[depth].fetch_add(1, RELAXED);
        if (slot < SKIP_LIST_SIZE) {
            skip_state[depth][slot].store(mixed_style ? style_bit : SKIP_FREE, RELAXED);
            skip_list[depth][slot].store((uint16_t)move, RELAXED);
        } else {
            skip_count[depth].store(SKIP_LIST_SIZE, RELAXED);
        }
        return false;
    }
    if (!mixed_style) return true;
    int state = skip_state[depth][i].load(RELAXED);
    if (state & style_bit) return true;
    state |= style_bit;
    skip_state[depth][i].store((uint8_t)state, RELAXED);
    return state == SKIP_BOTH;
}

// ---- Root search ----

// Whether a thread still short of `depth` is on this root move of it.
static bool searched_by_other(int depth, int move, int t) {
    int32_t key = depth * ROOT_MOVE_DEPTH_UNIT + move;
    for (int i = 0; i < thread_count; i++) {
        if (i != t && completed_depth[i].load(RELAXED) < depth && root_move_now[i].load(RELAXED) == key) return true;
    }
    return false;
}

// Positions equal to the board's within the fifty-move window, 4, 6, ... plies back.
static int repetitions(const Board* board) {
    int count = 0;
    for (int i = 4; i <= board->fifty_count && i <= board->history_count; i += 2) {
        if (board->key_history[board->history_count - i] == board->hash_key) count++;
    }
    return count;
}

static void root_order(RootState* root, int depth, int t) {
    MoveList* list = &root->list;
    (void)t;
    if (search_limits.multipv_extra > 0) return;
    for (int i = 0; i < list->size; i++) list->value[i] = VALUE_EMPTY;
    if (depth < 3 || thread_count == 1) return;
    // Another thread may have finished the previous depth with another move:
    // that move is searched first.
    int previous = search_best_merged[depth - 1].move.load(RELAXED);
    if (search_best_merged[depth - 1].value.load(RELAXED) == VALUE_EMPTY) {
        int complete = last_complete_depth.load(RELAXED);
        previous = complete >= 0 && complete < SEARCH_DEPTH_MAX ? search_best_merged[complete].move.load(RELAXED) : 0;
    }
    for (int i = 0; i < list->size; i++) {
        if (list->move[i] == previous) list->value[i] = -VALUE_MATE;
    }
    sort_root_list(list);
}

static void root_record(RootState* root, int depth, int move, int u, int t) {
    root_move_now[t].store(depth * ROOT_MOVE_DEPTH_UNIT + move, RELAXED);
    root->depth = depth;
    root->move = move;
    root->move_pos = u;
    root->move_count = root->list.size;
    search_send_currmove(t);
}

// Raises alpha to the depth's shared root alpha; true when it rose.
static bool raise_to_root_alpha(int depth, int* alpha) {
    if (!root_alpha || root_mate_found.load(RELAXED)) return false;
    int shared = root_alpha_value[depth].load(RELAXED);
    if (shared <= *alpha) return false;
    *alpha = shared;
    return true;
}

// The move followed by the child's principal variation, ended by 0.
static void pv_join(uint16_t* pv, int move, const Move* child_pv) {
    pv[0] = (uint16_t)move;
    int n = 0;
    while (n < PV_SIZE - 2 && child_pv[n] != MOVE_NONE) {
        pv[n + 1] = child_pv[n];
        n++;
    }
    pv[n + 1] = MOVE_NONE;
}

static void row_write(SearchBestAtDepth* row, int move, int value, int flags, const Move* child_pv) {
    row->move.store(move, RELAXED);
    row->value.store(value, RELAXED);
    row->flags.store(flags, RELAXED);
    pv_join(row->pv, move, child_pv);
}

// ---- MultiPV lines ----

// Ranks the line among the first `wanted`, after those of an equal value; the
// weakest falls out when all are taken.
static void lines_insert(RootLines* lines, int wanted, const RootLine* line) {
    int at = lines->count;
    while (at > 0 && lines->line[at - 1].value < line->value) at--;
    if (at >= wanted) return;
    int last = std::min((int)lines->count, wanted - 1);
    for (int i = last; i > at; i--) lines->line[i] = lines->line[i - 1];
    lines->line[at] = *line;
    if (lines->count < wanted) lines->count++;
}

static void lines_add(RootLines* lines, int wanted, int move, int value, const Move* child_pv) {
    RootLine line;
    line.move = move;
    line.value = value;
    line.flags = value > VALUE_MATE - 1 ? BOUND_LOWER : BOUND_EXACT;
    pv_join(line.pv, move, child_pv);
    lines_insert(lines, wanted, &line);
}

// The next depth starts with this one's best N, ranked, then the other moves
// in their order before.
static void lines_order_list(MoveList* list, const RootLines* lines) {
    MoveList sorted;
    sorted.size = 0;
    for (int i = 0; i < lines->count; i++) {
        sorted.move[sorted.size] = (uint16_t)lines->line[i].move;
        sorted.value[sorted.size] = (int16_t)std::max(-VALUE_MATE, std::min(lines->line[i].value, VALUE_MATE));
        sorted.size++;
    }
    for (int u = 0; u < list->size; u++) {
        bool ranked = false;
        for (int i = 0; i < lines->count; i++) ranked = ranked || lines->line[i].move == list->move[u];
        if (ranked) continue;
        sorted.move[sorted.size] = list->move[u];
        sorted.value[sorted.size] = -VALUE_MATE;
        sorted.size++;
    }
    *list = sorted;
}

// Joins a finished depth's lines to the other threads' of that depth: a move
// both have keeps the higher score, and the depth's merged row is line 1, so
// that the best move is the first line's.
static void lines_merge(int depth, const RootLines* mine, int wanted) {
    // Holders release the hand-over within a report: the lines must not be lost.
    while (!report_acquire(depth, REPORT_TRIES)) {
    }
    RootLines* merged = &root_lines_merged[depth];
    // Lines that have gone out stand: the answer from this depth is their line 1.
    if (merged->sent) {
        report_release(depth);
        return;
    }
    for (int i = 0; i < mine->count; i++) {
        const RootLine* line = &mine->line[i];
        int found = -1;
        for (int j = 0; j < merged->count; j++) {
            if (merged->line[j].move == line->move) found = j;
        }
        if (found >= 0) {
            if (merged->line[found].value >= line->value) continue;
            for (int j = found; j + 1 < merged->count; j++) merged->line[j] = merged->line[j + 1];
            merged->count--;
        }
        lines_insert(merged, wanted, line);
    }
    if (merged->count > 0) {
        const RootLine* first = &merged->line[0];
        SearchBestAtDepth* row = &search_best_merged[depth];
        row->move.store(first->move, RELAXED);
        row->value.store(first->value, RELAXED);
        row->flags.store(first->flags, RELAXED);
        std::copy(first->pv, first->pv + PV_SIZE, row->pv);
    }
    report_release(depth);
}

int search_root(RootState* root, Board* board, int depth, bool first_iteration, int t) {
    SearchProgress* progress = &search_progress[t];
    progress->nodes.store(progress->nodes.load(RELAXED) + 1, RELAXED);
    search_info[t].check_countdown--;

    root_order(root, depth, t);
    bool in_check = board_in_check(board);
    check_flags[t][0].in_check = in_check;
    check_flags[t][0].check_extended = in_check && search_queen_check_forcing(board);
    MoveList* list = &root->list;
    if (list->size == 0) return VALUE_EMPTY;
    bool single_reply = list->size == 1 && in_check;
    int multipv_extra = search_limits.multipv_extra;
    // With several lines each of the N best gets an exact score: alpha is the
    // N-th line's, and the shared root alpha (the best of all) does not apply.
    bool multi = multipv_extra > 0;
    int wanted = search_lines_wanted();
    RootLines* lines = &root_lines[t];
    lines->count = 0;
    int complete = last_complete_depth.load(RELAXED);
    int merged_best = complete >= 0 && complete < SEARCH_DEPTH_MAX ? search_best_merged[complete].move.load(RELAXED) : 0;
    bool several = skip_moves && thread_count > 1 && completed_depth[t].load(RELAXED) < depth;
    // A thread back on a depth it has finished (the depth limit, while the
    // others finish their moves of it under "Skip Moves") searches only the
    // moves other threads are still on: beside them it helps through the
    // table, where searching the whole list again would only compete with
    // them. Its row keeps its own best unless a move beats it.
    bool helping = skip_moves && thread_count > 1 && !several && !first_iteration && multipv_extra == 0;
    int own_best = helping ? search_best_at_depth[t][depth].value.load(RELAXED) : VALUE_EMPTY;

    int alpha = -VALUE_MATE, best = own_best;
    Move child_pv[SEARCH_PLY_MAX];
    for (int u = 0; u < list->size; u++) {
        int move = list->move[u];
        if (several && u > multipv_extra && !first_iteration && move != merged_best && skip_move(depth, move, t))
            continue;
        if (helping && !searched_by_other(depth, move, t)) continue;
        root_record(root, depth, move, u, t);

        bool gives_check = false;
        int new_depth = search_new_depth_pv(depth, 0, move, board, single_reply, &gives_check, SORT_VALUE_NONE, t);
        Undo undo;
        board_make_move(board, move, &undo);
        int v;
        bool full_window = multi ? lines->count < wanted : (first_iteration && best == VALUE_EMPTY) || u <= multipv_extra;
        if (multi) alpha = lines->count < wanted ? -VALUE_MATE : lines->line[wanted - 1].value;
        if (full_window) {
            v = -search_full(board, -VALUE_MATE, -alpha, new_depth, 1, NODE_PV, child_pv, t);
        } else {
            if (helping) alpha = std::max(alpha, own_best);
            if (!multi) raise_to_root_alpha(depth, &alpha);
            v = -search_full(board, -alpha - 1, -alpha, new_depth, 1, NODE_NON_PV, child_pv, t);
            bool research = v > alpha;
            if (research && !multi && raise_to_root_alpha(depth, &alpha) && (skip_moves || threads_per_depth == 1)) {
                v = -search_full(board, -alpha - 1, -alpha, new_depth, 1, NODE_NON_PV, child_pv, t);
                research = v > alpha;
            }
            if (research && !search_stopped(t)) {
                root->best_changed = true;
                root->easy = false;
                root->finish = false;
                search_send_currmove(t);
                v = -search_full(board, -VALUE_MATE, -alpha, new_depth, 1, NODE_PV, child_pv, t);
                if (v > alpha && u > multipv_extra) {
                    skip_remove(depth, move);
                    skip_remove(depth + 1, move);
                }
            }
        }
        int seen = repetitions(board);
        board_unmake_move(board, move, &undo);

        if (search_stopped(t)) {
            skip_remove(depth, move);
            return v;
        }
        if (v > VALUE_MATE_BOUND && v <= VALUE_MATE) root_mate_found.store(true, RELAXED);
        list->value[u] = (int16_t)(v > alpha ? std::min(v, VALUE_MATE) : -VALUE_MATE);
        if (multi && (full_window || v > alpha)) lines_add(lines, wanted, move, v, child_pv);

        if (v > best || (!multi && u <= multipv_extra && !helping)) {
            if (best == VALUE_EMPTY || v > alpha) {
                int flags = v > alpha ? (v > VALUE_MATE - 1 ? BOUND_LOWER : BOUND_EXACT) : BOUND_UPPER;
                SearchBestAtDepth* row = &search_best_at_depth[t][depth];
                row_write(row, move, v, flags, child_pv);
                if (depth > 1) {
                    const SearchBestAtDepth* before = &search_best_at_depth[t][depth - 1];
                    if (move != before->move.load(RELAXED) || row->pv[1] != before->pv[1]) root->best_changed = true;
                }
                if (seen >= 1) root->best_changed = true;
                if (seen >= 2) root->value_drop = true;
                if (report_acquire(depth, REPORT_TRIES)) {
                    search_report_and_update_best(depth, t);
                    report_release(depth);
                }
            }
        }
        if (v > best) {
            best = v;
            if (v > alpha) {
                if (!multi && !first_iteration && u >= multipv_extra) {
                    alpha = v;
                    if (root_alpha && !root_mate_found.load(RELAXED)) {
                        int shared = root_alpha_value[depth].load(RELAXED);
                        while (v > shared && !root_alpha_value[depth].compare_exchange_weak(shared, v, RELAXED)) {
                        }
                    }
                }
                if (v > VALUE_MATE - 1) break;
            }
        }
    }
    if (multi) {
        lines_order_list(list, lines);
        lines_merge(depth, lines, wanted);
    } else {
        sort_root_list(list);
    }
    return best;
}

// ---- Iterative deepening ----

// Deepest depth whose line "info depth ... nps" thread 0 has sent in this search.
static int depth_line_sent = 0;

static void send_depth_line(int depth) {
    search_send_lines(depth);
    const SearchProgress* progress = &search_progress[0];
    unsigned long long nodes = search_nodes_total();
    double time = progress->time;
    uci_send("info depth %d seldepth %d time %.0f nodes %llu nps %.0f", depth, (int)progress->seldepth.load(RELAXED),
             time * 1000, nodes, time > 0.5 ? nodes / time : 0);
    depth_line_sent = depth;
    if (last_reported_depth.load(RELAXED) < depth) last_reported_depth.store(depth, RELAXED);
}

void search_send_complete_depths() {
    // With several threads on a depth the last to finish it is often a
    // worker, which writes nothing: thread 0 sends the line when it next looks.
    // A result line of a deeper, unfinished depth may have gone out already;
    // the depth is announced all the same, once.
    int complete = std::min((int)last_complete_depth.load(RELAXED), SEARCH_DEPTH_MAX - 1);
    while (depth_line_sent < complete) send_depth_line(depth_line_sent + 1);
}

void search_depth_lines_reset() { depth_line_sent = 0; }

// Deepest iteration a thread may start. A search that ends by its depth has
// no use for anything deeper; a timed or infinite one may go to the last depth.
static int deepest_depth_to_start() {
    if (!search_limits.depth_is_limited || search_limits.infinite.load(RELAXED)) return SEARCH_DEPTH_MAX;
    // A limit of 0 still searches depth 1: the answer needs a move.
    return std::max(1, std::min(search_limits.depth_limit, SEARCH_DEPTH_MAX - 1));
}

// Up to a depth limit with every depth taken, the thread joins the limit
// depth: it is the deepest unfinished one (the search ends once it is
// finished), and the threads on it help each other through the shared table.
int search_choose_depth(int depth, int t, int root_moves) {
    bool positional = !tactical[t];
    int allowed = std::min(root_moves, threads_per_depth);
    int deepest = deepest_depth_to_start();
    for (; depth < SEARCH_DEPTH_MAX && depth <= deepest; depth++) {
        int taken = 0;
        for (int i = 0; i < thread_count; i++)
            taken += (positional ? depth_claimed[i][depth] : depth_started[i][depth]).load(RELAXED);
        if (taken < allowed) break;
    }
    if (deepest < SEARCH_DEPTH_MAX) depth = std::min(depth, deepest);
    if (depth < SEARCH_DEPTH_MAX) {
        std::atomic<int32_t>* mine = positional ? &depth_claimed[t][depth] : &depth_started[t][depth];
        mine->store(mine->load(RELAXED) + 1, RELAXED);
    }
    return depth;
}

static int merged_value(int depth) {
    if (depth < 0 || depth >= SEARCH_DEPTH_MAX) return VALUE_EMPTY;
    return search_best_merged[depth].value.load(RELAXED);
}

void search_easy_and_drop(RootState* root, int depth) {
    const MoveList* list = &root->list;
    bool two = list->size >= 2;
    if (depth == 1) {
        root->easy = two && list->value[0] >= list->value[1] + EASY_MARGIN;
        return;
    }
    if (two && list->value[0] < list->value[1] + EASY_MARGIN) root->easy = false;
    if (search_limits.multipv_extra == 0 && depth == last_complete_depth.load(RELAXED)) {
        bool all = true;
        int searching = search_threads_searching();
        for (int i = 0; i < searching; i++) all = all && search_completed_depth(i) >= depth - 1;
        if (all && merged_value(depth - 1) - VALUE_DROP_MARGIN >= merged_value(depth)) root->value_drop = true;
    }
    if (root->value_drop) {
        root->easy = false;
        root->finish = false;
    }
}

void search_time_rules(RootState* root, int depth, int t) {
    double time = search_progress[t].time;
    double limit = search_limits.time_limit_1;
    bool mate_ok = merged_value(depth) > VALUE_MATE_BOUND || !last_best_was_mate.load(RELAXED);
    bool calm = !root->value_drop && !root->best_changed;
    if (mate_ok && time >= limit && !root->value_drop) root->finish = true;
    if (time >= limit * 0.125 && root->easy && mate_ok && calm) root->finish = true;
    if (time >= limit * 0.6 && mate_ok && calm) {
        int next = depth + 1 < SEARCH_DEPTH_MAX ? search_best_merged[depth + 1].move.load(RELAXED) : 0;
        bool next_differs = next != 0 && next != search_best_merged[depth].move.load(RELAXED);
        // After a new game or a setting change the first moves get their full time.
        if (!settings_changed && !next_differs) root->finish = true;
    }
}

int search_smp(int t) {
    RootState* root = &root_state[t];
    SearchProgress* progress = &search_progress[t];
    root->list = root_move_list;
    progress->board = root_board;
    search_time_start(t);
    search_set_parameters(&root->list, &progress->board, t);

    for (int depth = 0;;) {
        depth = search_choose_depth(depth + 1, t, root->list.size);
        if (depth >= SEARCH_DEPTH_MAX) break;
        int complete = get_last_complete_depth();
        bool again = completed_depth[t].load(RELAXED) >= depth;
        if (t == 0 && depth == complete + 1 && !again) {
            uci_send("info depth %d", depth);
            last_reported_depth.store(depth, RELAXED);
        }
        progress->depth = depth;
        root->value_drop = false;
        root->best_changed = false;
        progress->bitbase_ply_limit = std::max((2 * depth + 1) / 3, depth - 4);

        progress->board = root_board;
        uint64_t nodes_before = progress->nodes.load(RELAXED);
        search_root(root, &progress->board, depth, depth < 2, t);
        if (search_stopped(t)) break;
        // Back on a finished depth with nobody to help: wait for the others
        // without holding the core, still polling the input and the clock.
        if (again && progress->nodes.load(RELAXED) == nodes_before + 1) {
            platform_yield();
            search_check(t);
            if (search_stopped(t)) break;
        }

        if (depth == 1) first_depth_done.store(true, RELAXED);
        completed_depth[t].store(depth, RELAXED);
        if (t == 0) search_join_helpers(depth);
        if (tactical[t] && tactical_depth_reached.load(RELAXED) < depth) tactical_depth_reached.store(depth, RELAXED);
        search_time_update(t);
        complete = get_last_complete_depth();

        int tactical_reached = tactical_depth_reached.load(RELAXED);
        if (t == 0) {
            search_send_complete_depths();
            if (mixed_style && depth == tactical_reached && depth > depth_line_sent &&
                depth >= last_reported_depth.load(RELAXED))
                send_depth_line(depth);
        }
        search_easy_and_drop(root, depth);

        complete = get_last_complete_depth();
        if (search_limits.depth_is_limited &&
            (complete >= search_limits.depth_limit || (mixed_style && tactical_reached >= search_limits.depth_limit)))
            root->finish = true;
        bool time_rules = complete >= depth || (mixed_style && tactical_reached >= depth && tactical[t]);
        if (time_rules && search_limits.time_is_limited) search_time_rules(root, depth, t);
        if ((root->finish && !search_limits.infinite.load(RELAXED)) || depth >= SEARCH_DEPTH_MAX - 1) break;
    }

    // The ring: pass the stop on to the next thread.
    int tries = 0;
    while (search_thread_function_IsBusy[t].load(RELAXED) && tries < RING_TRIES) tries++;
    if (search_thread_function_IsBusy[t].load(RELAXED))
        log_write("search_thread_function_IsBusy == TRUE, and trying to exit from search_smp(int ThreadId), "
                  "ThreadId == %d  depth = %d time = %0.f\n\r",
                  t, progress->depth, progress->time * 1000);
    search_thread_function_IsBusy[t].store(true, RELAXED);
    search_info[(t + 1) % thread_count].stop.store(true, RELAXED);
    return 1;
}
