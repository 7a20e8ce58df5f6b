// orvmatch: plays games between two UCI engines with real clocks, checks every
// move, and fails when an engine plays an illegal move, loses on time or crashes.
#include <signal.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/match/chess960.h"
#include "tools/match/match.h"
#include "tools/match/stats.h"

// Goes to stdout for --help and to stderr behind each usage error. The defaults it quotes are set
// elsewhere (the seed and concurrency in main, the 0.05 error rates in parse_sprt), so a changed
// default has to be changed here too.
static const char* const USAGE =
    "usage: orvmatch --engine1 CMD --engine2 CMD [options]\n"
    "  --engine1 CMD, --engine2 CMD  engine command lines (run without a shell)\n"
    "  --name1 NAME, --name2 NAME    names in the output (default: the engine's id name)\n"
    "  --option1 N=V, --option2 N=V  setoption for one engine (repeatable)\n"
    "  --option N=V                  setoption for both engines (repeatable)\n"
    "  --games N                     games to play, colours alternating (default 2); with\n"
    "                                --sprt the most games played\n"
    "  --concurrency N               games played at once, each by its own pair of engine\n"
    "                                processes (default 1, at most 64)\n"
    "  --tc BASE+INC                 seconds, e.g. 2+0.05 (default)\n"
    "  --movetime MS                 every move \"go movetime MS\" instead of clocks; a move\n"
    "                                over MS + margin loses on time\n"
    "  --sprt ELO0,ELO1[,ALPHA,BETA] sequential test of the first engine's results, H0 elo =\n"
    "                                ELO0 against H1 elo = ELO1 (error rates default 0.05,0.05);\n"
    "                                no new game starts once it accepts either\n"
    "  --sprt-min-games N            no verdict of the sequential test before N games\n"
    "                                (default 0)\n"
    "  --openings FILE               one FEN or move list a line; each is played twice\n"
    "  --chess960                    Chess960 games: start positions drawn from the 960, each\n"
    "                                played twice; both engines get UCI_Chess960 true; not\n"
    "                                with --openings\n"
    "  --chess960-seed N             the draw of the start positions (default 1): the same\n"
    "                                seed plays the same positions\n"
    "  --pgn FILE                    append the games to this file\n"
    "  --margin MS                   time a move may take beyond the clock (default 0)\n"
    "  --grace MS                    wait beyond clock + margin before a hang (default 1000)\n"
    "  --handshake MS                timeout of uci and isready (default 10000)\n"
    "  --max-plies N                 draw a game this long (default 600, at most 1000)\n"
    "  --verbose                     one line per move with the time it took\n"
    "  --no-fail                     exit 0 even after faults\n";

// Upper limit of --concurrency. Every slot runs two engine processes, so 64 slots mean 128 of
// them.
static const int MAX_CONCURRENCY = 64;

// The engines' game records hold 1024 moves and our boards' key history 4096
// keys, so longer games cannot be played faithfully.
static const int MAX_PLIES_LIMIT = 1000;

// Accepts text only when strtod consumes all of it: "10ms" and an empty string fail, and so does
// "nan", because a comparison with NaN is false. *value is written even on failure, so callers
// must look at the result first.
static bool parse_number(const char* text, double* value) {
    char* end = nullptr;
    *value = strtod(text, &end);
    return end != text && *end == '\0' && *value >= 0;
}

// Splits BASE+INC at the first plus sign and converts seconds to milliseconds: "2+0.05" gives
// base_ms 2000 and inc_ms 50. Without a plus, find returns npos, substr takes the whole text as
// the base and the increment stays 0. The config is touched only after both parts have passed.
static bool parse_tc(const char* text, MatchConfig* config) {
    std::string s = text;
    size_t plus = s.find('+');
    double base = 0, inc = 0;
    if (!parse_number(s.substr(0, plus).c_str(), &base)) return false;
    if (plus != std::string::npos && !parse_number(s.substr(plus + 1).c_str(), &inc)) return false;
    if (base <= 0) return false;
    config->base_ms = base * 1000;
    config->inc_ms = inc * 1000;
    return true;
}

