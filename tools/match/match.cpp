/*
 * Runs UCI engines as child processes and plays single games between them, judging every reply by
 * a deadline, the clock and the rules. match_play_game sets up the board, gets both engines ready,
 * lets the move loop run and books the result on both sides. A fault comes back as a GameOutcome
 * that names the losing side. An engine that crashes or hangs is also ended, and preparing it for
 * the next game starts it again. match_write_pgn then records the finished game by replaying it on
 * a second board.
 */
#include "tools/match/match.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

// How long a stopped or faulty engine gets to exit before it is killed.
static const int QUIT_GRACE_MS = 500;

// Splits a line at its first word and strips the spaces before the remainder: "id name Foo 2"
// gives "id" and "name Foo 2". An empty line gives an empty word, which matches no keyword.
static std::string first_word(const std::string& line, std::string* rest) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (rest != nullptr) {
        std::getline(in, *rest);
        size_t start = rest->find_first_not_of(' ');
        *rest = start == std::string::npos ? "" : rest->substr(start);
    }
    return word;
}

// Reads lines until one starts with `word`; READ_LINE, READ_TIMEOUT or READ_EOF.
// An engine that never stops talking still runs out of time.
static int wait_for_word(EngineSide* e, const char* word, double deadline, std::string* line) {
    for (;;) {
        int r = process_read_line(&e->process, line, deadline);
        if (r != READ_LINE) return r;
        std::string rest;
        std::string w = first_word(*line, &rest);
        // Only an empty name is filled in, so a name from the command line wins and a restarted
        // engine keeps the one it had.
        if (w == "id" && e->name.empty() && rest.compare(0, 5, "name ") == 0) e->name = rest.substr(5);
        // The option name must end there or be followed by a space, so a longer name that merely
        // begins the same way does not count. 18 is the length of the compared text with its final
        // space.
        if (w == "option" && (rest == "name UCI_Chess960" || rest.compare(0, 18, "name UCI_Chess960 ") == 0)) {
            e->offers_chess960 = true;
        }
        // Tested before the clock, so an awaited word that has been read is accepted even just
        // after the deadline. Whether a move came too late is for play_moves to judge. Other
        // lines, such as info output, are dropped.
        if (w == word) return READ_LINE;
        if (process_clock_ms() > deadline) return READ_TIMEOUT;
    }
}

// Builds the error text for a failed wait. After a timeout the process is left for the caller to
// end. After an end of output it is stopped here first, because the text needs its exit status.
static std::string handshake_failure(EngineSide* e, int r, const char* awaited, const MatchConfig* config) {
    if (r == READ_TIMEOUT) {
        return std::string("no ") + awaited + " within " + std::to_string((int)config->handshake_ms) + " ms";
    }
    process_stop(&e->process, QUIT_GRACE_MS);
    return "ended before " + std::string(awaited) + " (" + process_status_text(e->process.exit_status) + ")";
}

// Takes the engine through uci, uciok, the options, isready and readyok. started becomes true only
// at the very end, so after any failure the engine counts as not started and its process has been
// stopped.
bool match_engine_start(EngineSide* e, const MatchConfig* config, std::string* error) {
    e->started = false;
    // Each start has to earn this again from the option lines that the engine sends before uciok.
    e->offers_chess960 = false;
    if (!process_start(&e->process, e->argv, error, e->dir)) return false;
    std::string text = "uci\n";
    process_write(&e->process, text);
    double deadline = process_clock_ms() + config->handshake_ms;
    std::string line;
    int r = wait_for_word(e, "uciok", deadline, &line);
    if (r != READ_LINE) {
        *error = handshake_failure(e, r, "uciok", config);
        process_stop(&e->process, 0);
        return false;
    }
    if (config->chess960 && !e->offers_chess960) {
        *error = "no option UCI_Chess960 for a Chess960 match";
        process_write(&e->process, "quit\n");
        process_stop(&e->process, QUIT_GRACE_MS);
        return false;
    }
    text.clear();
    for (const std::string& option : e->options) {
        size_t eq = option.find('=');
        // An option without "=" is sent without a value, which is how UCI presses a button option.
        // Otherwise the first "=" divides: "Hash=64" becomes "setoption name Hash value 64", and
        // any further "=" belongs to the value.
        if (eq == std::string::npos) {
            text += "setoption name " + option + "\n";
        } else {
            text += "setoption name " + option.substr(0, eq) + " value " + option.substr(eq + 1) + "\n";
        }
    }
    // Last, so that no option of the command line can turn it off again.
    if (config->chess960) text += "setoption name UCI_Chess960 value true\n";
    // UCI engines answer isready only when they have dealt with what came before, so readyok shows
    // that the options have been processed. This wait gets a full handshake time of its own.
    text += "isready\n";
    process_write(&e->process, text);
    r = wait_for_word(e, "readyok", process_clock_ms() + config->handshake_ms, &line);
    if (r != READ_LINE) {
        *error = handshake_failure(e, r, "readyok", config);
        process_stop(&e->process, 0);
        return false;
    }
    // An engine that sent no id name is shown under its label, so messages and PGN tags have
    // something to print.
    if (e->name.empty()) e->name = e->label;
    e->started = true;
    return true;
}

