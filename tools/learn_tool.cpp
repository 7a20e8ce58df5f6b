// orvtool learn and learnbench: what an information file holds, what it would
// change in a position, and how fast the files are read and written.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "eval/pst.h"
#include "learn/learn.h"
#include "platform/platform.h"
#include "shell/option.h"
#include "tools/tools.h"

// Reports what an information file holds and what it would change in a position, and measures
// reading, writing and applying such files. tool_learn works on its own copy of the table, parsed
// from the file's text, and leaves the engine's state alone. tool_learnbench goes through the
// shared learn_main instead: options first, then learn_parameter_and_read_file to open it, and
// learn_close_files before each reading back. The letters here name the kinds in table order,
// white and black in turn, with '-' last for no man.
static const char KIND_LETTERS[] = "PpNnBbRrQqKk-";

static std::string square_name(int s) {
    // Squares count from a1 along the ranks: 28 gives file 28 % 8 = 4 and rank 28 / 8 = 3, which
    // is "e4".
    char text[3] = {(char)('a' + s % 8), (char)('1' + s / 8), '\0'};
    return text;
}

// The FEN from argv[first..]: one quoted argument, its fields as separate
// arguments, or "startpos".
static std::string fen_from(int argc, char** argv, int first) {
    // A missing FEN means the starting position, and anything after "startpos" is ignored.
    if (argc <= first || !strcmp(argv[first], "startpos")) return START_FEN;
    std::string fen = argv[first];
    for (int i = first + 1; i < argc; i++) fen += " " + std::string(argv[i]);
    return fen;
}

static bool read_whole(const char* path, std::string* text) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    char chunk[1 << 16];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, got);
    // fread returns 0 both at the end and on an error, so ferror has to tell a complete file from
    // a broken read.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

int tool_learn(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* path = argv[2];
    struct stat st;
    // Kept apart from the read so that a directory or a device is refused before it is opened.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        printf("file %s: not a readable file\n", path);
        return 1;
    }
    std::string text;
    if (!read_whole(path, &text)) {
        printf("file %s: cannot be read\n", path);
        return 1;
    }
    printf("file %s\nsize %zu bytes\n", path, text.size());
    std::vector<double> table(LEARN_ELEMENTS, 0.0);
    int bad = -1;
    bool accepted = false;
    // The length is tested before parsing, and a file of exactly the limit is still refused.
    if ((long)text.size() <= LEARN_FILE_TOO_SHORT) {
        printf("reader: refused, %zu bytes is at most %ld\n", text.size(), LEARN_FILE_TOO_SHORT);
    } else if (!learn_parse_table(text.data(), text.size(), table.data(), &bad)) {
        // bad counts from 0, the message from 1.
        printf("reader: refused at element %d of %d\n", bad + 1, LEARN_ELEMENTS);
    } else {
        accepted = true;
        printf("reader: accepted\n");
    }
    if (!accepted) return 1;
    int nonzero = 0;
    std::vector<int> order;
    for (int i = 0; i < LEARN_ELEMENTS; i++) {
        if (table[i] == 0) continue;
        nonzero++;
        order.push_back(i);
    }
    printf("non-zero elements %d of %d\n", nonzero, LEARN_ELEMENTS);
    // Sorts indices, not values, because the index is what names the men and squares. Just the ten
    // largest by magnitude are put in order, and the min keeps the middle iterator inside a
    // shorter list.
    std::partial_sort(order.begin(), order.begin() + std::min<size_t>(10, order.size()), order.end(),
                      [&](int x, int y) { return std::fabs(table[x]) > std::fabs(table[y]); });
    order.resize(std::min<size_t>(10, order.size()));
    if (!order.empty()) printf("largest values (man on square, with man or - on square):\n");
    for (int i : order) {
        // Undoes the index ((a * 64 + b) * 64 + c) * LEARN_KINDS + d, where man a stands on b and
        // d on c. The divisor 4096 is 64 * 64, the two squares together.
        int d = i % LEARN_KINDS, c = i / LEARN_KINDS % 64, b = i / LEARN_KINDS / 64 % 64, a = i / LEARN_KINDS / 4096;
        printf("  %c%s with %c%s  %.6g\n", KIND_LETTERS[a], square_name(b).c_str(), KIND_LETTERS[d],
               square_name(c).c_str(), table[i]);
    }
    if (argc < 4) return 0;
    std::string fen = fen_from(argc, argv, 3);
    Board board;
    if (!board_from_fen(&board, fen.c_str())) {
        printf("unusable FEN \"%s\"\n", fen.c_str());
        return 1;
    }
    int corrections[12][64];
    // A false return is reported as no corrections and still exits with 0, since the file and the
    // FEN were both usable.
    if (!learn_corrections(table.data(), &board, 0, corrections)) {
        printf("corrections for %s: none\n", fen.c_str());
        return 0;
    }
    printf("corrections for %s (centipawns, white's view; opening halves for the main file, endgame halves for the FPEG file):\n",
           fen.c_str());
    int total = 0;
    for (int s = 0; s < 64; s++) {
        // The board has its own square numbering, so the 0..63 index used by corrections must be
        // translated first.
        int piece = board.squares[square_of_sq64[s]];
        if (piece == EMPTY) continue;
        int k = kind12_of_piece[piece];
        total += corrections[k][s];
        if (corrections[k][s] != 0) printf("  %c%s %+d\n", KIND_LETTERS[k], square_name(s).c_str(), corrections[k][s]);
    }
    int elsewhere = 0;
    // Despite its name this counts the whole table, the squares of the men included, so it can
    // overlap with the lines printed above.
    for (int k = 0; k < 12; k++)
        for (int s = 0; s < 64; s++) elsewhere += corrections[k][s] != 0;
    printf("sum over the men %+d; non-zero corrections in the whole table %d\n", total, elsewhere);
    return 0;
}

