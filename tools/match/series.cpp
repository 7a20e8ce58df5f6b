// orvseries: does Orvalen stop losing the same game twice? A series is one
// opening line, one colour for Orvalen and R rounds of the same game against an
// opponent searching a fixed number of nodes. Both engines are deterministic,
// so without learning every round repeats move for move; whatever changes
// comes from what Orvalen learned.
//
//   orvseries --engine build/shell/orvalen --opponent /usr/games/stockfish
//             --opponent-nodes 2000 --depth 6 --openings tools/match/openings.txt
//             --first 1 --count 2 --rounds 6 --learn both --concurrency 14
//             --workdir /tmp/series --log /tmp/series.pgn
// (one command line; orvseries --help lists every option).
//
// Each series has one Orvalen process, started in its own folder
// WORKDIR/<learn|plain>-<opening>-<w|b>/ (where it keeps velk_info.finf,
// velk_fpeg.finf and velk_info.log; the three are removed when the series
// starts), and one opponent process, both kept for all its rounds. Every round
// prints a line with Orvalen's result, the first ply where the game left the
// previous round's, who played that ply, and the lines the round added to
// velk_info.log; the end prints a Markdown table of the scores by round.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/match/chess960.h"
#include "tools/match/match.h"

// Goes to stdout for --help and to stderr after a usage error. The defaults in the text are
// repeated by hand from SeriesSettings, MatchConfig and main, so a change there needs one here.
static const char* const USAGE =
    "usage: orvseries --engine CMD --opponent CMD --openings FILE|--chess960 --workdir DIR [options]\n"
    "  --engine CMD            Orvalen's command line (run without a shell, in the series' folder)\n"
    "  --opponent CMD          the opponent's command line\n"
    "  --opponent-nodes N      the opponent's \"go nodes N\" (default 2000)\n"
    "  --depth D | --nodes N   Orvalen's \"go depth D\" or \"go nodes N\" (default depth 6)\n"
    "  --openings FILE         one FEN or move list a line\n"
    "  --chess960              Chess960 games instead: the lines are the 960 start positions in\n"
    "                          the order --chess960-seed N draws them (default 1), and both\n"
    "                          engines get UCI_Chess960 true\n"
    "  --first K               the first line of the file to play, counting from 1 (default 1)\n"
    "  --count M               lines to play from there (default: the rest of the file); each\n"
    "                          line is played with Orvalen as white and as black\n"
    "  --rounds R              games of each series (default 6)\n"
    "  --learn on|off|both     Orvalen's learning in the series (default both)\n"
    "  --concurrency N         series played at once (default: processors - 1)\n"
    "  --workdir DIR           the series' folders are made here\n"
    "  --option NAME=VALUE     one more setoption for Orvalen (repeatable)\n"
    "  --max-plies N           draw a game this long, opening included (default 300, at most 1000)\n"
    "  --deadline MS           the longest a move may take before it counts as a hang (default 60000)\n"
    "  --log FILE              append every game to this file as PGN\n";

// Caps both the --concurrency argument and the default taken from the processor count. Each
// running series holds two engine processes.
static const int MAX_CONCURRENCY = 64;
// The engines' game records hold 1024 moves and our boards' key history 4096 keys.
static const int MAX_PLIES_LIMIT = 1000;
static const int MAX_ROUNDS = 1000;
static const char* const LEARN_LOG = "velk_info.log";
// Removed from a series' folder before its engine starts. The log is among them, so its lines also
// belong to this run alone.
static const char* const LEARN_FILES[] = {"velk_info.finf", "velk_fpeg.finf", LEARN_LOG};

// Filled by main before the threads start and only read afterwards, which is why the workers use
// it without a lock.
struct SeriesSettings {
    std::vector<std::string> engine_argv;
    std::vector<std::string> opponent_argv;
    std::vector<std::string> options;  // extra setoptions for Orvalen
    std::string engine_limit = "depth 6";
    long opponent_nodes = 2000;
    int rounds = 6;
    std::string workdir;
    std::string log_path;
    MatchConfig match;
};

