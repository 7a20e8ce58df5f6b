#include "shell/engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "eval/egbb.h"
#include "eval/eval.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/go.h"
#include "shell/loop.h"
#include "shell/option.h"
#include "shell/output.h"
#include "search/info.h"
#include "search/smp.h"

int cpus = 1;
int thread_count = 1;
unsigned egbb_cache_bytes = 0;
const char* egbb_path = nullptr;
bool egbb_loaded = false;

static constexpr uint64_t BYTES_PER_MB = 1048576;

void engine_set_thread_count() {
    // A value below 1 would leave no thread to search and would divide the
    // bitbase cache by zero.
    thread_count = std::max(1, std::min(option_get_int("Number of Threads"), cpus));
}

static void set_egbb_path(const char* path) {
    size_t n = strlen(path) + 1;
    char* copy = (char*)my_malloc(n);
    memcpy(copy, path, n);
    free(const_cast<char*>(egbb_path));
    egbb_path = copy;
}

void engine_bitbases_reload() {
    egbb_cache_bytes =
        (unsigned)((uint64_t)option_get_int("Bitbases Cache Size") * BYTES_PER_MB / thread_count);
    set_egbb_path(option_get("Bitbases Path"));
    egbb_loaded = false;
    if (option_get_bool("Use Bitbases")) {
        egbb_loaded = egbb_load_library(egbb_path, egbb_cache_bytes, thread_count) == 1;
    }
    uci_send(egbb_loaded ? "EgbbProbe IS Loaded!" : "EgbbProbe NOT Loaded!");
}

void engine_prepare() {
    if (loop_state.prepared) return;
    loop_state.prepared = true;
    book_close();
    trans_alloc();
    pawn_init();
    pawn_alloc(thread_count);
    material_init();
    material_alloc(thread_count);
    pst_init();
    eval_init_parameters();
    settings_changed = true;
    search_exit = false;
    search_create_threads();
}

void* my_malloc(size_t size) {
    void* memory = malloc(size);
    if (memory == nullptr) {
        error_send("my_malloc(): malloc(): %s\n", strerror(errno));
        exit(EXIT_FAILURE);
    }
    return memory;
}
