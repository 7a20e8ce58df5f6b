#include "shell/report.h"

#include <algorithm>
#include <cstring>

#include "board/attack.h"
#include "board/legal.h"
#include "board/move.h"
#include "platform/platform.h"
#include "search/info.h"
#include "search/smp.h"
#include "search/full.h"
#include "search/params.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/build.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/loop.h"
#include "shell/output.h"
#include "shell/position.h"

std::atomic<bool> last_best_was_mate{false};

static constexpr std::memory_order RELAXED = std::memory_order_relaxed;
// Result lines of shallower depths would only flood the interface.
static constexpr int REPORT_DEPTH_MIN = 7;
// Room for the text of one principal variation.
static constexpr int PV_TEXT_SIZE = 512;

// Seconds of the last go command's arrival; negative when used up.
static double go_mark_real = -1;
// Seconds of the last answer, while the lines after it were already waiting
// when the command loop came to read them; negative otherwise.
static double answer_mark_real = -1;

void search_time_mark_go() {
    go_mark_real = answer_mark_real >= 0 ? answer_mark_real : platform_real_ms() / 1000;
    answer_mark_real = -1;
}

void search_time_forget_answer() { answer_mark_real = -1; }

void search_time_start(int t) {
    SearchProgress* p = &search_progress[t];
    p->start_real = platform_real_ms() / 1000;
    if (t == 0 && go_mark_real >= 0) {
        p->start_real = go_mark_real;
        go_mark_real = -1;
    }
    p->start_cpu = platform_cpu_ms() / 1000;
    p->elapsed_real = 0;
    p->elapsed_cpu = 0;
    p->running = true;
    p->time = 0;
    p->cpu = 0;
}

double search_time_real(int t) {
    const SearchProgress* p = &search_progress[t];
    double real = p->elapsed_real;
    if (p->running) real += platform_real_ms() / 1000 - p->start_real;
    return real;
}

void search_time_update(int t) {
    SearchProgress* p = &search_progress[t];
    double real = search_time_real(t), cpu = p->elapsed_cpu;
    if (p->running) cpu += platform_cpu_ms() / 1000 - p->start_cpu;
    if (real < 0) real = 0;
    if (cpu < 0) cpu = 0;
    p->time = real;
    p->cpu = real > 0 && cpu > 0 ? std::min(1.0, cpu / real) : 0;
}

int report_mate_moves(int value) {
    if (value > VALUE_MATE_BOUND) return (VALUE_MATE + 1 - value) / 2;
    if (value < -VALUE_MATE_BOUND) return -((value + VALUE_MATE) / 2);
    return 0;
}

unsigned long long search_nodes_total() {
    unsigned long long nodes = 0;
    for (int t = 0; t < thread_count; t++) nodes += search_progress[t].nodes.load(RELAXED);
    return nodes;
}

// Copies the PV up to its first entry that is not a proper move; true when
// it ended with the terminating 0 inside the row.
static bool pv_copy(const uint16_t* from, uint16_t* to) {
    for (int i = 0; i < PV_SIZE; i++) {
        if (!move_is_valid(from[i])) {
            to[i] = 0;
            return from[i] == MOVE_NONE;
        }
        to[i] = from[i];
    }
    to[PV_SIZE - 1] = 0;
    return false;
}

// The PV as text, cut when the buffer is full.
static void pv_text(const uint16_t* pv, char* text, int size) {
    int n = 0;
    text[0] = '\0';
    for (int i = 0; i < PV_SIZE && pv[i] != MOVE_NONE; i++) {
        char move[MOVE_STRING_SIZE];
        move_to_string(pv[i], move, sizeof move);
        int need = (int)strlen(move) + (i > 0 ? 1 : 0);
        if (n + need >= size) break;
        n += snprintf(text + n, size - n, "%s%s", i > 0 ? " " : "", move);
    }
}

static const char* bound_text(int flags) {
    return flags == BOUND_LOWER ? " lowerbound" : flags == BOUND_UPPER ? " upperbound" : "";
}

// One result line; `multipv` 0 leaves out the multipv part.
static void send_result_line(int multipv, int depth, int seldepth, int value, int flags, double time_ms,
                             unsigned long long nodes, const char* pv) {
    char prefix[32] = "";
    if (multipv > 0) snprintf(prefix, sizeof prefix, " multipv %d", multipv);
    int mate = report_mate_moves(value);
    const char* kind = mate != 0 ? "mate" : "cp";
    uci_send("info%s depth %d seldepth %d score %s %d%s time %.0f nodes %llu pv %s", prefix, depth, seldepth,
             kind, mate != 0 ? mate : value, bound_text(flags), time_ms, nodes, pv);
}