// What is kept of one game: the next round is compared with its moves, and the summary reads its
// score and differs_at.
struct SeriesRound {
    int score2 = 0;                // Orvalen's: 2 win, 1 draw, 0 loss
    std::string reason;
    bool fault = false;
    std::vector<std::string> moves;
    int differs_at = -1;           // ply where it left the previous round's game; 0 same; -1 first round
    bool orvalen_deviated = false;
    std::vector<std::string> log_lines;  // added to velk_info.log during the round
};

// One opening with one colour in one mode. The worker that claims a series is the only one to
// touch it until main has joined the threads, so rounds needs no lock.
struct Series {
    bool learn = false;
    int opening = 0;   // into the openings played, from 0
    int colour = WHITE;  // Orvalen's
    std::string name;  // "learn-1-w"
    std::vector<SeriesRound> rounds;
};

// What the threads share: the next series to play, the lock that keeps output
// lines and the game log whole, and a stop when an engine cannot be started.
struct SeriesShared {
    // These three point at objects of main, which joins the workers before they go. The series
    // vector must not grow meanwhile, since workers hold pointers into it.
    const SeriesSettings* settings;
    const std::vector<Opening>* openings;
    std::vector<Series>* series;
    std::atomic<int> next{0};
    std::atomic<bool> broken{false};
    std::mutex output;
    std::string setup_error;  // under the lock
    int faults = 0;           // under the lock
};

// Returns the exit code 2 so that main can report and leave in one statement.
static int usage_error(const char* message, const char* arg) {
    fprintf(stderr, "orvseries: %s%s%s\n%s", message, arg ? " " : "", arg ? arg : "", USAGE);
    return 2;
}

// A whole number within [low, high].
static bool parse_count(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    // Refuses text without digits, trailing characters as in "12x", and numbers too large for a
    // long, which set errno. On failure *value keeps what it held.
    if (end == text || *end != '\0' || errno != 0 || v < low || v > high) return false;
    *value = v;
    return true;
}

// The size of a file, 0 when it does not exist.
static uintmax_t series_file_size(const std::filesystem::path& path) {
    // The error_code overload reports a missing file through ec instead of throwing.
    std::error_code ec;
    uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size;
}

// The lines of the file from byte `offset` on, without line ends or trailing blanks.
static std::vector<std::string> series_lines_from(const std::filesystem::path& path, uintmax_t offset) {
    // A file that cannot be opened gives an empty list, which the round line shows as "no
    // transfer".
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) return lines;
    in.seekg((std::streamoff)offset);
    std::string line;
    while (std::getline(in, line)) {
        // Cuts at the last character that is not blank, which also drops the "\r" of a CRLF line;
        // a line of blanks alone is skipped.
        size_t end = line.find_last_not_of(" \t\r");
        if (end == std::string::npos) continue;
        lines.push_back(line.substr(0, end + 1));
    }
    return lines;
}

// 1-based ply of the first difference between two move lists, 0 when equal.
static int series_first_difference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Compares the common part first. e2e4 e7e5 against e2e4 c7c5 gives 2; so does e2e4 alone
    // against e2e4 e7e5, where the shorter game counts as differing at the ply it lacks.
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; i++) {
        if (a[i] != b[i]) return (int)i + 1;
    }
    return a.size() == b.size() ? 0 : (int)n + 1;
}

static const char* series_score_text(int score2) { return score2 == 2 ? "1" : score2 == 1 ? "0.5" : "0"; }

static std::string series_round_line(const Series* s, int round, int rounds, const SeriesRound* r) {
    // Only the short, aligned part goes through the fixed buffer, where snprintf would cut it; the
    // reason and the log lines can be long and are appended to the string.
    char head[128];
    snprintf(head, sizeof head, "%-12s round %d/%d: %-3s %3d plies, ", s->name.c_str(), round, rounds,
             series_score_text(r->score2), (int)r->moves.size());
    std::string line = head;
    if (r->differs_at < 0) {
        line += "first round";
    } else if (r->differs_at == 0) {
        line += "same";
    } else {
        line += "differs at ply " + std::to_string(r->differs_at) + " (" +
                (r->orvalen_deviated ? "Orvalen" : "opponent") + ")";
    }
    line += ", " + r->reason;
    if (r->fault) line += " [FAULT]";
    line += "; ";
    if (r->log_lines.empty()) {
        line += "no transfer";
    } else {
        // Several log lines are joined with " | " so that a round stays on one line of output.
        for (size_t i = 0; i < r->log_lines.size(); i++) line += (i ? " | " : "") + r->log_lines[i];
    }
    return line;
}

