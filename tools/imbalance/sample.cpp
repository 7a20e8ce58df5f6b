// orvsample: candidate positions for the material-imbalance data from games in
// the PGN files orvmatch writes. Every game is replayed on our board; a
// position counts from ply MIN on (plies played in the game, opening moves
// included), not in check, without a move that mates at once, and not seen
// before in this run (so one position cannot land in two folds). Of each game's
// positions about PER spread evenly over the game are kept, with a random
// offset drawn from the seed and the game's number.
//
//   orvsample [--per-game PER] [--min-ply MIN] [--seed S] FILE.pgn ... > candidates.csv
//
// Games are numbered from 0 in the order read. Games that ended by a fault
// (time forfeit, illegal move, crash) are left out: their result says little
// about the position. Output columns: game,white,black,start,ply,result,fen
// with start "fen" for a game from a FEN and "startpos" otherwise, and the
// result from white's view (1, 0.5, 0). Counts go to standard error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/legal.h"
#include "tools/match/game.h"
#include "tools/match/pgn.h"

namespace {

struct SampleCounts {
    long games = 0, faulted = 0, unreadable = 0, used = 0;
    long positions = 0, early = 0, in_check = 0, mating = 0, duplicate = 0, eligible = 0, kept = 0;
};

// The ends that the rules (or the length cap) gave; anything else was a fault.
bool sample_natural_end(const std::string& termination) {
    static const char* const ends[] = {"checkmate", "stalemate", "fifty-move rule", "threefold repetition",
                                       "insufficient material", "maximum length"};
    for (const char* e : ends) {
        if (termination == e) return true;
    }
    return false;
}

bool sample_has_mating_move(Board* board) {
    MoveList list;
    movegen_legal(&list, board);
    for (int i = 0; i < list.size; i++) {
        Undo undo;
        board_make_move(board, list.move[i], &undo);
        const bool mate = board_is_mate(board);
        board_unmake_move(board, list.move[i], &undo);
        if (mate) return true;
    }
    return false;
}

uint64_t sample_mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

struct Eligible {
    int ply;
    uint64_t key;
    std::string fen;
};

void sample_game(const PgnGame& pgn, long id, int per_game, int min_ply, uint64_t seed, MatchGame* game,
                 std::unordered_set<uint64_t>* seen, SampleCounts* counts) {
    const char* result = pgn.result == "1-0" ? "1" : pgn.result == "0-1" ? "0" : pgn.result == "1/2-1/2" ? "0.5" : nullptr;
    counts->games++;
    if (result == nullptr || !sample_natural_end(pgn.termination)) {
        counts->faulted++;
        return;
    }
    if (!game_start(game, pgn.fen, pgn_is_chess960(&pgn))) {
        counts->unreadable++;
        return;
    }
    std::vector<Eligible> eligible;
    std::unordered_set<uint64_t> here;
    for (size_t ply = 0; ply < pgn.san.size(); ply++) {
        const Move m = pgn_find_san(game, pgn.san[ply]);
        if (m == MOVE_NONE) {
            counts->unreadable++;
            return;
        }
        // The position before the move: one the game went on from.
        Board* b = &game->board;
        counts->positions++;
        if ((int)ply < min_ply) counts->early++;
        else if (board_in_check(b)) counts->in_check++;
        else if (seen->count(b->hash_key) || here.count(b->hash_key)) counts->duplicate++;
        else if (sample_has_mating_move(b)) counts->mating++;
        else {
            char fen[128];
            board_to_fen(b, fen, sizeof fen);
            eligible.push_back({(int)ply, b->hash_key, fen});
            here.insert(b->hash_key);
        }
        game_play(game, m);
    }
    counts->used++;
    counts->eligible += (long)eligible.size();
    const int n = (int)eligible.size();
    const int k = n < per_game ? n : per_game;
    if (k == 0) return;
    // Evenly spread: the i-th of k takes the slot floor((i + u) * n / k).
    const double u = (sample_mix(seed ^ sample_mix((uint64_t)id)) >> 11) * (1.0 / 9007199254740992.0);
    for (int i = 0; i < k; i++) {
        int at = (int)((i + u) * n / k);
        if (at >= n) at = n - 1;
        const Eligible& e = eligible[at];
        seen->insert(e.key);
        printf("%ld,%s,%s,%s,%d,%s,%s\n", id, pgn.white.c_str(), pgn.black.c_str(), pgn.fen.empty() ? "startpos" : "fen",
               e.ply, result, e.fen.c_str());
        counts->kept++;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int per_game = 40, min_ply = 8;
    uint64_t seed = 1;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--per-game") && i + 1 < argc) per_game = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--min-ply") && i + 1 < argc) min_ply = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--seed") && i + 1 < argc) seed = strtoull(argv[++i], nullptr, 10);
        else if (argv[i][0] == '-') {
            fprintf(stderr, "usage: orvsample [--per-game N] [--min-ply N] [--seed S] FILE.pgn ...\n");
            return 2;
        } else files.push_back(argv[i]);
    }
    if (files.empty() || per_game < 1 || min_ply < 0) {
        fprintf(stderr, "usage: orvsample [--per-game N] [--min-ply N] [--seed S] FILE.pgn ...\n");
        return 2;
    }
    game_tables_init();
    std::unique_ptr<MatchGame> game(new MatchGame);  // a Board is large
    std::unordered_set<uint64_t> seen;
    SampleCounts c;
    long id = 0;
    printf("game,white,black,start,ply,result,fen\n");
    for (const char* path : files) {
        std::ifstream in(path);
        if (!in) {
            fprintf(stderr, "orvsample: cannot read %s\n", path);
            return 1;
        }
        PgnGame pgn;
        while (pgn_read_game(in, &pgn)) sample_game(pgn, id++, per_game, min_ply, seed, game.get(), &seen, &c);
    }
    fprintf(stderr,
            "games %ld used %ld faulted %ld unreadable %ld\n"
            "positions %ld before ply %d %ld in check %ld duplicate %ld mating move %ld eligible %ld\n"
            "candidates %ld\n",
            c.games, c.used, c.faulted, c.unreadable, c.positions, min_ply, c.early, c.in_check, c.duplicate, c.mating,
            c.eligible, c.kept);
    return c.kept > 0 ? 0 : 1;
}