void search_report_and_update_best(int depth, int t) {
    search_time_update(t);
    const SearchBestAtDepth* row = &search_best_at_depth[t][depth];
    uint16_t pv[PV_SIZE];
    bool pv_ok = pv_copy(row->pv, pv);
    int move = row->move.load(RELAXED), value = row->value.load(RELAXED), flags = row->flags.load(RELAXED);

    SearchBestAtDepth* merged = &search_best_merged[depth];
    bool changed = false;
    int old_value = merged->value.load(RELAXED);
    // With several lines a finished depth's row is its line 1, which the
    // answer must stay.
    bool settled = search_limits.multipv_extra > 0 && root_lines_merged[depth].count > 0;
    if (value >= old_value && !settled) {
        changed = !(move == merged->move.load(RELAXED) && old_value > VALUE_EMPTY);
        merged->move.store(move, RELAXED);
        merged->value.store(value, RELAXED);
        merged->flags.store(flags, RELAXED);
        memcpy(merged->pv, pv, sizeof pv);
    }
    get_last_complete_depth();
    // Several lines go out together, ranked, once their depth is finished.
    if (search_limits.multipv_extra > 0) return;

    int reported = last_reported_depth.load(RELAXED);
    if (t != 0) {
        if (changed && depth >= reported) {
            report_pending_depth.store(depth, RELAXED);
            report_pending.store(true, RELAXED);
        }
        return;
    }
    if (depth < REPORT_DEPTH_MIN || depth < reported || flags == BOUND_NONE) return;

    double time_ms = search_progress[0].time * 1000;
    char text[PV_TEXT_SIZE];
    if (pv_ok) {
        pv_text(pv, text, sizeof text);
    } else {
        strcpy(text, " ");
        log_write("search_report_and_update_best() pv[] was not ok, time = %0.f\n\r", time_ms);
    }
    int position = root_state[t].move_pos;
    if (position > search_limits.multipv_extra) position = changed ? 0 : search_limits.multipv_extra;
    send_result_line(position + 1, depth, search_progress[0].seldepth.load(RELAXED), value, flags, time_ms,
                     search_nodes_total(), text);
    if (report_mate_moves(value) == 0)
        log_write("search_report_and_update_best() pv's being sent, ThreadId = %d, time = %0.f value = %d\n\r", t,
                  time_ms, value);
    last_reported_depth.store(depth, RELAXED);
}


void search_send_lines(int depth) {
    if (search_limits.multipv_extra <= 0 || depth < REPORT_DEPTH_MIN || depth >= SEARCH_DEPTH_MAX) return;
    static RootLines lines;  // big; only thread 0 sends
    if (!report_acquire(depth, 1 << 20)) return;
    lines = root_lines_merged[depth];
    // Each depth's lines go out once, together; from then on they stand.
    root_lines_merged[depth].sent = root_lines_merged[depth].sent || lines.count > 0;
    report_release(depth);
    if (lines.sent) return;
    int seldepth = 0;
    for (int t = 0; t < thread_count; t++) seldepth = std::max(seldepth, (int)search_progress[t].seldepth.load(RELAXED));
    double time_ms = search_progress[0].time * 1000;
    unsigned long long nodes = search_nodes_total();
    for (int i = 0; i < lines.count; i++) {
        const RootLine* line = &lines.line[i];
        uint16_t pv[PV_SIZE];
        char text[PV_TEXT_SIZE];
        if (pv_copy(line->pv, pv)) {
            pv_text(pv, text, sizeof text);
        } else {
            strcpy(text, " ");
        }
        send_result_line(i + 1, depth, seldepth, line->value, line->flags, time_ms, nodes, text);
    }
}

void search_send_SearchBestAtDepth(int depth) {
    const SearchBestAtDepth* row = &search_best_merged[depth];
    int seldepth = 0;
    for (int t = 0; t < thread_count; t++) seldepth = std::max(seldepth, (int)search_progress[t].seldepth.load(RELAXED));
    uint16_t pv[PV_SIZE];
    pv_copy(row->pv, pv);
    char text[PV_TEXT_SIZE];
    pv_text(pv, text, sizeof text);
    send_result_line(0, depth, seldepth, row->value.load(RELAXED), row->flags.load(RELAXED),
                     search_progress[0].time * 1000, search_nodes_total(), text);
    last_reported_depth.store(depth, RELAXED);
}

