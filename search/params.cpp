// Search parameters from the options.
#include "search/params.h"

#include <algorithm>
#include <strings.h>

#include "search/sort.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/measure.h"
#include "shell/option.h"

bool tactical[MAX_THREADS];
std::atomic<bool> mixed_style;
int positional_history_value[MAX_THREADS];
std::atomic<int> history_drop_depth;
std::atomic<int> tactical_depth;
std::atomic<int> hangers_depth;
bool wsd[MAX_THREADS];
std::atomic<int> futility_depth;
std::atomic<int> futility_margin[6];
std::atomic<int> razor_depth;
std::atomic<bool> delta_pruning;
std::atomic<int> delta_margin;
std::atomic<int> quiescence_check_plies;
QuiescenceCheckDepth qsearch_check_depth[MAX_THREADS];
std::atomic<bool> root_alpha;
std::atomic<bool> skip_moves;
std::atomic<int> mate_threat_depth;
std::atomic<bool> use_bitbases;

// Queenless positions with minor pieces get a tighter depth-2 margin and futility up to depth 5.
static constexpr int QUEENLESS_MARGIN_2 = 240;
static constexpr int QUEENLESS_FUTILITY_DEPTH = 5;

void search_set_parameters(MoveList* root_list, Board* board, int t) {
    mixed_style = false;
    const char* style = option_get("Playing Style");
    if (strcasecmp(style, "Tactical") == 0) {
        tactical[t] = true;
    } else if (strcasecmp(style, "Positional") == 0) {
        tactical[t] = false;
    } else {
        // With an odd thread count the tactical side gets the extra one: of three threads, 0 and 1
        // are tactical (0 < 3, 2 < 3) and 2 is positional. A single thread is tactical and does
        // not count as mixed.
        tactical[t] = 2 * t < thread_count;
        mixed_style = thread_count > 1;
    }
    // Turns a percentage into 1/16384 units, rounded to nearest: 60 gives (983040 + 50) / 100 =
    // 9830.
    positional_history_value[t] = (option_get_int("Positional History Value") * 16384 + 50) / 100;
    history_drop_depth = option_get_int("History Drop Depth");
    int td = option_get_int("Tactical Depth");
    int pawns = board->kind_count[KIND_WP] + board->kind_count[KIND_BP];
    // Grows as pawns leave the root board: 16 pawns add 0, 10 add 2, none add 5. A setting below 2
    // turns the rule off instead of being raised.
    tactical_depth = td < 2 ? 0 : td + (16 - pawns) / 3;
    hangers_depth = option_get_int("ZV's Hangers Depth");
    if (!option_get_bool("WSD")) {
        wsd[t] = false;
    } else if (mixed_style) {
        // Reads tactical[t] and mixed_style, so the style has to be settled first.
        wsd[t] = !tactical[t];
    } else {
        wsd[t] = true;
    }
    futility_depth = option_get_int("Futility Depth");
    static const char* const margin_names[6] = {nullptr, "Futility Margin 1", "Futility Margin 2",
                                                "Futility Margin 3", "Futility Margin 4", "Futility Margin 5"};
    // Entry 0 has no option name, so the loop starts at 1.
    for (int d = 1; d <= 5; d++) futility_margin[d] = option_get_int(margin_names[d]);
    futility_margin[0] = 0;
    razor_depth = option_get_int("Razor Depth");
    delta_pruning = option_get_bool("Delta Pruning");
    delta_margin = option_get_int("Delta Margin");
    quiescence_check_plies = option_get_int("Quiescence Check Plies");
    // Quiescence generates checks while its depth is at or above this: a setting of 1 gives 0, so
    // depth 0 still tries checks and depth -1 does not.
    qsearch_check_depth[t].depth = 1 - quiescence_check_plies;
    root_alpha = option_get_bool("Root Alpha");
    // Weaker lines need exact scores too, which an alpha raised to the best move's score would cut
    // off.
    if (search_limits.infinite && option_get_int("MultiPV") > 1) root_alpha = false;
    skip_moves = option_get_bool("Skip Moves");
    mate_threat_depth = option_get_int("Mate Threat Depth");
    use_bitbases = option_get_bool("Use Bitbases") && egbb_loaded;
    measure_set_parameters();

    bool queens = board->kind_count[KIND_WQ] + board->kind_count[KIND_BQ] > 0;
    int minors = board->kind_count[KIND_WN] + board->kind_count[KIND_BN] + board->kind_count[KIND_WB] +
                 board->kind_count[KIND_BB];
    // Must follow the option reads above, which would overwrite it. It only tightens or deepens: a
    // margin of 300 becomes 240, one of 200 stays.
    if (!queens && minors > 0) {
        futility_margin[2] = std::min(futility_margin[2].load(), QUEENLESS_MARGIN_2);
        futility_depth = std::max(futility_depth.load(), QUEENLESS_FUTILITY_DEPTH);
    }

    // A fixed order first, so that equal scores keep the same order on every thread.
    for (int i = 0; i < root_list->size; i++) {
        int m = root_list->move[i];
        // The low twelve bits weigh most and the two above them break ties: 0x1041 gives 65 * 4 +
        // 1 = 261, stored as -261. The largest key, 16383, fits int16_t.
        root_list->value[i] = (int16_t)(-(((m & 0xFFF) * 4) | ((m >> 12) & 3)));
    }
    sort_root_list(root_list);
    TransProbe probe = trans_probe(board->hash_key);
    // On a table miss no move is put first.
    sort_score_list(root_list, board, 0, probe.found ? (int)probe.move : (int)MOVE_NONE, t);
    sort_root_list(root_list);
}
