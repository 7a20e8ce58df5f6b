#include "shell/loop.h"

#include <cstdlib>
#include <cstring>

#include "search/sort.h"
#include "search/trans.h"
#include "shell/build.h"
#include "shell/engine.h"
#include "shell/go.h"
#include "shell/option.h"
#include "shell/output.h"
#include "shell/position.h"
#include "shell/read_line.h"
#include "shell/report.h"
#include "search/smp.h"

LoopState loop_state = {};

static const char* const LOG_FILE_NAME = "velk.log";

// Any of these turns the log on; every other debug line turns it off.
static const char* const DEBUG_ON_FORMS[] = {
    "debug on", "debug ON", "Debug on", "Debug On", "Debug ON", "DEBUG ON",
};

static bool starts_with(const char* line, const char* prefix) {
    return strncmp(line, prefix, strlen(prefix)) == 0;
}

static bool busy() { return loop_state.searching || loop_state.delay; }

static void log_open() {
    if (loop_state.log_file == nullptr) loop_state.log_file = fopen(LOG_FILE_NAME, "a+");
}

static void log_line(const char* line) { log_write("%s\n\r", line); }

static void command_debug(const char* line) {
    loop_state.debug = false;
    for (const char* form : DEBUG_ON_FORMS) {
        if (starts_with(line, form)) loop_state.debug = true;
    }
    if (option_get_bool("Debug")) loop_state.debug = true;
    if (!loop_state.debug || loop_state.log_file != nullptr) return;
    log_open();
    log_line(line);
}

static void command_isready() {
    if (!busy()) engine_prepare();
    last_best_was_mate = false;
    uci_send("readyok");
}

static void command_ponderhit() {
    if (loop_state.searching) {
        // The search now ends by its time limits and sends its result at once.
        search_limits.infinite = false;
        loop_state.wait_for_stop = false;
        loop_state.ponder_hit = true;
    } else if (loop_state.delay) {
        send_best_move();
        log_write("loop_step() after send_best_move() in 'ponderhit' case\n\r");
        loop_state.delay = false;
    }
}

[[noreturn]] static void command_quit(const char* line) {
    build_quit();
    if (loop_state.log_file != nullptr) {
        log_line(line);
        log_write("EXIT_SUCCESS\n\r");
        fclose(loop_state.log_file);
        loop_state.log_file = nullptr;
    }
    search_threads_exit();
    exit(EXIT_SUCCESS);
}

static void command_setoption(const char* line) {
    parse_setoption(line);
    settings_changed = true;
    if (option_get_bool("Debug")) {
        loop_state.debug = true;
        log_open();
    }
    log_line(line);
    search_limits.multipv_extra = option_get_int("MultiPV") - 1;
    last_best_was_mate = false;
}

static void command_stop() {
    if (loop_state.searching) {
        search_request_stop();
        loop_state.wait_for_stop = false;
    } else if (loop_state.delay) {
        send_best_move();
        log_write("loop_step() after send_best_move() in 'stop' case\n\r");
        loop_state.delay = false;
    }
    last_best_was_mate = false;
}

static void command_uci() {
    uci_send("id name %s", build_id_name());
    uci_send("id author the %s developers", build_program_name());
    option_list();
    uci_send("uciok");
    last_best_was_mate = false;
}

static void command_ucinewgame() {
    build_ucinewgame();
    trans_clear();
    sort_reset();
    settings_changed = true;
    last_best_was_mate = false;
    build_pst_restore();
}

// No more commands can come. A search that ends by itself finishes and answers;
// one that waits for stop or ponderhit would wait forever, so it is stopped as
// stop stops it, and its result is sent at once. The program ends only after
// the answer, when the command loop reads the end again.
static void input_end() {
    if (loop_state.searching) {
        loop_state.input_ended = true;
        if (loop_state.wait_for_stop) {
            search_request_stop();
            loop_state.wait_for_stop = false;
        }
        return;
    }
    if (loop_state.delay) {
        send_best_move();
        loop_state.delay = false;
    }
    exit(EXIT_SUCCESS);
}

void loop_step() {
    // Not static: a search started from this line polls the input through a
    // nested loop_step, which must not overwrite it.
    char line[INPUT_LINE_SIZE];
    if (!line_reader_poll(&stdin_reader)) search_time_forget_answer();
    if (!my_file_read_line(&stdin_reader, line)) {
        // A read error that retrying cannot mend (a closed or bad descriptor)
        // ends the program at once, and not as a success.
        if (stdin_reader.error != 0) exit(EXIT_FAILURE);
        input_end();
        return;
    }

    // Order matters: the first match is handled. The blank after "go" and
    // "position" belongs to the command, so a bare "go" matches nothing.
    if (starts_with(line, "debug ") || starts_with(line, "Debug ") || starts_with(line, "DEBUG ")) {
        command_debug(line);
    } else if (starts_with(line, "go ")) {
        if (busy()) return;
        engine_prepare();
        parse_go(line);
    } else if (strcmp(line, "isready") == 0) {
        command_isready();
    } else if (strcmp(line, "ponderhit") == 0) {
        command_ponderhit();
    } else if (starts_with(line, "position ")) {
        if (busy()) return;
        engine_prepare();
        parse_position(line);
    } else if (strcmp(line, "quit") == 0) {
        command_quit(line);
    } else if (starts_with(line, "setoption ")) {
        if (busy()) return;
        command_setoption(line);
    } else if (strcmp(line, "stop") == 0) {
        command_stop();
    } else if (strcmp(line, "uci") == 0) {
        command_uci();
    } else if (strcmp(line, "ucinewgame") == 0) {
        if (busy() || !loop_state.prepared) return;
        command_ucinewgame();
    }
}

void loop() {
    loop_state.prepared = false;
    loop_state.searching = false;
    loop_state.wait_for_stop = false;
    loop_state.delay = false;
    loop_state.input_ended = false;
    search_limits_reset();
    search_clear();
    position_set_start();
    for (;;) loop_step();
}