void search_send_currmove(int t) {
    if (t != 0) return;
    search_time_update(0);
    const RootState* root = &root_state[0];
    double time = search_progress[0].time;
    if (!(time >= 2 || (time >= 0.5 && root->move_pos == 0))) return;
    if (search_progress[0].depth != last_complete_depth.load(RELAXED) + 1) return;
    char move[MOVE_STRING_SIZE];
    move_to_string(root->move, move, sizeof move);
    uci_send("info currmove %s currmovenumber %d", move, root->move_pos + 1);
}

// Makes the move on the board and tells whether the side that moved is safe.
static bool make_leaves_king_safe(Board* board, int move) {
    int mover = board->side_to_move;
    Undo undo;
    board_make_move(board, move, &undo);
    return !board_is_attacked(board, king_square(board, mover), mover ^ 1);
}

int best_and_ponder_legality(int depth) {
    if (depth < 0 || depth >= SEARCH_DEPTH_MAX) return 0;
    const SearchBestAtDepth* row = &search_best_merged[depth];
    int move = row->move.load(RELAXED);
    if (move != row->pv[0] || !move_is_valid(move) || !move_is_pseudo_legal(move, &root_board)) return 0;
    static Board board;  // big; only thread 0 comes here, after the search
    board = root_board;
    if (!make_leaves_king_safe(&board, move)) return 0;
    // The ponder move must be playable too: an interface refuses an illegal one.
    int ponder = row->pv[1];
    if (move_is_valid(ponder) && move_is_pseudo_legal(ponder, &board) && make_leaves_king_safe(&board, ponder))
        return 2;
    return 1;
}

// Does the depth's Skip Moves list hold the move?
static bool skip_list_holds(int depth, int move) {
    int count = std::min((int)skip_count[depth].load(RELAXED), SKIP_LIST_SIZE);
    for (int i = 0; i < count; i++) {
        if (skip_list[depth][i].load(RELAXED) == move) return true;
    }
    return false;
}

// With several threads a deeper, unfinished depth may already hold a better
// verdict on the move: take it when it is at least as playable.
static void use_better_deeper(int* best_depth, int* best_move, int* best_value, int* legality) {
    int complete = last_complete_depth.load(RELAXED);
    int last = std::min(complete + 16, SEARCH_DEPTH_MAX - 1);
    for (int d = complete + 1; d <= last; d++) {
        for (int t = 0; t < thread_count; t++) {
            const SearchBestAtDepth* row = &search_best_at_depth[t][d];
            if (row->move.load(RELAXED) == *best_move) {
                *best_value = row->value.load(RELAXED);
                *best_depth = d;
            }
        }
        bool found = false;
        if (*best_depth < d && skip_count[d].load(RELAXED) > 0) found = skip_list_holds(d, *best_move);
        const SearchBestAtDepth* merged = &search_best_merged[d];
        if (!found && *best_value > merged->value.load(RELAXED)) continue;
        int l = best_and_ponder_legality(d);
        if (l >= *legality) {
            *best_depth = d;
            *best_move = merged->move.load(RELAXED);
            *best_value = merged->value.load(RELAXED);
            *legality = l;
        } else {
            log_write(" \n\r");
            log_write("UseBetterDeeper, best_and_ponder_legality(idepth) = %d \n\r", l);
            log_write("UseBetterDeeper, idepth == %d\n\r", d);
            log_write("UseBetterDeeper, SearchBestAtDepth[idepth]->move  == %d\n\r", merged->move.load(RELAXED));
            log_write("UseBetterDeeper, SearchBestAtDepth[idepth]->pv[0] == %d\n\r", merged->pv[0]);
            log_write("UseBetterDeeper, SearchBestAtDepth[idepth]->pv[1] == %d\n\r", merged->pv[1]);
        }
    }
}