// learnbench [FOLDER]: a table of full-precision values written and read back
// through the engine's own writer and reader, then perturb_pst timed.
int tool_learnbench(int argc, char** argv) {
    std::string folder = argc > 2 ? argv[2] : ".";
    std::string path = folder + "/learnbench.finf";
    // An earlier file of this name in the folder is deleted, so that the run starts without old
    // contents.
    remove(path.c_str());
    option_set("Information File", path.c_str());
    option_set("Use Learn", "true");
    learn_parameter_and_read_file();
    if (learn_main.file == nullptr) {
        printf("cannot create %s\n", path.c_str());
        return 1;
    }
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < LEARN_ELEMENTS; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The top 53 bits give a fraction in [0, 1), which becomes a value in [-0.05, 0.05). Such
        // values use the full precision of a double and so test the writer's digits. The
        // generator's seed must not be 0, or every value would be the same.
        learn_main.table[i] = ((double)(x >> 11) / 9007199254740992.0 - 0.5) * 0.1;
    }
    // Copied before the files are closed, because the table is read again afterwards and this is
    // what it is compared with.
    std::vector<double> written(learn_main.table, learn_main.table + LEARN_ELEMENTS);
    double t0 = platform_real_ms();
    write_information(&learn_main);
    double t1 = platform_real_ms();
    learn_close_files();
    learn_parameter_and_read_file();
    double t2 = platform_real_ms();
    struct stat st;
    stat(path.c_str(), &st);
    printf("file %s bytes %lld\n", path.c_str(), (long long)st.st_size);
    printf("write ms %.1f\nread ms %.1f\n", t1 - t0, t2 - t1);
    int lost = 0;
    // The comparison is exact on purpose: a value that changes in its last bit on the way through
    // the file counts as lost.
    for (int i = 0; i < LEARN_ELEMENTS; i++) lost += learn_main.table[i] != written[i];
    // A lost game's learning as the transfer writes it: the file locked, read
    // again, a game's increments (one element in seven) added, written back.
    std::vector<double> increments(LEARN_ELEMENTS, 0.0);
    // The sizes vary: element 0 gets 1, element 7 gets 1/8 and element 14 gets 1/2, as 14 % 13 is
    // 1.
    for (int i = 0; i < LEARN_ELEMENTS; i += 7) increments[i] = 1.0 / (1 + i % 13);
    double t5 = platform_real_ms();
    learn_add_to_file(&learn_main, increments.data(), 0.01);
    double t6 = platform_real_ms();
    // Repeats the expected sum in memory with the same rate of 0.01, so the second comparison can
    // be exact too. Its losses add to the first count, and an element may be counted twice.
    for (int i = 0; i < LEARN_ELEMENTS; i++) written[i] += increments[i] != 0 ? 0.01 * increments[i] : 0;
    learn_close_files();
    learn_parameter_and_read_file();
    for (int i = 0; i < LEARN_ELEMENTS; i++) lost += learn_main.table[i] != written[i];
    printf("locked read, add and write ms %.1f\n", t6 - t5);
    printf("elements not read back as written %d\n", lost);
    Board board;
    board_from_fen(&board, "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9");
    const int rounds = 200;
    double t3 = platform_real_ms();
    for (int i = 0; i < rounds; i++) {
        // The restore lies inside the timed loop, so the printed mean covers both calls.
        pst_restore();
        perturb_pst(&board);
    }
    double t4 = platform_real_ms();
    printf("perturb_pst ms %.3f (mean of %d)\n", (t4 - t3) / rounds, rounds);
    learn_close_files();
    remove(path.c_str());
    return 0;
}