// Plays all rounds of one series on the calling thread. It prepares the folder, starts both
// engines once and keeps them running between rounds, so what Orvalen learns in one game can act
// in the next. Results go into s without a lock; printing, the fault count and the game log are
// shared and go under shared->output.
static void series_run(Series* s, SeriesShared* shared) {
    const SeriesSettings* settings = shared->settings;
    const Opening* opening = &(*shared->openings)[s->opening];
    std::filesystem::path dir = std::filesystem::path(settings->workdir) / s->name;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A series learns from nothing but its own games.
    for (const char* file : LEARN_FILES) std::filesystem::remove(dir / file, ec);

    EngineSide orvalen, opponent;
    orvalen.label = "Orvalen";
    orvalen.argv = settings->engine_argv;
    orvalen.dir = dir.string();
    orvalen.go_limit = settings->engine_limit;
    const char* on = s->learn ? "true" : "false";
    // One thread each, because a search on several threads can choose differently from run to run,
    // and a changed game should come from learning alone. The plain mode sends the same three
    // learning options as false.
    orvalen.options = {"Number of Threads=1", std::string("Use Learn=") + on, std::string("Use FPEG Learn=") + on,
                       std::string("Generate Learn=") + on};
    // The user's options follow the fixed ones in the list.
    orvalen.options.insert(orvalen.options.end(), settings->options.begin(), settings->options.end());
    opponent.label = "opponent";
    opponent.argv = settings->opponent_argv;
    // The opponent gets no folder of its own and runs in ours, so a relative path in its command
    // keeps working.
    opponent.options = {"Threads=1", "UCI_LimitStrength=false"};
    opponent.go_limit = "nodes " + std::to_string(settings->opponent_nodes);

    // Either engine failing to start ends the whole run: the first error is kept for main, broken
    // tells the other workers to stop, and both engines are stopped whichever one failed.
    for (EngineSide* e : {&orvalen, &opponent}) {
        std::string error;
        if (!match_engine_start(e, &settings->match, &error)) {
            std::lock_guard<std::mutex> lock(shared->output);
            if (shared->setup_error.empty()) {
                shared->setup_error = e->label + " (" + e->argv[0] + ") in " + s->name + ": " + error;
            }
            shared->broken.store(true);
            match_engine_stop(&orvalen);
            match_engine_stop(&opponent);
            return;
        }
    }
    EngineSide* white = s->colour == WHITE ? &orvalen : &opponent;
    EngineSide* black = s->colour == WHITE ? &opponent : &orvalen;
    static thread_local MatchGame game;  // a Board is large; keep it off the stack
    // Sets up the start position only to learn which side moves first there; the move list is
    // counted from that position, so this settles who plays each ply.
    game_start(&game, opening->fen, settings->match.chess960);
    int first_mover = game.board.side_to_move;
    std::filesystem::path learn_log = dir / LEARN_LOG;
    // broken is looked at between rounds, so a game in progress is played out before the series
    // stops.
    for (int round = 1; round <= settings->rounds && !shared->broken.load(); round++) {
        // Taken before the game, so that reading from this offset afterwards gives just the lines
        // added during the round.
        uintmax_t log_offset = series_file_size(learn_log);
        GameOutcome outcome = match_play_game(white, black, opening, &settings->match, &game);
        SeriesRound r;
        // The outcome counts for White, so it is mirrored when Orvalen has Black: a White win of 2
        // becomes 0, and a draw stays 1.
        r.score2 = s->colour == WHITE ? outcome.score_white2 : 2 - outcome.score_white2;
        r.reason = outcome.reason;
        r.fault = outcome.fault != FAULT_NONE;
        r.moves = game.moves;
        r.log_lines = series_lines_from(learn_log, log_offset);
        if (!s->rounds.empty()) {
            // Compared with the round just before, not with the first, so a game that changes once
            // and then repeats is reported as the same again. Round one keeps -1.
            r.differs_at = series_first_difference(s->rounds.back().moves, r.moves);
            if (r.differs_at > 0) {
                // The side to move at that ply played it differently (or ended the game there).
                int mover = (first_mover + r.differs_at - 1) % 2;
                // With White first and a difference at ply 4, mover is (0 + 4 - 1) % 2 = 1, which
                // is Black. The sum relies on WHITE and BLACK being 0 and 1.
                r.orvalen_deviated = mover == s->colour;
            }
        }
        s->rounds.push_back(r);

        // Held from here to the end of the round but not during play, so workers wait for each
        // other only while reporting.
        std::lock_guard<std::mutex> lock(shared->output);
        printf("%s\n", series_round_line(s, round, settings->rounds, &r).c_str());
        if (r.fault) {
            shared->faults++;
            fprintf(stderr, "orvseries: FAULT in %s round %d: %s\n", s->name.c_str(), round, r.reason.c_str());
        }
        if (!settings->log_path.empty()) {
            if (!match_write_pgn(settings->log_path, "orvseries " + s->name, &game, &outcome, white, black, round)) {
                // A log that cannot be written is reported and the series goes on; the exit code
                // does not reflect it.
                fprintf(stderr, "orvseries: cannot write %s: %s\n", settings->log_path.c_str(), strerror(errno));
            }
        }
    }
    match_engine_stop(&orvalen);
    match_engine_stop(&opponent);
}