void match_engine_stop(EngineSide* e) {
    if (e->process.pid > 0) {
        process_write(&e->process, "quit\n");
        process_stop(&e->process, QUIT_GRACE_MS);
    }
    e->started = false;
}

// A faulty engine is ended so that the next game starts it afresh. One that
// closed its output is given time to exit, so its own exit status is reported;
// one that stopped answering is killed at once.
static void drop_engine(EngineSide* e, int grace_ms) {
    process_stop(&e->process, grace_ms);
    e->started = false;
}

// Gets the engine ready for a new game: restarts it when it died, then
// ucinewgame and isready. On failure *why tells what happened.
static bool prepare_engine(EngineSide* e, const MatchConfig* config, std::string* why) {
    // Catches an engine that died after its last reply, for example between two games. It is then
    // started again below like one that was dropped for a fault.
    if (e->started && !process_running(&e->process)) drop_engine(e, 0);
    if (!e->started && !match_engine_start(e, config, why)) return false;
    // Waiting for readyok keeps the work an engine does for a new game, such as clearing its hash
    // table, off the clock of its first move.
    process_write(&e->process, "ucinewgame\nisready\n");
    std::string line;
    int r = wait_for_word(e, "readyok", process_clock_ms() + config->handshake_ms, &line);
    if (r != READ_LINE) {
        *why = handshake_failure(e, r, "readyok", config);
        drop_engine(e, 0);
        return false;
    }
    return true;
}

// Scores are counted in half points for white, so a draw is 1 and no fractions are needed.
const char* match_result_text(int score_white2) {
    return score_white2 == 2 ? "1-0" : score_white2 == 0 ? "0-1" : "1/2-1/2";
}

static void count_fault(EngineSide* e, Fault fault) {
    if (fault == FAULT_ILLEGAL) e->illegal++;
    if (fault == FAULT_TIME) e->time_losses++;
    if (fault == FAULT_CRASH) e->crashes++;
}

static GameOutcome fault_outcome(int loser_side, Fault fault, const std::string& reason) {
    GameOutcome o;
    o.score_white2 = loser_side == WHITE ? 0 : 2;
    o.loser_side = loser_side;
    o.fault = fault;
    o.reason = reason;
    return o;
}

// A loser_side of -1 marks a result by rule, even a checkmate, so that match_play_game books no
// fault for it.
static GameOutcome rule_outcome(int score_white2, const std::string& reason) {
    GameOutcome o;
    o.score_white2 = score_white2;
    o.loser_side = -1;
    o.fault = FAULT_NONE;
    o.reason = reason;
    return o;
}

static std::string ms_text(double ms) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%.0f ms", ms);
    return buffer;
}