void send_best_move() {
    // What follows the answer (learning's transfer and file writes) may hold
    // the next go in the pipe while the interface's clock runs.
    answer_mark_real = platform_real_ms() / 1000;
    if (!root_usable) {
        // The last position was refused and nothing was searched: the rows
        // still hold an earlier position's moves.
        uci_send("bestmove 0000");
        return;
    }
    SearchProgress* p0 = &search_progress[0];
    unsigned long long nodes = search_nodes_total();
    double time = p0->time;
    uci_send("info time %.0f nodes %llu nps %.0f cpuload %.0f", time * 1000, nodes, time > 0.5 ? nodes / time : 0,
             p0->cpu * 1000);
    uci_send("info hashfull %.0f", trans_hashfull());

    if (root_move_list.size == 0) {
        // Mate or stalemate at the root: there is no move to name.
        uci_send("bestmove 0000");
        settings_changed = false;
        return;
    }

    int best_depth = std::max(0, std::min((int)last_complete_depth.load(RELAXED), SEARCH_DEPTH_MAX - 1));
    // Stopped inside depth 1: its best root move so far, if any has a value.
    bool partial = best_depth == 0;
    if (partial) best_depth = 1;
    int best_move = search_best_merged[best_depth].move.load(RELAXED);
    int best_value = search_best_merged[best_depth].value.load(RELAXED);
    int complete = best_depth;
    int legality = best_and_ponder_legality(best_depth);
    // With several lines the answer is the first line of the depth they showed.
    if (thread_count > 1 && !partial && search_limits.multipv_extra == 0) {
        use_better_deeper(&best_depth, &best_move, &best_value, &legality);
        // The rule may end on a deeper row than the one it last checked: what
        // is sent must be checked for the row it comes from.
        legality = best_and_ponder_legality(best_depth);
        if (legality == 0) {
            best_depth = complete;
            legality = best_and_ponder_legality(best_depth);
        }
    }

    const SearchBestAtDepth* row = &search_best_merged[best_depth];
    if (!search_root_list_holds(row->move.load(RELAXED))) {
        // Stopped before any depth gave a result, or the result is no move of
        // this position: any legal move beats none or an illegal one.
        if (move_is_valid(row->move.load(RELAXED))) {
            char refused[MOVE_STRING_SIZE];
            move_to_string(row->move.load(RELAXED), refused, sizeof refused);
            log_write("send_best_move(), ILLEGAL bestmove %s time = %0.f\n\r", refused, p0->time * 1000);
        }
        char first[MOVE_STRING_SIZE];
        move_to_string(root_move_list.move[0], first, sizeof first);
        uci_send("bestmove %s", first);
        log_write("send_best_move() no result, first root move sent, time = %0.f\n\r", p0->time * 1000);
        settings_changed = false;
        return;
    }
    // A worker may have finished the last depth after thread 0 stopped
    // looking: its lines, which the answer comes from, still go out.
    search_send_lines(best_depth);
    search_send_SearchBestAtDepth(best_depth);
    if (row->value.load(RELAXED) > VALUE_MATE_BOUND) {
        last_best_was_mate = true;
    } else {
        if (last_best_was_mate)
            log_write("after search_send_SearchBestAtDepth(best_depth), last_best_was_mate going from true to false...\n\r");
        last_best_was_mate = false;
    }
    search_time_update(0);
    double time_ms = p0->time * 1000;

    int move = row->move.load(RELAXED);
    char text[MOVE_STRING_SIZE], ponder[MOVE_STRING_SIZE];
    move_to_string(move, text, sizeof text);
    if (row->pv[0] == move && move_is_valid(row->pv[1]) && legality == 2) {
        move_to_string(row->pv[1], ponder, sizeof ponder);
        uci_send("bestmove %s ponder %s", text, ponder);
    } else {
        uci_send("bestmove %s", text);
        log_write("send_best_move() only best sent, bestmove %s\n\r", text);
        log_write("best_depth = %d, time = %0.f\n\r", best_depth, time_ms);
    }
    settings_changed = false;
    build_after_best_move(row->value.load(RELAXED));
}

void board_print_debug(FILE* file, const Board* board) {
    static const char LETTERS[] = "PNBRQK";
    for (int rank = 7; rank >= 0; rank--) {
        fprintf(file, "\ninfo   ");
        for (int file_index = 0; file_index < 8; file_index++) {
            int piece = board->squares[square_make(file_index, rank)];
            char c = '-';
            if (piece != EMPTY) {
                c = LETTERS[type_of_piece[piece]];
                if (piece & PIECE_BLACK_BIT) c = (char)(c - 'A' + 'a');
            }
            fprintf(file, " %c", c);
        }
    }
    fprintf(file, "\n");
}