// Takes series until none are left or the run is broken.
static void series_worker(SeriesShared* shared) {
    for (;;) {
        if (shared->broken.load()) return;
        // fetch_add hands each index to a single worker, so no series is played twice. The counter
        // ends above the size, as each worker that runs out adds one more.
        int i = shared->next.fetch_add(1);
        if (i >= (int)shared->series->size()) return;
        series_run(&(*shared->series)[i], shared);
    }
}

// Points and games of one mode's series in one round (0-based), or in all rounds when round < 0.
struct SeriesScore {
    double points = 0;
    int games = 0;
};

// Counts the rounds a series has actually stored, so the number of games comes from the results
// and not from the settings.
static SeriesScore series_score(const std::vector<Series>& all, bool learn, int round) {
    SeriesScore score;
    for (const Series& s : all) {
        if (s.learn != learn) continue;
        for (int r = 0; r < (int)s.rounds.size(); r++) {
            if (round >= 0 && r != round) continue;
            // Dividing by 2.0 keeps the half point of a draw, which integer division would lose.
            score.points += s.rounds[r].score2 / 2.0;
            score.games++;
        }
    }
    return score;
}

static std::string series_score_cell(SeriesScore score) {
    char cell[64];
    // 3 points from 8 games give "3/8 (37.5%)". With no games the percentage is set to 0.0 to
    // avoid dividing by zero.
    snprintf(cell, sizeof cell, "%g/%d (%.1f%%)", score.points, score.games,
             score.games > 0 ? 100.0 * score.points / score.games : 0.0);
    return cell;
}

