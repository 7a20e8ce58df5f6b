// The setoption command: stores the value, then redoes the work that depends
// on the settings.
#include <cstring>

#include "book/book.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/build.h"
#include "shell/engine.h"
#include "shell/loop.h"
#include "shell/option.h"
#include "shell/position.h"
#include "shell/report.h"
#include "search/smp.h"

// Smallest "Hash" value in MB that resizes the transposition table.
static constexpr int HASH_MIN_MB = 16;

// Match runners and testers' scripts send this name by habit; it is not
// announced, and it sets "Number of Threads" with all that follows from it.
static constexpr const char* THREADS_ALIAS = "Threads";
static constexpr const char* THREADS_OPTION = "Number of Threads";

static bool name_is(const char* name, const char* option) { return option_name_equal(name, option); }

void parse_setoption(const char* line) {
    static char name[INPUT_LINE_SIZE];
    const char* name_at = strstr(line, "name ");
    const char* value_at = strstr(line, "value ");
    // Without both parts, in this order, the line is not a setting (a button, for one).
    if (name_at == nullptr || value_at == nullptr || name_at > value_at) return;

    // The name runs up to the blank before "value " and may contain blanks.
    const char* name_text = name_at + strlen("name ");
    size_t length = value_at - 1 >= name_text ? (size_t)(value_at - 1 - name_text) : 0;
    if (length >= sizeof name) length = sizeof name - 1;
    memcpy(name, name_text, length);
    name[length] = '\0';
    if (name_is(name, THREADS_ALIAS)) strcpy(name, THREADS_OPTION);
    const char* value = value_at + strlen("value ");

    // An unknown name changes no row; everything below still runs.
    option_set(name, value);
    position_chess960 = option_get_bool("UCI_Chess960");

    if (name_is(name, "Bitbases Path") || name_is(name, "Bitbases Cache Size")) {
        engine_bitbases_reload();
    }
    if (loop_state.prepared && name_is(name, "Hash") && option_get_int_raw("Hash") >= HASH_MIN_MB) {
        trans_alloc();
    }
    if (name_is(name, "OwnBook") || name_is(name, "BookFile") || name_is(name, "Max Book Moves")) {
        book_close();
    }

    // Every setting, whatever its name: the pawn-structure weight, the
    // material weights, the weighted piece-square tables and the evaluation weights.
    pawn_read_options();
    material_read_options();
    pst_init();
    eval_init_parameters();
    sort_reset();
    build_pst_restore();

    if (name_is(name, THREADS_OPTION)) {
        engine_set_thread_count();
        sort_reset();
        pawn_init();
        pawn_alloc(thread_count);
        material_init();
        material_alloc(thread_count);
        if (loop_state.prepared) search_create_threads();
        engine_bitbases_reload();
    }

    build_setoption();
    last_best_was_mate = false;
}
