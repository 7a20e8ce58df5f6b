// orvlatency: how long an engine takes from "go movetime M" to its bestmove
// line, measured as a match runner measures it (from the write of the go
// command to the read of the answer), over many positions of self-play games.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/legal.h"
#include "tools/match/match.h"

// The defaults named here repeat the initial values in main; change both together.
static const char* const USAGE =
    "usage: orvlatency --engine CMD [options]\n"
    "  --engine CMD        engine command line (run without a shell)\n"
    "  --option N=V        setoption for the engine (repeatable)\n"
    "  --moves N           moves to time (default 3000)\n"
    "  --movetime MS       the go command's movetime (default 100)\n"
    "  --openings FILE     start positions, one a line (default: the initial position)\n"
    "  --random-plies N    random legal moves after each opening, so that games differ (default 6)\n"
    "  --max-plies N       a game this long is ended and the next begins (default 160)\n"
    "  --seed N            seed of the random moves (default 1)\n"
    "  --samples FILE      write every move time (ms), one a line\n";

// Beyond movetime plus this, the engine is taken to hang.
static const double HANG_MS = 10000;

// Returns the exit code 2 so that main can return the call directly; code 1 is kept for failures
// once the engine is being started or run. A null arg drops the separating space as well.
static int usage_error(const char* message, const char* arg) {
    fprintf(stderr, "orvlatency: %s%s%s\n%s", message, arg ? " " : "", arg ? arg : "", USAGE);
    return 2;
}

// The whole text must be one decimal number: "", "12x" and "-1" fail. Zero passes, so options that
// need at least 1 check that themselves.
static bool parse_count(const char* text, long* value) {
    char* end = nullptr;
    *value = strtol(text, &end, 10);
    return end != text && *end == '\0' && *value >= 0;
}

// Takes the second word and drops what follows, such as a ponder move; an answer without a move
// gives an empty string.
static std::string bestmove_text(const std::string& line) {
    std::istringstream in(line);
    std::string word, move;
    in >> word >> move;
    return move;
}

// The sample at fraction q of the sorted times (nearest rank).
static double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    // Ranks count from 1. With 10 samples, q 0.5 gives rank 5 and so index 4, the lower of the two
    // middle values and not their mean; q 0.99 gives 9.9, rounded up to rank 10, the maximum.
    size_t rank = (size_t)std::ceil(q * (double)sorted.size());
    if (rank < 1) rank = 1;
    return sorted[std::min(rank, sorted.size()) - 1];
}

// Takes its own copy of the times, so sorting leaves the caller's list in playing order. The late
// moves are also counted among those over movetime.
static void print_summary(std::vector<double> times, double movetime) {
    std::sort(times.begin(), times.end());
    size_t over = 0, late = 0;
    double sum = 0;
    for (double t : times) {
        sum += t;
        if (t > movetime) over++;
        if (t > movetime + 5) late++;
    }
    size_t n = times.size();
    printf("moves %zu  movetime %.0f ms\n", n, movetime);
    printf("min %.1f  median %.1f  mean %.1f  p90 %.1f  p99 %.1f  p99.9 %.1f  max %.1f ms\n", n ? times[0] : 0,
           quantile(times, 0.5), n ? sum / (double)n : 0, quantile(times, 0.9), quantile(times, 0.99),
           quantile(times, 0.999), n ? times[n - 1] : 0);
    printf("over movetime: %zu (%.2f %%)  over movetime + 5 ms: %zu (%.2f %%)\n", over,
           n ? 100.0 * (double)over / (double)n : 0, late, n ? 100.0 * (double)late / (double)n : 0);
}

