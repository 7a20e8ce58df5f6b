// King and pawn against king over every legal position, checked against the
// 3-man tablebase: whatever the rules call a draw must be one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "eval/recog.h"
#include "tests/eval/eval_test_util.h"

extern "C" {
#include "gtb-probe.h"
}

namespace {

// Opens the tables once for the whole suite, not once per test, so the hooks and the path list
// they share are static.
class Tablebase : public testing::Test {
protected:
    // The order matters: the path list must be complete before tb_init reads it, and the cache is
    // set up after the tables.
    static void SetUpTestSuite() {
        paths = tbpaths_init();
        paths = tbpaths_add(paths, GTB_TABLES_DIR);
        tb_init(0, tb_CP4, paths);
        tbcache_init(4 * 1024 * 1024, 96);
    }
    // Undoes the setup in reverse; the path list goes last because tb_init was given it.
    static void TearDownTestSuite() {
        tbcache_done();
        tb_done();
        paths = tbpaths_done(paths);
    }
    static const char** paths;
};
const char** Tablebase::paths = nullptr;

// 0..63 index (a1 = 0) of a mailbox square.
int index64(int s) { return square_rank(s) * 8 + square_file(s); }

// Result of white king and pawn against the black king: true when drawn.
bool tablebase_draw(int wk, int wp, int bk, bool white_to_move, bool* ok) {
    // Squares and piece types are parallel lists: entry i of ws belongs to entry i of wpc, and
    // each list ends with its own sentinel.
    unsigned ws[3] = {(unsigned)index64(wk), (unsigned)index64(wp), tb_NOSQUARE};
    unsigned bs[2] = {(unsigned)index64(bk), tb_NOSQUARE};
    unsigned char wpc[3] = {tb_KING, tb_PAWN, tb_NOPIECE};
    unsigned char bpc[2] = {tb_KING, tb_NOPIECE};
    unsigned info = 0;
    *ok = tb_probe_WDL_hard(white_to_move ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE, ws, bs,
                            wpc, bpc, &info) != 0;
    // Meaningful only when *ok is true, so the caller must check that before using the result.
    return info == tb_DRAW;
}

std::string square_text(int s) {
    return std::string(1, (char)('a' + square_file(s))) + (char)('1' + square_rank(s));
}

}  // namespace

TEST_F(Tablebase, KpkDrawsAreTablebaseDraws) {
    ASSERT_TRUE(tb_is_initialized());
    // Stops here with the directory named, rather than failing later at the first probe.
    ASSERT_NE(tb_availability() & 1, 0u) << "3-man tables missing in " << GTB_TABLES_DIR;
    TestBoard b;
    long positions = 0, tb_draws = 0, found = 0, probed_boards = 0;
    int step = 0;
    // Pawns stand only on the second to seventh ranks, so p runs from 8 (a2) to 55 (h7).
    for (int p = 8; p < 56; p++) {
        const int pawn = square_make(p % 8, p / 8);
        for (int w = 0; w < 64; w++) {
            const int wk = square_make(w % 8, w / 8);
            if (wk == pawn) continue;
            for (int k = 0; k < 64; k++) {
                const int bk = square_make(k % 8, k / 8);
                if (bk == pawn || bk == wk || king_distance(wk - bk) <= 1) continue;
                // Squares one rank apart differ by 16, so +15 and +17 are the two squares a white
                // pawn attacks.
                const bool black_in_check = bk == pawn + 15 || bk == pawn + 17;
                for (int stm = 0; stm < 2; stm++) {
                    const bool white_to_move = stm == 0;
                    // Black cannot have left its king in check, so this is illegal; with Black to
                    // move the same placement is kept.
                    if (white_to_move && black_in_check) continue;
                    bool ok = false;
                    const bool draw = tablebase_draw(wk, pawn, bk, white_to_move, &ok);
                    ASSERT_TRUE(ok);
                    positions++;
                    tb_draws += draw;
                    // The rule on the raw squares after the file normalisation.
                    const int mask = square_file(pawn) >= 4 ? 0x0F : 0;
                    // One mask for all three squares mirrors files e to h onto d to a and leaves
                    // ranks and distances unchanged. The last argument asks whether the defender,
                    // here Black, is to move.
                    const bool rule = kpk_draw(pawn ^ mask, wk ^ mask, bk ^ mask, !white_to_move);
                    // Checked one way only: a draw the rule misses is allowed, a win it calls
                    // drawn is not.
                    if (rule) {
                        found++;
                        ASSERT_TRUE(draw) << "kpk_draw calls a win a draw: pawn " << square_text(pawn) << " white king "
                                          << square_text(wk) << " black king " << square_text(bk)
                                          << (white_to_move ? " white" : " black") << " to move";
                    }
                    // Through the Board, both colours, on a sample (every FEN costs).
                    if (++step % (31 * EVAL_TEST_SCALE) == 0) {
                        std::string fen = "8/8/8/8/8/8/8/8";
                        // Needs 72 bytes: 64 squares, 7 slashes and the terminator.
                        char placement[80];
                        char rows[8][9];
                        for (int r = 0; r < 8; r++) {
                            // Each empty square is its own '1', so a row reads 1111K111 instead of
                            // 4K3 and no runs need counting.
                            for (int f = 0; f < 8; f++) rows[r][f] = '1';
                            rows[r][8] = '\0';
                        }
                        rows[square_rank(wk)][square_file(wk)] = 'K';
                        rows[square_rank(bk)][square_file(bk)] = 'k';
                        rows[square_rank(pawn)][square_file(pawn)] = 'P';
                        placement[0] = '\0';
                        // FEN lists the eighth rank first.
                        for (int r = 7; r >= 0; r--) {
                            strcat(placement, rows[r]);
                            if (r > 0) strcat(placement, "/");
                        }
                        fen = std::string(placement) + (white_to_move ? " w" : " b") + " - - 0 1";
                        load_board(b.get(), fen);
                        // Equality here, unlike the tablebase check: the board path must agree
                        // with the raw rule on both draws and non-draws.
                        ASSERT_EQ(recog_draw(b.get(), 0), rule) << fen;
                        load_board(b.get(), flip_fen(fen));
                        ASSERT_EQ(recog_draw(b.get(), 0), rule) << flip_fen(fen);
                        probed_boards++;
                    }
                }
            }
        }
    }
    printf("KPK: %ld legal positions, %ld drawn in the tablebase, %ld of them (%.1f%%) recognised by rule; "
           "%ld checked through the board\n",
           positions, tb_draws, found, tb_draws ? 100.0 * found / tb_draws : 0.0, probed_boards);
    // The rules are narrow by design; this guards against losing them.
    EXPECT_GT(found, tb_draws / 10);
}
