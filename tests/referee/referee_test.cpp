// orvtool divide 3 against the referee engine's "go perft 3" on positions
// from seeded random games: the per-move counts must agree as sets.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/legal.h"
#include "eval/pst.h"
#include "shell/option.h"
#include "shell/position.h"
#include "tests/common/subprocess.h"

#ifndef REFEREE_POSITIONS
// The build may define another number. The test needs exactly this many samples, and each one
// compared costs a new orvtool process and one perft by the referee.
#define REFEREE_POSITIONS 300
#endif

namespace {

constexpr const char* REFEREE_PATH = "/usr/games/stockfish";
// Given anew to every orvtool run, every read from the referee and the final wait, so it is no
// budget for the whole test.
constexpr int TIMEOUT_MS = 60000;

// Starting points with every rule in reach: castling both ways, en passant,
// promotions with and without capture, pins and checks.
const char* const SOURCES[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "4k3/1P6/8/3pP3/8/8/6p1/4K3 w - d6 0 1",
};

// The flags only prove coverage and take no part in the comparison. One sample may set several of
// them.
struct Sample {
    std::string fen;
    bool castling, en_passant, promotion, check;
};

// SplitMix64: the state steps by a fixed odd constant and the output is a mix of it, so one seed
// gives the same positions on every run.
struct Rng {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be above zero. The remainder is taken unsigned, before the cast, so the result lies
    // in 0 to n - 1.
    int below(int n) { return (int)(next() % (uint64_t)n); }
};

bool has_promotion(const MoveList& list) {
    for (int i = 0; i < list.size; i++)
        if (move_is_promotion(list.move[i])) return true;
    return false;
}

// Positions along random games, each kept with a probability that favours the
// rarer rules, until `count` are collected.
std::vector<Sample> collect_samples(int count) {
    board_tables_init();
    option_init();
    pst_init();
    std::vector<Sample> samples;
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    Rng rng{0x0DDBA11};
    const int sources = (int)(sizeof SOURCES / sizeof SOURCES[0]);
    // The games take the sources in turn: with eight of them, game 9 starts from index 1. If the
    // cap on games is reached first, fewer than `count` samples come back and the caller's size
    // check fails.
    for (int game = 0; (int)samples.size() < count && game < 100000; game++) {
        testing::internal::CaptureStderr();
        bool ok = board_from_fen(board, SOURCES[game % sources]);
        // The capture ends before `ok` is looked at, so the early return cannot leave it open;
        // gtest allows only one stderr capture at a time.
        testing::internal::GetCapturedStderr();
        if (!ok) {
            ADD_FAILURE() << "source FEN refused: " << SOURCES[game % sources];
            return samples;
        }
        for (int ply = 0; ply < 120 && (int)samples.size() < count; ply++) {
            MoveList list;
            movegen_legal(&list, board);
            // Mate or stalemate ends the game unsampled; going on would call below(0), a division
            // by zero.
            if (list.size == 0) break;
            Sample s;
            char fen[256];
            board_to_fen(board, fen, sizeof fen);
            s.fen = fen;
            // Rights still held, not a castling move that is legal now.
            s.castling = board->castle_rights != 0;
            s.en_passant = board->ep_square != 0;
            s.promotion = has_promotion(list);
            s.check = board_in_check(board);
            // One in 2 is kept when a rarer rule is in reach, else one in 12; castling rights
            // alone do not raise the chance.
            int odds = (s.en_passant || s.promotion || s.check) ? 2 : 12;
            if (rng.below(odds) == 0) samples.push_back(s);
            // Pawn moves half of the time: they make en passant and promotions.
            int move = list.move[rng.below(list.size)];
            if (rng.below(2) == 0) {
                std::vector<int> pawn_moves;
                for (int i = 0; i < list.size; i++)
                    if (piece_is_pawn(board->squares[move_from(list.move[i])])) pawn_moves.push_back(list.move[i]);
                // Without a legal pawn move the first pick stands.
                if (!pawn_moves.empty()) move = pawn_moves[rng.below((int)pawn_moves.size())];
            }
            Undo undo;
            board_make_move(board, move, &undo);
        }
    }
    return samples;
}

// Parses lines such as "e2e4 600" into move and count. The caller passes an empty *error; it stays
// empty only if orvtool exits with 0, writes nothing to stderr and lists no move twice.
std::map<std::string, uint64_t> own_divide(const std::string& fen, std::string* error) {
    std::string out, err;
    int rc = run_with_input({ORVTOOL_PATH, "divide", "3", fen}, "", &out, &err, TIMEOUT_MS);
    std::map<std::string, uint64_t> counts;
    if (rc != 0 || !err.empty()) *error = "orvtool exit " + std::to_string(rc) + ": " + err;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes out.size()
        // and the loop ends.
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        start = end + 1;
        size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        std::string move = line.substr(0, blank);
        uint64_t n = std::stoull(line.substr(blank + 1));
        if (move == "total") {
            counts["total"] = n;
        } else if (!counts.emplace(move, n).second) {
            *error += "move listed twice: " + move + "; ";
        }
    }
    return counts;
}