int main(int argc, char** argv) {
    EngineSide engine;
    engine.label = "engine";
    long moves_wanted = 3000, movetime = 100, random_plies = 6, max_plies = 160, seed = 1;
    std::string openings_path, samples_path;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(USAGE, stdout);
            return 0;
        }
        // Each option besides help takes a value, so this test can come before the name is looked
        // at.
        if (i + 1 >= argc) return usage_error("missing value of", argv[i]);
        // From here i stands on the value, which is why the message for an unknown argument goes
        // back to argv[i - 1].
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--engine") engine.argv = process_split_command(v);
        else if (a == "--option") engine.options.push_back(v);
        else if (a == "--moves") ok = parse_count(v, &moves_wanted) && moves_wanted > 0;
        else if (a == "--movetime") ok = parse_count(v, &movetime);
        else if (a == "--openings") openings_path = v;
        else if (a == "--random-plies") ok = parse_count(v, &random_plies);
        else if (a == "--max-plies") ok = parse_count(v, &max_plies) && max_plies > 0 && max_plies <= 1000;
        else if (a == "--seed") ok = parse_count(v, &seed);
        else if (a == "--samples") samples_path = v;
        else return usage_error("unknown argument", argv[i - 1]);
        if (!ok) return usage_error("bad value", v);
    }
    if (engine.argv.empty()) return usage_error("no --engine", nullptr);

    game_tables_init();
    std::vector<Opening> openings;
    std::string error;
    if (!openings_path.empty() && !openings_load(openings_path, &openings, &error)) {
        fprintf(stderr, "orvlatency: %s\n", error.c_str());
        return 2;
    }
    // An empty FEN makes game_start set up the initial position, and one entry keeps the modulo in
    // the game loop from dividing by zero.
    if (openings.empty()) openings.push_back(Opening{"", {}, 0});

    MatchConfig config;
    if (!match_engine_start(&engine, &config, &error)) {
        fprintf(stderr, "orvlatency: %s\n", error.c_str());
        return 1;
    }
    // Created once for the whole run: when the openings come round again, the generator has moved
    // on and the random plies differ.
    std::mt19937 random((uint32_t)seed);
    std::vector<double> times;
    char go[64];
    // The command is the same for each move, so it is formatted once, outside the timed stretch.
    snprintf(go, sizeof go, "go movetime %ld\n", movetime);
    for (size_t game_index = 0; (long)times.size() < moves_wanted; game_index++) {
        const Opening& opening = openings[game_index % openings.size()];
        MatchGame game;
        if (!game_start(&game, opening.fen)) return 2;
        for (const std::string& m : opening.moves) game_play_text(&game, m);
        // The rule test also guarantees at least one legal move, since mate and stalemate end the
        // loop; the modulo below relies on that.
        for (long i = 0; i < random_plies && game_rule_end(&game) == RULE_NONE; i++) {
            MoveList legal;
            movegen_legal(&legal, &game.board);
            game_play(&game, legal.move[random() % (uint32_t)legal.size]);
        }
        // Waiting for readyok lets the engine finish its new-game work before the clock starts, so
        // that work is not charged to the first timed move.
        process_write(&engine.process, "ucinewgame\nisready\n");
        std::string line;
        // One deadline covers the whole wait, so other lines from the engine do not extend it.
        double deadline = process_clock_ms() + HANG_MS;
        do {
            if (process_read_line(&engine.process, &line, deadline) != READ_LINE) {
                fprintf(stderr, "orvlatency: no readyok\n");
                return 1;
            }
        } while (line != "readyok");

        // The engine plays both sides. The ply limit counts the opening and random moves too: with
        // 8 opening plies, 6 random ones and a limit of 160, at most 146 moves of a game are
        // timed.
        while ((long)times.size() < moves_wanted && (long)game.moves.size() < max_plies &&
               game_rule_end(&game) == RULE_NONE) {
            process_write(&engine.process, game_position_command(&game) + "\n");
            // The clock is read after the position command is written, so building and sending the
            // growing move list stays outside the sample.
            double sent = process_clock_ms();
            process_write(&engine.process, go);
            deadline = sent + (double)movetime + HANG_MS;
            for (;;) {
                if (process_read_line(&engine.process, &line, deadline) != READ_LINE) {
                    fprintf(stderr, "orvlatency: no bestmove within movetime + %.0f ms\n", HANG_MS);
                    return 1;
                }
                // Other output, such as info lines, is read and skipped; the same deadline goes on
                // running.
                if (line.compare(0, 9, "bestmove ") == 0) break;
            }
            // The time is taken before the move is checked and played, so our own move generation
            // is not measured.
            times.push_back(process_clock_ms() - sent);
            if (!game_play_text(&game, bestmove_text(line))) {
                fprintf(stderr, "orvlatency: illegal move in \"%s\"\n", line.c_str());
                return 1;
            }
        }
    }
    match_engine_stop(&engine);

    // Writes the times in the order played. A file that cannot be opened costs only a message: the
    // summary is still printed and the exit code stays 0.
    if (!samples_path.empty()) {
        FILE* f = fopen(samples_path.c_str(), "w");
        if (f == nullptr) {
            fprintf(stderr, "orvlatency: cannot write %s\n", samples_path.c_str());
        } else {
            for (double t : times) fprintf(f, "%.3f\n", t);
            fclose(f);
        }
    }
    printf("engine %s\n", engine.name.c_str());
    print_summary(times, (double)movetime);
    return 0;
}