static GameOutcome play_moves(EngineSide* engines[2], const MatchConfig* config, MatchGame* game) {
    // Indexed by colour and set anew for every game, so no time carries over.
    double clock_ms[2] = {config->base_ms, config->base_ms};
    for (;;) {
        // The rules come before the length limit: a mate delivered on the last permitted ply is
        // still a win.
        RuleEnd end = game_rule_end(game);
        int side = game->board.side_to_move;
        // The side to move is the one that is mated, so white to move means 0 points for white.
        if (end == RULE_CHECKMATE) return rule_outcome(side == WHITE ? 0 : 2, game_rule_text(end));
        if (end != RULE_NONE) return rule_outcome(1, game_rule_text(end));
        if ((int)game->moves.size() >= config->max_plies) return rule_outcome(1, "maximum length");

        EngineSide* e = engines[side];
        char go[160];
        // Cuts to whole milliseconds and never sends a negative time, which the clock can reach
        // when a margin lets a move overrun it.
        auto ms = [](double t) { return t > 0 ? (long long)t : 0LL; };
        // At a fixed movetime the move's time is its whole clock; a depth or
        // node limit has no clock, only a deadline that catches a hang.
        bool limited = !e->go_limit.empty();
        bool fixed = limited || config->movetime_ms > 0;
        double allowed = limited ? config->limit_move_ms : fixed ? config->movetime_ms : clock_ms[side];
        const char* limit_name = limited ? "deadline" : fixed ? "movetime" : "clock";
        if (limited) {
            // The precision of 120 keeps a long limit within the buffer, with room for "go ", the
            // newline and the terminator.
            snprintf(go, sizeof go, "go %.120s\n", e->go_limit.c_str());
        } else if (fixed) {
            snprintf(go, sizeof go, "go movetime %lld\n", ms(config->movetime_ms));
        } else {
            snprintf(go, sizeof go, "go wtime %lld btime %lld winc %lld binc %lld\n", ms(clock_ms[WHITE]),
                     ms(clock_ms[BLACK]), (long long)config->inc_ms, (long long)config->inc_ms);
        }
        process_write(&e->process, game_position_command(game) + "\n");
        // Read after the position has been written and before go, so sending a long move list is
        // not charged to the engine.
        double sent = process_clock_ms();
        process_write(&e->process, go);
        std::string line;
        // Waits longer than the engine may think, to tell a late move from a hang. With 2000 ms
        // left, no margin and 1000 ms grace, a reply after 2500 ms loses on time, while silence
        // for 3000 ms counts as a crash and ends the process.
        int r = wait_for_word(e, "bestmove", sent + allowed + config->margin_ms + config->grace_ms, &line);
        double used = process_clock_ms() - sent;
        if (r == READ_EOF) {
            drop_engine(e, QUIT_GRACE_MS);
            return fault_outcome(side, FAULT_CRASH,
                                 "crash of " + e->name + " (" + process_status_text(e->process.exit_status) + ")");
        }
        if (r == READ_TIMEOUT) {
            drop_engine(e, 0);
            return fault_outcome(side, FAULT_CRASH,
                                 "no bestmove from " + e->name + " within " + limit_name + " + " +
                                     ms_text(config->grace_ms));
        }
        // Counted before the move is judged, so late and illegal replies are part of the time
        // figures too.
        e->moves++;
        e->total_ms += used;
        if (used > e->max_ms) e->max_ms = used;
        std::string rest;
        first_word(line, &rest);
        // "bestmove e2e4 ponder e7e5" leaves "e2e4"; the ponder move is ignored.
        std::string text = first_word(rest, nullptr);
        if (config->verbose) {
            // Kept with the game so that games played at once do not mix their lines.
            char entry[128];
            snprintf(entry, sizeof entry, "  ply %3d %-6.16s %6.0f ms  %s %6.0f ms  ", (int)game->moves.size() + 1,
                     text.c_str(), used, limit_name, allowed);
            game->log += entry + e->name + "\n";
        }
        // Time is judged before legality, so a reply that is both late and illegal counts as a
        // time loss only.
        if (used > allowed + config->margin_ms) {
            std::string limit = limited ? " past the move deadline of " + ms_text(allowed)
                                : fixed ? " at movetime " + ms_text(allowed)
                                        : " with " + ms_text(allowed) + " left";
            return fault_outcome(side, FAULT_TIME, "time forfeit by " + e->name + " (" + ms_text(used) + limit + ")");
        }
        // "0000" and "(none)" are no legal move either: the game was not over.
        Move move = game_find_move(game, text);
        if (move == MOVE_NONE) {
            // Garbage from a broken engine is shown only in part.
            const size_t shown = 16;
            std::string what = text.size() > shown ? text.substr(0, shown) + "..." : text;
            return fault_outcome(side, FAULT_ILLEGAL, "illegal move \"" + what + "\" by " + e->name);
        }
        // The increment is added after the move: 2000 ms less 80 used plus 50 gives 1970. Time
        // taken from the margin is charged as well: 30 ms left, 60 used and no increment give -30,
        // which shortens the next wait by as much.
        if (!fixed) clock_ms[side] += config->inc_ms - used;
        game_play(game, move);
    }
}

