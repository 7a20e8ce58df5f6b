// orvlabel: the referee's judgement of candidate positions. For every line of
// IN (orvsample's columns, the FEN last) the referee searches the position
// with a cleared hash ("ucinewgame", then "go nodes N"), so each label depends
// only on the position and N. The line goes to OUT with three more columns:
// the last "score cp" in white's view (empty for a mate score), the best move,
// and a status:
//   ok         kept
//   mate       the referee saw a mate
//   noscore    its answer carried no score
//   capture    its best move takes a man (so the position is not quiet)
//   promotion  its best move promotes
//   check      the side to move is in check
//   illegal    our board refuses the FEN or the best move
//   fail       no answer in time after three tries (the referee is restarted
//              after each crash or time-out)
// OUT is written as OUT.part and renamed when every line is done, so a
// present OUT is complete.
//
//   orvlabel [--nodes N] [--referee PATH] [--timeout MS] IN OUT
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "tools/match/game.h"
#include "tools/match/process.h"

namespace {

struct Referee {
    EngineProcess process;
    bool running = false;
    std::vector<std::string> argv;
};

constexpr double HANDSHAKE_MS = 20000;

// Reads lines until one starts with `word`; every "score" seen on the way is
// kept in *kind / *value (the last one wins).
bool label_read_until(Referee* r, const char* word, double deadline, std::string* line, std::string* kind,
                      int* value) {
    const size_t n = strlen(word);
    for (;;) {
        if (process_read_line(&r->process, line, deadline) != READ_LINE) return false;
        if (kind != nullptr && line->compare(0, 5, "info ") == 0) {
            std::istringstream words(*line);
            std::string w;
            while (words >> w) {
                if (w != "score") continue;
                std::string k;
                int v = 0;
                if (words >> k >> v) {
                    *kind = k;
                    *value = v;
                }
                break;
            }
        }
        if (line->compare(0, n, word) == 0 && (line->size() == n || (*line)[n] == ' ')) return true;
    }
}

void label_stop(Referee* r) {
    if (r->running) {
        process_write(&r->process, "quit\n");
        process_stop(&r->process, 500);
    }
    r->running = false;
}

bool label_start(Referee* r) {
    std::string error, line;
    if (!process_start(&r->process, r->argv, &error)) {
        fprintf(stderr, "orvlabel: cannot start %s: %s\n", r->argv[0].c_str(), error.c_str());
        return false;
    }
    r->running = true;
    process_write(&r->process,
                  "uci\nsetoption name Threads value 1\nsetoption name Hash value 16\n"
                  "setoption name UCI_LimitStrength value false\nisready\n");
    if (!label_read_until(r, "readyok", process_clock_ms() + HANDSHAKE_MS, &line, nullptr, nullptr)) {
        fprintf(stderr, "orvlabel: the referee did not get ready\n");
        label_stop(r);
        return false;
    }
    return true;
}

// One search; false when the referee crashed or hung (it is then stopped).
bool label_search(Referee* r, const std::string& fen, long nodes, double timeout_ms, std::string* kind, int* value,
                  std::string* best) {
    if (!r->running && !label_start(r)) return false;
    std::string line;
    kind->clear();
    process_write(&r->process, "ucinewgame\nisready\n");
    if (!label_read_until(r, "readyok", process_clock_ms() + HANDSHAKE_MS, &line, nullptr, nullptr)) {
        label_stop(r);
        return false;
    }
    process_write(&r->process, "position fen " + fen + "\ngo nodes " + std::to_string(nodes) + "\n");
    if (!label_read_until(r, "bestmove", process_clock_ms() + timeout_ms, &line, kind, value)) {
        label_stop(r);
        return false;
    }
    std::istringstream words(line);
    std::string w;
    words >> w >> *best;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    long nodes = 25000;
    double timeout_ms = 20000;
    std::string referee = "/usr/games/stockfish";
    std::vector<const char*> paths;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--nodes") && i + 1 < argc) nodes = atol(argv[++i]);
        else if (!strcmp(argv[i], "--referee") && i + 1 < argc) referee = argv[++i];
        else if (!strcmp(argv[i], "--timeout") && i + 1 < argc) timeout_ms = atof(argv[++i]);
        else paths.push_back(argv[i]);
    }
    if (paths.size() != 2 || nodes < 1 || timeout_ms <= 0) {
        fprintf(stderr, "usage: orvlabel [--nodes N] [--referee PATH] [--timeout MS] IN OUT\n");
        return 2;
    }
    std::ifstream in(paths[0]);
    if (!in) {
        fprintf(stderr, "orvlabel: cannot read %s\n", paths[0]);
        return 1;
    }
    const std::string out_path = paths[1], part_path = out_path + ".part";
    FILE* out = fopen(part_path.c_str(), "w");
    if (out == nullptr) {
        fprintf(stderr, "orvlabel: cannot write %s\n", part_path.c_str());
        return 1;
    }
    game_tables_init();
    Referee r;
    r.argv = process_split_command(referee);
    std::unique_ptr<MatchGame> game(new MatchGame);
    std::string line;
    long lines = 0, failed = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line.compare(0, 5, "game,") == 0) continue;
        const size_t comma = line.rfind(',');
        const std::string fen = line.substr(comma + 1);
        std::string kind, best, status, cp;
        int value = 0;
        if (!game_start(game.get(), fen)) {
            status = "illegal";
        } else if (board_in_check(&game->board)) {
            status = "check";
        } else {
            bool answered = false;
            for (int attempt = 0; attempt < 3 && !answered; attempt++) {
                answered = label_search(&r, fen, nodes, timeout_ms, &kind, &value, &best);
                if (!answered) fprintf(stderr, "orvlabel: no answer for \"%s\" (try %d)\n", fen.c_str(), attempt + 1);
            }
            if (!answered) {
                status = "fail";
                failed++;
            } else {
                const Move m = game_find_move(game.get(), best);
                const int sign = game->board.side_to_move == WHITE ? 1 : -1;
                if (kind == "cp") cp = std::to_string(sign * value);
                if (m == MOVE_NONE) status = "illegal";
                else if (kind == "mate") status = "mate";
                else if (kind != "cp") status = "noscore";
                else if (move_is_promotion(m)) status = "promotion";
                else if (game->board.squares[move_to(m)] != EMPTY || move_is_en_passant(m)) status = "capture";
                else status = "ok";
            }
        }
        fprintf(out, "%s,%s,%s,%s\n", line.c_str(), cp.c_str(), best.c_str(), status.c_str());
        lines++;
    }
    label_stop(&r);
    if (fclose(out) != 0 || rename(part_path.c_str(), out_path.c_str()) != 0) {
        fprintf(stderr, "orvlabel: cannot finish %s\n", out_path.c_str());
        return 1;
    }
    fprintf(stderr, "orvlabel: %s: %ld positions, %ld without an answer\n", out_path.c_str(), lines, failed);
    return 0;
}