// One referee process serves all samples, so each call must read up to the closing total, or the
// rest would mix into the next answer. Entries are added to *counts, which must come in empty.
bool referee_divide(ChildProcess* referee, const std::string& fen, std::map<std::string, uint64_t>* counts) {
    if (!child_write(referee, "position fen " + fen + "\ngo perft 3\n")) return false;
    std::vector<std::string> lines;
    if (!child_read_until(referee, "Nodes searched:", &lines, TIMEOUT_MS)) return false;
    for (const std::string& line : lines) {
        // "e2e4: 600" gives the key e2e4, and "Nodes searched: 8902" is stored as "total" to match
        // the key own_divide uses.
        size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        std::string key = line.substr(0, colon);
        uint64_t n = std::stoull(line.substr(colon + 2));
        (*counts)[key == "Nodes searched" ? "total" : key] = n;
    }
    return true;
}

TEST(Referee, DivideThreeMatchesOnRandomGamePositions) {
    ASSERT_EQ(access(REFEREE_PATH, X_OK), 0)
        << "the referee engine " << REFEREE_PATH << " is missing: run tools/install-deps.sh test";
    std::vector<Sample> samples = collect_samples(REFEREE_POSITIONS);
    ASSERT_EQ((int)samples.size(), REFEREE_POSITIONS);
    int castling = 0, en_passant = 0, promotion = 0, check = 0;
    for (const Sample& s : samples) {
        castling += s.castling;
        en_passant += s.en_passant;
        promotion += s.promotion;
        check += s.check;
    }
    // The sample must reach every rule, or a match would prove little.
    EXPECT_GT(castling, 0);
    EXPECT_GT(en_passant, 0);
    EXPECT_GT(promotion, 0);
    EXPECT_GT(check, 0);

    ChildProcess referee;
    ASSERT_TRUE(child_start(&referee, {REFEREE_PATH}));
    ASSERT_TRUE(child_write(&referee, "uci\n"));
    // Reading up to uciok takes the banner out of the stream, so its lines cannot end up among the
    // first perft's counts.
    std::vector<std::string> banner;
    ASSERT_TRUE(child_read_until(&referee, "uciok", &banner, TIMEOUT_MS)) << "no uciok from the referee";

    int mismatches = 0;
    for (const Sample& s : samples) {
        std::string error;
        std::map<std::string, uint64_t> ours = own_divide(s.fen, &error);
        std::map<std::string, uint64_t> theirs;
        ASSERT_TRUE(referee_divide(&referee, s.fen, &theirs)) << "referee gave no perft for " << s.fen;
        if (error.empty() && ours == theirs) continue;
        mismatches++;
        std::string diff;
        // A count that differs shows once from each side, as in " ours e2e4=600 referee e2e4=599";
        // a move only one side knows shows once. count() is asked first, so operator[] never
        // inserts an entry.
        for (const auto& [move, n] : ours)
            if (!theirs.count(move) || theirs[move] != n) diff += " ours " + move + "=" + std::to_string(n);
        for (const auto& [move, n] : theirs)
            if (!ours.count(move) || ours[move] != n) diff += " referee " + move + "=" + std::to_string(n);
        ADD_FAILURE() << s.fen << ":" << diff << " " << error;
        // ADD_FAILURE lets the loop go on; after ten mismatches it stops, and the referee is still
        // shut down below.
        if (mismatches >= 10) break;
    }
    child_write(&referee, "quit\n");
    child_close_input(&referee);
    EXPECT_EQ(child_wait(&referee, TIMEOUT_MS), 0);
}

}  // namespace