// Prints a Markdown table with one row for each mode played and, when both were, a row with their
// difference. It reads the rounds without a lock, so the workers must have been joined.
static void series_print_summary(const std::vector<Series>& all, const SeriesSettings* settings, int openings,
                                 bool modes[2], int faults) {
    int rounds = settings->rounds;
    printf("\nsummary: Orvalen go %s against the opponent's go nodes %ld, %d opening%s x 2 colours, %d rounds\n\n",
           settings->engine_limit.c_str(), settings->opponent_nodes, openings, openings == 1 ? "" : "s", rounds);
    // Header and rule are built side by side because Markdown needs the same number of columns in
    // both.
    std::string header = "| mode |", rule = "| --- |";
    for (int r = 1; r <= rounds; r++) {
        header += " round " + std::to_string(r) + " |";
        rule += " ---: |";
    }
    header += " total | lost games replayed next round |";
    rule += " ---: | ---: |";
    printf("%s\n%s\n", header.c_str(), rule.c_str());
    for (int m = 0; m < 2; m++) {
        // Index 0 is the learning mode and 1 the plain one, here as in main.
        bool learn = m == 0;
        if (!modes[m]) continue;
        std::string row = std::string("| ") + (learn ? "learn" : "plain") + " |";
        for (int r = 0; r < rounds; r++) row += " " + series_score_cell(series_score(all, learn, r)) + " |";
        row += " " + series_score_cell(series_score(all, learn, -1)) + " |";
        // A loss in round r whose round r + 1 game is the same, move for move.
        int lost = 0, replayed = 0;
        for (const Series& s : all) {
            if (s.learn != learn) continue;
            // Stops one short of the last round, since a loss there has no next game to compare.
            // With two losses and then a draw, where only the second game repeats the first, the
            // cell is 1/2.
            for (size_t r = 0; r + 1 < s.rounds.size(); r++) {
                if (s.rounds[r].score2 != 0) continue;
                lost++;
                if (s.rounds[r + 1].differs_at == 0) replayed++;
            }
        }
        row += " " + std::to_string(replayed) + "/" + std::to_string(lost) + " |";
        printf("%s\n", row.c_str());
    }
    if (modes[0] && modes[1]) {
        // Both modes play the same games, so this is the difference of their percentages.
        auto per_100 = [&](int round) {
            double sum[2] = {0, 0};
            int games[2] = {0, 0};
            for (int m = 0; m < 2; m++) {
                // Starts at index 1, the second round: in the first, Orvalen has no earlier game
                // of the series to learn from.
                for (int r = 1; r < rounds; r++) {
                    if (round >= 0 && r != round) continue;
                    SeriesScore score = series_score(all, m == 0, r);
                    sum[m] += score.points;
                    games[m] += score.games;
                }
            }
            // With a single round there is nothing to compare, and the cell shows a dash.
            if (games[0] == 0 || games[1] == 0) return std::string("-");
            char cell[32];
            // 3 points from 4 games with learning against 1 from 4 without give 75 - 25, printed
            // as +50.0.
            snprintf(cell, sizeof cell, "%+.1f", 100.0 * (sum[0] / games[0] - sum[1] / games[1]));
            return std::string(cell);
        };
        std::string row = "| learn - plain, points per 100 games | - |";
        for (int r = 1; r < rounds; r++) row += " " + per_100(r) + " |";
        // The difference has no value for the replay column, so its last cell stays empty.
        row += " " + per_100(-1) + " (rounds 2.." + std::to_string(rounds) + ") | |";
        printf("%s\n", row.c_str());
    }
    printf("\nfaults: %d\n", faults);
}