// "ELO0,ELO1" or "ELO0,ELO1,ALPHA,BETA", with ELO0 < ELO1 and error rates that
// leave the lower bound below 0 and the upper one above.
static bool parse_sprt(const char* text, SprtConfig* sprt) {
    // The last two entries hold the default error rates, which remain when the text gives only the
    // two elo values.
    double v[4] = {0, 0, 0.05, 0.05};
    int count = 0;
    const char* at = text;
    for (;;) {
        char* end = nullptr;
        // Checked before the store, so that a fifth value is refused instead of being written past
        // the end of v.
        if (count == 4) return false;
        v[count++] = strtod(at, &end);
        if (end == at || !std::isfinite(v[count - 1])) return false;
        if (*end == '\0') break;
        if (*end != ',') return false;
        at = end + 1;
    }
    // Alpha and beta come as a pair: "0,5" leaves 0.05 for both, "0,5,0.1,0.1" replaces both, and
    // "0,5,0.1" is refused.
    if (count != 2 && count != 4) return false;
    if (!(v[0] < v[1]) || !(v[2] > 0 && v[3] > 0 && v[2] + v[3] < 1)) return false;
    sprt->on = true;
    sprt->elo0 = v[0];
    sprt->elo1 = v[1];
    sprt->alpha = v[2];
    sprt->beta = v[3];
    return true;
}

// A whole number without sign that fits 64 bits.
static bool parse_seed(const char* text, uint64_t* value) {
    // strtoull would skip leading blanks and accept a minus sign, wrapping "-1" to the largest
    // value. Asking for a digit first rules both out. The seed does not go through parse_number
    // because a double cannot hold every 64-bit integer exactly.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    // Overflow shows only in errno, which strtoull leaves alone on success, so an old value has to
    // be cleared first. 18446744073709551615 passes, one more fails.
    errno = 0;
    unsigned long long v = strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0) return false;
    *value = v;
    return true;
}

// Returns 2 so that main can return the call directly. Exit status 2 means the match could not be
// set up, while 1 is kept for faults during play.
static int usage_error(const char* message, const char* arg) {
    fprintf(stderr, "orvmatch: %s%s%s\n%s", message, arg ? " " : "", arg ? arg : "", USAGE);
    return 2;
}

static void print_engine_summary(const EngineSide* e) {
    // An engine that never answered a go command has no moves to divide by, so its mean is shown
    // as 0.
    double mean = e->moves > 0 ? e->total_ms / e->moves : 0;
    printf("%s %s: +%d =%d -%d, illegal moves %d, time losses %d, crashes %d, "
           "move time max %.0f ms mean %.1f ms over %d moves\n",
           e->label.c_str(), e->name.c_str(), e->wins, e->draws, e->losses, e->illegal, e->time_losses,
           e->crashes, e->max_ms, mean, e->moves);
}

// One pair of engine processes and the board its games are played on.
struct Slot {
    // While games run, only the thread playing this slot touches its engines and game, so they
    // need no lock. The colours change from game to game, but the index does not: engines[0] is
    // the first engine throughout.
    EngineSide engines[2];
    MatchGame game;
};

// What the slots share: the next game to play, the lock that keeps each game's
// lines and PGN record whole, and under that lock the first engine's results in
// the order the games ended, which the sequential test reads.
struct MatchShared {
    // These three point at locals of main and are not owned. They stay valid because main joins
    // every thread before it returns.
    const MatchConfig* config;
    const SprtConfig* sprt;
    const std::vector<Opening>* openings;
    // Counts games handed out, not games finished. It may run past config->games, since each slot
    // that finds the schedule exhausted has taken one more number.
    std::atomic<int> next_game{0};
    std::atomic<bool> decided{false};  // the test has accepted a hypothesis
    std::mutex output;
    int played = 0;
    int castled = 0;  // games in which either side castled
    // Seen from the first engine, whichever colour it had.
    int wins = 0, draws = 0, losses = 0;
    // The test's decision stands when games still in flight then move the LLR.
    SprtVerdict verdict = SPRT_CONTINUE;
    // Recomputed after every game while the test is on, even once the verdict is fixed, so the
    // final line covers all games played.
    double llr = 0;
};

