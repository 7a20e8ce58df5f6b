// Quality report, not a gate: on quiet middlegame positions, is the best move
// of `orvtool search` at depth 10 among the referee's three best at depth 18?
// Run by hand: build/tests/search/search_quality (needs /usr/games/stockfish).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include <unistd.h>

namespace {

// The summary line at the end of the test has the count of ten written into its text, so adding or
// removing a position means changing it there too.
const char* const QUIET_POSITIONS[] = {
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ - 3 8",
    "r2q1rk1/pp1bbppp/2np1n2/4p3/4P3/1NN1B3/PPPQ1PPP/2KR1B1R w - - 6 10",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 1 13",
    "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 8 11",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "3r1rk1/p1q2ppp/1pn1p3/2b5/2P1N3/1P3N2/PB3PPP/3Q1RK1 w - - 0 18",
    "r1bqr1k1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP1N1PPP/R1BQR1K1 w - - 1 8",
    "2r2rk1/1bqnbppp/pp1ppn2/8/2PNP3/1PN1BP2/P2QB1PP/2RR2K1 w - - 3 15",
    "r2q1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 0 10",
    "r1bq1rk1/pp3ppp/2nbpn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 7",
};

// Returns what the command wrote to standard output. A pipe that fails to open gives an empty
// string and the exit status is ignored, so callers notice a failure only by the text they look
// for being absent.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The quotes keep the FEN, which contains spaces, a single argument. The last "bestmove " counts,
// and 9 is its length: "bestmove e2e4" followed by a newline yields "e2e4". Without one the result
// is empty, which the test counts as a miss.
std::string own_best(const char* fen) {
    std::string out = run(std::string(ORVTOOL_PATH) + " search \"" + fen + "\" 10");
    size_t at = out.rfind("bestmove ");
    if (at == std::string::npos) return "";
    return out.substr(at + 9, out.find('\n', at) - at - 9);
}

// The first move of each of the referee's three lines at its last depth.
std::set<std::string> referee_top_three(const char* fen) {
    // The referee gets "quit" only once it has answered with its best move.
    char path[] = "/tmp/orv_quality_XXXXXX";
    // mkstemp creates the file and writes its name into path. Only the name is needed, since the
    // shell does the writing, so the descriptor is closed at once.
    int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    std::string file = path;
    // The subshell feeds the referee while polling the referee's own output file, which already
    // exists when grep first reads it. Once the referee has quit, cat passes the output to run and
    // the file is deleted.
    std::string script = std::string("(echo uci; echo setoption name MultiPV value 3; echo isready; echo position fen ") +
                         fen + "; echo go depth 18; until grep -q bestmove " + file +
                         "; do sleep 0.2; done; echo quit) | /usr/games/stockfish > " + file + "; cat " + file +
                         "; rm -f " + file;
    std::string out = run(script);
    std::set<std::string> moves;
    for (int pv = 1; pv <= 3; pv++) {
        std::string tag = " multipv " + std::to_string(pv) + " ";
        size_t last = std::string::npos;
        // Keeps the last match, because each deeper iteration reports the same line number again.
        // A line that never appears is skipped, so the set may hold fewer than three moves.
        for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) last = at;
        if (last == std::string::npos) continue;
        // The leading space stops a match inside "multipv". From " pv e2e4 e7e5" the move taken is
        // e2e4; a newline also ends it, for a line of one move.
        size_t p = out.find(" pv ", last);
        if (p == std::string::npos) continue;
        moves.insert(out.substr(p + 4, out.find_first_of(" \n", p + 4) - p - 4));
    }
    return moves;
}

// No result fails this test: a miss only lowers the printed count. Moves are compared as text, so
// both programs must write them in the same notation.
TEST(SearchQuality, BestMoveAmongRefereeTopThree) {
    int hits = 0;
    for (const char* fen : QUIET_POSITIONS) {
        std::string mine = own_best(fen);
        std::set<std::string> top = referee_top_three(fen);
        bool hit = top.count(mine) > 0;
        hits += hit;
        std::string list;
        // The set is sorted as text, so the printed moves are not in the referee's order of
        // preference.
        for (const std::string& m : top) list += m + " ";
        printf("%s  ours %s  referee %s %s\n", fen, mine.c_str(), list.c_str(), hit ? "hit" : "miss");
    }
    printf("quality: %d of 10 best moves among the referee's top three\n", hits);
    SUCCEED();
}

}  // namespace