// Reads the arguments, loads the openings, builds the list of series and lets a pool of threads
// play them. The exit code is 0 without faults, 1 when a game was lost by a fault, and 2 for bad
// arguments or a setup that failed.
int main(int argc, char** argv) {
    // A dead engine must show up as a failed write, not end us.
    signal(SIGPIPE, SIG_IGN);
    // Line buffering makes each round appear as it finishes even when stdout is a pipe or a file.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    SeriesSettings settings;
    // Replaces MatchConfig's default before the arguments are read, so --max-plies can still
    // change it.
    settings.match.max_plies = 300;
    std::string openings_path, learn_mode = "both";
    long chess960_seed = 1;
    bool seed_given = false;
    // A count of -1 means every opening from first on. value is scratch space for options that are
    // stored in another type.
    long first = 1, count = -1, value = 0;
    bool depth_given = false, nodes_given = false;
    long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // Leaves one processor free: 8 give 7 series at once. A failed query returns -1 and ends up as
    // 1.
    int concurrency = processors > 1 ? (int)(processors - 1) : 1;
    if (concurrency > MAX_CONCURRENCY) concurrency = MAX_CONCURRENCY;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(USAGE, stdout);
            return 0;
        }
        // Handled before the test for a missing value because it takes none; every option below
        // needs one.
        if (a == "--chess960") {
            settings.match.chess960 = true;
            continue;
        }
        if (i + 1 >= argc) return usage_error("missing value after", argv[i]);
        const char* v = argv[++i];
        if (a == "--engine") {
            settings.engine_argv = process_split_command(v);
        } else if (a == "--opponent") {
            settings.opponent_argv = process_split_command(v);
        } else if (a == "--opponent-nodes") {
            if (!parse_count(v, 1, 1000000000L, &settings.opponent_nodes)) return usage_error("bad --opponent-nodes", v);
        } else if (a == "--depth") {
            if (!parse_count(v, 1, 100, &value)) return usage_error("bad --depth", v);
            // Depth and nodes write the same field, so the later one would win; the flags let main
            // refuse the pair after the loop.
            settings.engine_limit = "depth " + std::to_string(value);
            depth_given = true;
        } else if (a == "--nodes") {
            if (!parse_count(v, 1, 1000000000L, &value)) return usage_error("bad --nodes", v);
            settings.engine_limit = "nodes " + std::to_string(value);
            nodes_given = true;
        } else if (a == "--openings") {
            openings_path = v;
        } else if (a == "--chess960-seed") {
            if (!parse_count(v, 0, LONG_MAX, &chess960_seed)) return usage_error("bad --chess960-seed", v);
            seed_given = true;
        } else if (a == "--first") {
            if (!parse_count(v, 1, 1000000, &first)) return usage_error("bad --first", v);
        } else if (a == "--count") {
            if (!parse_count(v, 1, 1000000, &count)) return usage_error("bad --count", v);
        } else if (a == "--rounds") {
            if (!parse_count(v, 1, MAX_ROUNDS, &value)) return usage_error("bad --rounds", v);
            settings.rounds = (int)value;
        } else if (a == "--learn") {
            learn_mode = v;
            if (learn_mode != "on" && learn_mode != "off" && learn_mode != "both") return usage_error("bad --learn", v);
        } else if (a == "--concurrency") {
            if (!parse_count(v, 1, MAX_CONCURRENCY, &value)) return usage_error("bad --concurrency", v);
            concurrency = (int)value;
        } else if (a == "--workdir") {
            settings.workdir = v;
        } else if (a == "--option") {
            settings.options.push_back(v);
        } else if (a == "--max-plies") {
            if (!parse_count(v, 1, MAX_PLIES_LIMIT, &value)) return usage_error("bad --max-plies", v);
            settings.match.max_plies = (int)value;
        } else if (a == "--deadline") {
            if (!parse_count(v, 1, 3600000, &value)) return usage_error("bad --deadline", v);
            settings.match.limit_move_ms = (double)value;
        } else if (a == "--log") {
            settings.log_path = v;
        } else {
            // i already stands on the value, so the name of the unknown option is one back.
            return usage_error("unknown argument", argv[i - 1]);
        }
    }
    // Checked after the loop, so that the options may come in any order.
    if (settings.engine_argv.empty()) return usage_error("--engine is needed", nullptr);
    if (settings.opponent_argv.empty()) return usage_error("--opponent is needed", nullptr);
    if (settings.match.chess960 && !openings_path.empty()) {
        return usage_error("--openings and --chess960 exclude each other", nullptr);
    }
    if (seed_given && !settings.match.chess960) return usage_error("--chess960-seed needs --chess960", nullptr);
    if (openings_path.empty() && !settings.match.chess960) return usage_error("--openings is needed", nullptr);
    if (settings.workdir.empty()) return usage_error("--workdir is needed", nullptr);
    if (depth_given && nodes_given) return usage_error("--depth and --nodes exclude each other", nullptr);

    // Orvalen runs in the series' folder, so a path to it must not depend on ours.
    std::error_code ec;
    // A name without a slash is searched for in PATH by execvp and stays as it is; only a path
    // would change its meaning with the folder.
    if (settings.engine_argv[0].find('/') != std::string::npos) {
        std::filesystem::path engine = std::filesystem::absolute(settings.engine_argv[0], ec);
        if (ec || access(engine.c_str(), X_OK) != 0) {
            fprintf(stderr, "orvseries: cannot run %s\n", settings.engine_argv[0].c_str());
            return 2;
        }
        settings.engine_argv[0] = engine.string();
    }
    std::filesystem::create_directories(settings.workdir, ec);
    // Tests the result instead of the error of the call above, so a folder that already existed is
    // fine.
    if (!std::filesystem::is_directory(settings.workdir, ec)) {
        fprintf(stderr, "orvseries: cannot make the folder %s\n", settings.workdir.c_str());
        return 2;
    }
    settings.workdir = std::filesystem::absolute(settings.workdir, ec).string();

    // Comes before the openings are loaded, because checking them already plays moves on a board.
    game_tables_init();
    std::vector<Opening> all_openings, openings;
    std::string error;
    if (settings.match.chess960) {
        // Stands in for the file name in the message about --first below.
        openings_path = "chess960 seed " + std::to_string(chess960_seed);
        all_openings = chess960_openings((uint64_t)chess960_seed, CHESS960_POSITIONS);
    } else if (!openings_load(openings_path, &all_openings, &error)) {
        fprintf(stderr, "orvseries: %s\n", error.c_str());
        return 2;
    }
    // first is at least 1, so passing this test also means there is at least one opening to play.
    if (first > (long)all_openings.size()) {
        fprintf(stderr, "orvseries: %s has %d openings, --first is %ld\n", openings_path.c_str(),
                (int)all_openings.size(), first);
        return 2;
    }
    // With --first 3 --count 2, last is 4 and the range below takes the third and fourth openings.
    // A count past the end is cut to what is there. Openings are counted, not lines of the file,
    // since blank and comment lines were skipped.
    long last = count < 0 ? (long)all_openings.size() : first - 1 + count;
    if (last > (long)all_openings.size()) last = (long)all_openings.size();
    openings.assign(all_openings.begin() + (first - 1), all_openings.begin() + last);

    // "both" gives true and true, "on" gives true and false, "off" gives false and true.
    bool modes[2] = {learn_mode != "off", learn_mode != "on"};  // learn, plain
    std::vector<Series> series;
    // Workers claim series in this order: all learning ones first, then the plain ones, each
    // opening with Orvalen as White and then as Black.
    for (int m = 0; m < 2; m++) {
        if (!modes[m]) continue;
        for (int o = 0; o < (int)openings.size(); o++) {
            for (int colour = WHITE; colour <= BLACK; colour++) {
                Series s;
                s.learn = m == 0;
                s.opening = o;
                s.colour = colour;
                // Uses the opening's number before the selection, so with --first 3 the first
                // folder is learn-3-w, and runs over different ranges do not share folder names.
                s.name = std::string(s.learn ? "learn" : "plain") + "-" + std::to_string(first + o) + "-" +
                         (colour == WHITE ? "w" : "b");
                series.push_back(s);
            }
        }
    }
    // Prints each opening under the number used in the folder names, so that a result can be
    // traced back to its position.
    for (int o = 0; o < (int)openings.size(); o++) {
        std::string text = openings[o].fen.empty() ? "startpos" : openings[o].fen;
        for (const std::string& m : openings[o].moves) text += " " + m;
        if (openings[o].chess960 >= 0) {
            printf("opening %ld (chess960 %d): %s\n", first + o, openings[o].chess960, text.c_str());
        } else {
            printf("opening %ld (%s:%d): %s\n", first + o, openings_path.c_str(), openings[o].line_number,
                   text.c_str());
        }
    }
    printf("%d series of %d rounds, %d at once, folders in %s\n", (int)series.size(), settings.rounds,
           concurrency < (int)series.size() ? concurrency : (int)series.size(), settings.workdir.c_str());

    SeriesShared shared;
    shared.settings = &settings;
    shared.openings = &openings;
    shared.series = &series;
    // More threads than series would find nothing to do.
    if (concurrency > (int)series.size()) concurrency = (int)series.size();
    std::vector<std::thread> threads;
    for (int i = 0; i < concurrency; i++) threads.emplace_back(series_worker, &shared);
    for (std::thread& t : threads) t.join();
    // All workers have been joined, so setup_error and faults can be read without the lock. A
    // broken run has incomplete series and prints no table.
    if (shared.broken.load()) {
        fprintf(stderr, "orvseries: cannot start %s\n", shared.setup_error.c_str());
        return 2;
    }
    series_print_summary(series, &settings, (int)openings.size(), modes, shared.faults);
    return shared.faults > 0 ? 1 : 0;
}