// Body of one slot: takes game numbers from the shared counter until they run out or the
// sequential test has decided. Playing happens without the lock; booking and printing the result
// happen under it.
static void play_slot(Slot* slot, MatchShared* shared) {
    const MatchConfig* config = shared->config;
    const std::vector<Opening>& openings = *shared->openings;
    MatchGame* game = &slot->game;
    for (;;) {
        // Games already started finish and count; no new one starts once decided.
        if (shared->decided.load(std::memory_order_relaxed)) return;
        // fetch_add gives each number to exactly one slot. Relaxed order is enough because the
        // counter only hands out numbers and the results are guarded by the mutex.
        int g = shared->next_game.fetch_add(1, std::memory_order_relaxed);
        if (g >= config->games) return;
        // Each opening is played twice, once with each engine as white.
        EngineSide* white = &slot->engines[g % 2];
        EngineSide* black = &slot->engines[1 - g % 2];
        // Two consecutive games share an opening, and the list starts over when it is used up.
        // With 3 openings, games 0 and 1 use entry 0, games 4 and 5 use entry 2, and games 6 and 7
        // use entry 0 again.
        const Opening* opening = openings.empty() ? nullptr : &openings[(g / 2) % openings.size()];
        GameOutcome outcome = match_play_game(white, black, opening, config, game);
        // Held until the end of this round of the loop, so the counters, the log, the result line
        // and the PGN record of one game are finished before another slot can add its own.
        std::lock_guard<std::mutex> lock(shared->output);
        // Engine 1 has white in the even games of the schedule.
        int score2 = g % 2 == 0 ? outcome.score_white2 : 2 - outcome.score_white2;
        // score2 counts half points for the first engine: 2 is a win, 1 a draw, 0 a loss. If white
        // wins game 1, score_white2 is 2 and score2 becomes 0, because the second engine had
        // white.
        shared->played++;
        if (game_castled(game)) shared->castled++;
        (score2 == 2 ? shared->wins : score2 == 1 ? shared->draws : shared->losses)++;
        std::string progress;
        if (shared->sprt->on) {
            const SprtConfig* sprt = shared->sprt;
            shared->llr = stats_sprt_llr(shared->wins, shared->draws, shared->losses, sprt->elo0, sprt->elo1);
            // The verdict is taken at most once. Before min_games the LLR is reported but cannot
            // end the match, and after a verdict later games change the LLR only.
            if (shared->verdict == SPRT_CONTINUE && shared->played >= sprt->min_games) {
                shared->verdict = stats_sprt_verdict(sprt, shared->llr);
                // Stops the other slots before their next game. A game they are already playing is
                // still finished and counted.
                if (shared->verdict != SPRT_CONTINUE) shared->decided.store(true, std::memory_order_relaxed);
            }
            progress = ", " + stats_sprt_progress(sprt, shared->llr);
        }
        fputs(game->log.c_str(), stdout);
        std::string start = opening == nullptr       ? "start"
                            : opening->chess960 >= 0 ? "chess960 " + std::to_string(opening->chess960)
                                                     : "line " + std::to_string(opening->line_number);
        // The number is the game's place in the schedule, so with several slots the lines can
        // appear out of numerical order.
        printf("game %d/%d: %s - %s %s (%s), %d plies, opening %s%s\n", g + 1, config->games, white->name.c_str(),
               black->name.c_str(), match_result_text(outcome.score_white2), outcome.reason.c_str(),
               (int)game->moves.size(), start.c_str(), progress.c_str());
        // A failed write is reported but does not end the match or change the exit status, as the
        // result is already counted.
        if (!config->pgn_path.empty() && !match_write_pgn(config->pgn_path, "orvmatch", game, &outcome, white, black, g + 1)) {
            fprintf(stderr, "orvmatch: cannot write %s: %s\n", config->pgn_path.c_str(), strerror(errno));
        }
    }
}

