// Start-up of both programs: streams, options, threads, banner, tables and
// bitbases, then the command loop; or, as "PROGRAM bench", the bench.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/board.h"
#include "book/book.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "eval/pst.h"
#include "platform/platform.h"
#include "search/sort.h"
#include "search/trans.h"
#include "shell/bench.h"
#include "shell/build.h"
#include "shell/engine.h"
#include "shell/loop.h"
#include "shell/option.h"

static void print_banner() {
    printf("%s, a UCI chess engine by the %s developers\n", build_id_name(), build_program_name());
    printf("Based on a classic mailbox engine design,\n");
    printf("with a search and evaluation in the long tradition of open engines\n");
    printf("Number of cpu's                 = %d.  \n", cpus);
    printf("Number of Threads actually used = %d.  \n", thread_count);
    printf("Settings: tuned by the project's testers\n");
    printf("Compilations and testing: the project's build and test volunteers\n");
    printf("Discussion board: the community that followed its development\n");
    printf("Book expert: the maintainers of the opening book\n");
    printf("Multi-processor help: the contributors to the parallel search\n");
    printf("Systems engineering: the project's systems team\n");
    const char* learning = build_learning_credit();
    if (learning != nullptr) printf("%s\n", learning);
}

// Every precomputed table, in an order where each finds what it reads.
static void init_tables() {
    // Square conversion, piece code, distance and delta, attack, castling keys
    // and the exchange values.
    board_tables_init();
    pst_init();
    build_startup_learning();
    sort_reset();
    build_pst_restore();
    // The pawn-structure weight and bonus table, and the material weights;
    // their per-thread tables come with engine preparation.
    pawn_init();
    material_init();
    trans_init();
    book_init();
}

int main(int argc, char** argv) {
    setvbuf(stdin, nullptr, _IONBF, 0);
    setvbuf(stdout, nullptr, _IONBF, 0);
    // The book's move choice draws from this generator.
    srand((unsigned)time(nullptr));
    option_init();
    cpus = std::min(platform_cpu_count(), MAX_THREADS);
    engine_set_thread_count();
    // Test harnesses run "PROGRAM bench" for the signature and the speed; it
    // prints only the bench's own lines. Any other argument is no command.
    if (argc > 1 && strcmp(argv[1], "bench") == 0) {
        init_tables();
        return bench_command(argc - 1, argv + 1);
    }
    print_banner();
    init_tables();
    engine_bitbases_reload();
    loop();
}