GameOutcome match_play_game(EngineSide* white, EngineSide* black, const Opening* opening,
                            const MatchConfig* config, MatchGame* game) {
    EngineSide* engines[2] = {white, black};
    GameOutcome outcome;
    game_start(game, opening != nullptr ? opening->fen : "", config->chess960);
    // The MatchGame is used again for each game of a slot, so the lines of the previous one must
    // go.
    game->log.clear();
    if (opening != nullptr) {
        for (const std::string& m : opening->moves) game_play_text(game, m);
    }
    // Becomes true only when black, the second in the loop, is ready as well. If white fails,
    // black is not tried, and the game is lost without a move from either engine.
    bool prepared = false;
    for (int side = WHITE; side <= BLACK; side++) {
        std::string why;
        if (!prepare_engine(engines[side], config, &why)) {
            outcome = fault_outcome(side, FAULT_CRASH, engines[side]->name + " not ready: " + why);
            break;
        }
        prepared = side == BLACK;
    }
    if (prepared) outcome = play_moves(engines, config, game);

    if (outcome.loser_side >= 0) count_fault(engines[outcome.loser_side], outcome.fault);
    // Every outcome is booked on both engines, faults included, so each engine's wins, draws and
    // losses add up to its games.
    if (outcome.score_white2 == 1) {
        white->draws++;
        black->draws++;
    } else {
        EngineSide* winner = outcome.score_white2 == 2 ? white : black;
        EngineSide* loser = outcome.score_white2 == 2 ? black : white;
        winner->wins++;
        loser->losses++;
    }
    return outcome;
}

// PGN strings put a backslash before quotes and backslashes; without it an engine name containing
// a quote would end its tag early.
static std::string pgn_quote(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

bool match_write_pgn(const std::string& path, const std::string& event, const MatchGame* game,
                     const GameOutcome* outcome, const EngineSide* white, const EngineSide* black, int round) {
    FILE* f = fopen(path.c_str(), "a");
    if (f == nullptr) return false;
    char date[16];
    time_t now = time(nullptr);
    // The date is in UTC. gmtime returns a shared static buffer, so calls from several threads
    // need a common lock, which play_slot holds while it writes.
    strftime(date, sizeof date, "%Y.%m.%d", gmtime(&now));
    const char* result = match_result_text(outcome->score_white2);
    fprintf(f, "[Event \"%s\"]\n[Site \"?\"]\n[Date \"%s\"]\n[Round \"%d\"]\n", pgn_quote(event).c_str(), date,
            round);
    fprintf(f, "[White \"%s\"]\n[Black \"%s\"]\n[Result \"%s\"]\n", pgn_quote(white->name).c_str(),
            pgn_quote(black->name).c_str(), result);
    if (game->chess960) fputs("[Variant \"Chess960\"]\n", f);
    // An empty start_fen stands for the normal start position, for which PGN needs neither tag.
    if (!game->start_fen.empty()) {
        fprintf(f, "[SetUp \"1\"]\n[FEN \"%s\"]\n", game->start_fen.c_str());
    }
    fprintf(f, "[PlyCount \"%d\"]\n[Termination \"%s\"]\n\n", (int)game->played.size(),
            pgn_quote(outcome->reason).c_str());

    // SAN needs the position before each move; each thread has its own board.
    static thread_local MatchGame replay;
    game_start(&replay, game->start_fen, game->chess960);
    std::string text;
    int column = 0;
    int move_number = 1;
    if (!game->start_fen.empty()) {
        // The last field of a FEN is the full move number: one ending in "0 12" starts the move
        // text at 12. Text that is no number gives 0 from atoi and is raised to 1.
        size_t last = game->start_fen.find_last_of(' ');
        move_number = atoi(game->start_fen.c_str() + last + 1);
        if (move_number < 1) move_number = 1;
    }
    for (size_t i = 0; i < game->played.size(); i++) {
        std::string token;
        int side = replay.board.side_to_move;
        // White's moves carry the number, as in "12. Nf3". Black's carry one only when the game
        // begins with black to move, written "12... Nf6".
        if (side == WHITE) {
            token = std::to_string(move_number) + ". ";
        } else if (i == 0) {
            token = std::to_string(move_number) + "... ";
        }
        token += game_san(&replay, game->played[i]);
        if (side == BLACK) move_number++;
        game_play(&replay, game->played[i]);
        // Keeps move lines within 79 characters, counting the space before the token. At column 71
        // a token of 7 just fits, at column 72 it opens a new line. A number and its move are one
        // token and are never separated.
        if (column + (int)token.size() + 1 > 79) {
            text += "\n";
            column = 0;
        } else if (column > 0) {
            text += " ";
            column++;
        }
        text += token;
        column += (int)token.size();
    }
    text += (column > 0 ? " " : "") + std::string(result) + "\n\n";
    fputs(text.c_str(), f);
    // Output is buffered, so a full disk may show only when the file is closed; the result of
    // fclose therefore decides success.
    return fclose(f) == 0;
}