int main(int argc, char** argv) {
    // A dead engine must show up as a failed write, not end us.
    signal(SIGPIPE, SIG_IGN);
    // Line buffering makes each line appear as soon as it is complete, even when stdout is a pipe
    // or a file, where it would otherwise be held back in blocks.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    MatchConfig config;
    SprtConfig sprt;
    bool clock_given = false;
    EngineSide engines[2];
    engines[0].label = "engine1";
    engines[1].label = "engine2";
    std::string openings_path;
    uint64_t chess960_seed = 1;
    bool seed_given = false;
    bool fail_on_faults = true;
    int concurrency = 1;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--verbose") {
            config.verbose = true;
            continue;
        }
        if (a == "--no-fail") {
            fail_on_faults = false;
            continue;
        }
        if (a == "--chess960") {
            config.chess960 = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            fputs(USAGE, stdout);
            return 0;
        }
        // The switches without a value have been dealt with above, so whatever reaches this line
        // takes the next argument as its value.
        if (i + 1 >= argc) return usage_error("missing value after", argv[i]);
        const char* v = argv[++i];
        double number = 0;
        if (a == "--engine1" || a == "--engine2") {
            // The last character of the option selects the engine: '1' - '1' is index 0 and '2' -
            // '1' is index 1.
            engines[a.back() - '1'].argv = process_split_command(v);
        } else if (a == "--name1" || a == "--name2") {
            engines[a.back() - '1'].name = v;
        } else if (a == "--option1" || a == "--option2") {
            engines[a.back() - '1'].options.push_back(v);
        } else if (a == "--option") {
            // Appended to the same lists as --option1 and --option2. Each engine receives its
            // options in command line order, so a later setting of the same option is sent later.
            engines[0].options.push_back(v);
            engines[1].options.push_back(v);
        } else if (a == "--games") {
            if (!parse_number(v, &number) || number < 1 || number > 100000) return usage_error("bad --games", v);
            config.games = (int)number;
        } else if (a == "--concurrency") {
            // The range is tested before the cast, because converting a double that does not fit
            // an int is undefined. The last comparison refuses fractions such as 1.5.
            if (!parse_number(v, &number) || number < 1 || number > MAX_CONCURRENCY || number != (int)number) {
                return usage_error("bad --concurrency", v);
            }
            concurrency = (int)number;
        } else if (a == "--tc") {
            if (!parse_tc(v, &config)) return usage_error("bad --tc", v);
            // Remembered separately because the config has a default clock, so its values cannot
            // tell whether --tc was given.
            clock_given = true;
        } else if (a == "--movetime") {
            if (!parse_number(v, &number) || number < 1 || number > 3600000) return usage_error("bad --movetime", v);
            config.movetime_ms = number;
        } else if (a == "--sprt") {
            if (!parse_sprt(v, &sprt)) return usage_error("bad --sprt", v);
        } else if (a == "--sprt-min-games") {
            if (!parse_number(v, &number) || number < 0 || number > 1000000 || number != (int)number) {
                return usage_error("bad --sprt-min-games", v);
            }
            sprt.min_games = (int)number;
        } else if (a == "--openings") {
            openings_path = v;
        } else if (a == "--chess960-seed") {
            if (!parse_seed(v, &chess960_seed)) return usage_error("bad --chess960-seed", v);
            seed_given = true;
        } else if (a == "--pgn") {
            config.pgn_path = v;
        } else if (a == "--margin") {
            if (!parse_number(v, &config.margin_ms)) return usage_error("bad --margin", v);
        } else if (a == "--grace") {
            if (!parse_number(v, &config.grace_ms)) return usage_error("bad --grace", v);
        } else if (a == "--handshake") {
            if (!parse_number(v, &config.handshake_ms)) return usage_error("bad --handshake", v);
        } else if (a == "--max-plies") {
            if (!parse_number(v, &number) || number < 1 || number > MAX_PLIES_LIMIT) {
                return usage_error("bad --max-plies", v);
            }
            config.max_plies = (int)number;
        } else {
            // The index has already moved on to the value, so the unknown option itself is one
            // place back.
            return usage_error("unknown argument", argv[i - 1]);
        }
    }
    // Checks that involve several options wait until the whole command line is read, which leaves
    // the user free to give them in any order.
    if (engines[0].argv.empty() || engines[1].argv.empty()) return usage_error("two engines are needed", nullptr);
    if (clock_given && config.movetime_ms > 0) return usage_error("--tc and --movetime exclude each other", nullptr);
    // An openings file of standard positions has no place in a Chess960 match, and a
    // silently ignored one would make the run look like something it is not.
    if (config.chess960 && !openings_path.empty()) {
        return usage_error("--openings and --chess960 exclude each other", nullptr);
    }
    if (seed_given && !config.chess960) return usage_error("--chess960-seed needs --chess960", nullptr);

    // Runs once, before the openings are read and before any slot thread exists.
    game_tables_init();
    std::vector<Opening> openings;
    // Half the number of games, rounded up: 5 games need 3 positions, the third of which is played
    // only once.
    if (config.chess960) {
        // Each start position is played twice, once with each engine as white.
        openings = chess960_openings(chess960_seed, (config.games + 1) / 2);
    } else if (!openings_path.empty()) {
        std::string error;
        if (!openings_load(openings_path, &openings, &error)) {
            fprintf(stderr, "orvmatch: %s\n", error.c_str());
            return 2;
        }
    }
    // Each game slot owns a copy of both engines; no slot waits for more games than there are.
    if (concurrency > config.games) concurrency = config.games;
    // Held by pointer so that a Slot keeps its address while the vector grows; the threads are
    // given raw pointers to the slots.
    std::vector<std::unique_ptr<Slot>> slots;
    for (int i = 0; i < concurrency; i++) {
        slots.emplace_back(new Slot);
        for (int side = 0; side < 2; side++) {
            // Copies the command, options and label as parsed. The array in main never has a
            // process of its own: it serves as the template here and as the sum of all slots after
            // the match.
            slots[i]->engines[side] = engines[side];
            // Every slot shows the names the first one settled on.
            if (i > 0) slots[i]->engines[side].name = slots[0]->engines[side].name;
        }
        // An engine that cannot start at all is a broken setup, not a lost game.
        for (EngineSide& e : slots[i]->engines) {
            std::string error;
            if (!match_engine_start(&e, &config, &error)) {
                fprintf(stderr, "orvmatch: %s (%s): %s\n", e.label.c_str(), e.argv[0].c_str(), error.c_str());
                // Engines started earlier, in this slot or in previous ones, have to be ended
                // before leaving. The loop can cover all of them because match_engine_stop sends
                // and stops nothing where there is no process.
                for (auto& slot : slots) {
                    for (EngineSide& other : slot->engines) match_engine_stop(&other);
                }
                return 2;
            }
        }
        // Two builds of one engine often report the same id name, which would make the result
        // lines ambiguous. Only the first slot needs this, since later slots copy its names, and a
        // name already set is not replaced by the engine's own.
        if (i == 0 && slots[0]->engines[0].name == slots[0]->engines[1].name) {
            slots[0]->engines[0].name += " (1)";
            slots[0]->engines[1].name += " (2)";
        }
    }

    MatchShared shared;
    shared.config = &config;
    shared.sprt = &sprt;
    shared.openings = &openings;
    // A single slot plays on the main thread and starts no other.
    if (concurrency == 1) {
        play_slot(slots[0].get(), &shared);
    } else {
        std::vector<std::thread> threads;
        for (auto& slot : slots) threads.emplace_back(play_slot, slot.get(), &shared);
        // After the joins nothing else writes to the slots or to the shared results, so the code
        // below reads them without the lock.
        for (std::thread& t : threads) t.join();
    }

    // The engine summaries add up what every slot counted.
    for (auto& slot : slots) {
        for (int side = 0; side < 2; side++) {
            EngineSide* e = &slot->engines[side];
            match_engine_stop(e);
            EngineSide* total = &engines[side];
            // The first slot's name is the one every slot used, including a "(1)" or "(2)" added
            // at the start.
            total->name = slots[0]->engines[side].name;
            total->wins += e->wins;
            total->draws += e->draws;
            total->losses += e->losses;
            total->illegal += e->illegal;
            total->time_losses += e->time_losses;
            total->crashes += e->crashes;
            total->moves += e->moves;
            total->total_ms += e->total_ms;
            // The longest move is a maximum over the slots, unlike the other figures, which are
            // summed.
            if (e->max_ms > total->max_ms) total->max_ms = e->max_ms;
        }
    }

    int illegal = engines[0].illegal + engines[1].illegal;
    int time_losses = engines[0].time_losses + engines[1].time_losses;
    int crashes = engines[0].crashes + engines[1].crashes;
    if (config.movetime_ms > 0) {
        printf("summary: %d games at movetime %g ms\n", shared.played, config.movetime_ms);
    } else {
        printf("summary: %d games at %g+%g s\n", shared.played, config.base_ms / 1000, config.inc_ms / 1000);
    }
    for (const EngineSide& e : engines) print_engine_summary(&e);
    printf("faults: illegal moves %d, time losses %d, crashes %d\n", illegal, time_losses, crashes);
    // The positions in use follow from the games played, not from those asked for, since the test
    // may stop early. Numbers are handed out in order and started games are finished, so 5 games
    // played are games 0 to 4, on 3 positions.
    if (config.chess960) {
        printf("chess960: seed %llu, %d start positions\n", (unsigned long long)chess960_seed,
               (shared.played + 1) / 2);
    }
    printf("castling: %d of %d games\n", shared.castled, shared.played);
    printf("%s\n", stats_elo_line(engines[0].wins, engines[0].draws, engines[0].losses).c_str());
    if (sprt.on) printf("%s\n", stats_sprt_line(&sprt, shared.verdict, shared.llr).c_str());
    // Faults of either engine count. A lost match without faults still exits with 0.
    return fail_on_faults && illegal + time_losses + crashes > 0 ? 1 : 0;
}
