// Make and unmake over seeded random games: every incrementally kept field
// equals a from-scratch derivation, every pseudo-legal move's make/unmake
// restores the record byte for byte, and the null move keeps its contract.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <sstream>
#include <vector>

#include "eval/pst.h"
#include "tests/board/board_test_util.h"

namespace {

std::string fen_of(const Board* board) {
    char text[256];
    board_to_fen(board, text, sizeof text);
    return text;
}

// What a fresh board_init_list makes of the same squares and state fields.
testing::AssertionResult matches_scratch(const Board* board, Board* scratch) {
    // The same scratch record serves every call, so it is zeroed first. Whatever is not copied
    // below then comes from board_init_list and not from the position checked before.
    std::memset(scratch, 0, sizeof(Board));
    std::memcpy(scratch->squares, board->squares, sizeof board->squares);
    scratch->side_to_move = board->side_to_move;
    scratch->castle_rights = board->castle_rights;
    std::memcpy(scratch->castle_rook, board->castle_rook, sizeof board->castle_rook);
    scratch->ep_square = board->ep_square;
    scratch->fifty_count = board->fifty_count;
    testing::internal::CaptureStderr();
    bool ok = board_init_list(scratch);
    // Text on standard error counts as a rejection even when board_init_list returns true, so a
    // complaint about a position reached by play cannot slip through.
    std::string err = testing::internal::GetCapturedStderr();
    if (!ok || !err.empty()) return testing::AssertionFailure() << "board_init_list rejected it: " << err;
    std::ostringstream out;
// Compares the whole field as raw bytes, arrays included, and appends its name on a mismatch. The
// comparison goes on afterwards, so one failure message lists all the fields that differ.
#define SAME(field)                                                                         \
    if (std::memcmp(&board->field, &scratch->field, sizeof board->field) != 0) out << " " #field;
    // castle_rights was copied into scratch beforehand, so a difference there means
    // board_init_list changed a right that play had kept.
    SAME(piece_count) SAME(pawn_count) SAME(man_count) SAME(kind_count) SAME(pawn_file_bits)
    SAME(pst_opening) SAME(pst_endgame) SAME(hash_key) SAME(pawn_key) SAME(material_key) SAME(occupied)
    SAME(colour_occupied) SAME(castle_rights)
#undef SAME
    // Men of equal code may stand in another order after play than in a fresh
    // scan, so the lists are compared as sets, each with its own list_index.
    for (int side = 0; side < 2; side++) {
        for (int kind = 0; kind < 2; kind++) {
            const int* a = kind == 0 ? board->piece_list[side] : board->pawn_list[side];
            const int* b = kind == 0 ? scratch->piece_list[side] : scratch->pawn_list[side];
            int n = kind == 0 ? board->piece_count[side] : board->pawn_count[side];
            std::vector<int> sa(a, a + n), sb(b, b + n);
            // A list ends with a 0 entry right after its last man. A removal that shortens the
            // count but leaves the old square behind shows up here.
            if (a[n] != 0) out << " terminator(side " << side << ")";
            if (n > 0 && kind == 0 && a[0] != b[0]) out << " king-first(side " << side << ")";
            // Only the copies are sorted. The checks of list_index and piece order below still
            // need the real order in a.
            std::sort(sa.begin(), sa.end());
            std::sort(sb.begin(), sb.end());
            if (sa != sb) out << (kind == 0 ? " piece_list" : " pawn_list") << "(side " << side << ")";
            for (int i = 0; i < n; i++)
                if (board->list_index[a[i]] != i) out << " list_index(" << square_name(a[i]) << ")";
            // Piece codes may not rise from index 1 onwards, which keeps queens ahead of rooks and
            // so on. The loop starts at 2 because index 0 holds the king, which stands outside
            // this order.
            if (kind == 0)
                for (int i = 2; i < n; i++)
                    if (board->squares[a[i]] > board->squares[a[i - 1]]) out << " piece order(side " << side << ")";
        }
    }
    // Covers all 256 entries, border included. A square without a man must have list_index -1, so
    // an index left over from a capture or a departed piece is caught, and so is a write that
    // damaged the border.
    for (int s = 0; s < 256; s++) {
        bool occupied = square_on_board(s) && board->squares[s] != EMPTY;
        if (!occupied && board->list_index[s] != -1) out << " list_index(" << s << ")";
        if (!square_on_board(s) && board->squares[s] != EDGE) out << " edge(" << s << ")";
    }
    if (out.str().empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "differs from scratch:" << out.str() << " in " << fen_of(board);
}

// Field-level effects of one move that the byte comparison cannot see.
testing::AssertionResult move_effects(const Board* before, int move, const Board* after) {
    std::ostringstream out;
    int from = move_from(move), to = move_to(move);
    int piece = before->squares[from];
    bool ep = move_is_en_passant(move);
    // A castling move can have an occupied destination without taking anything. In the first
    // Chess960 position the king castles long from c1 to c1, so the destination holds the king
    // itself.
    bool capture = ep || (before->squares[to] != EMPTY && !move_is_castle(move));
    if (after->side_to_move != (before->side_to_move ^ 1)) out << " side_to_move";
    if (after->history_count != before->history_count + 1) out << " history_count";
    // The key from before the move goes into the slot at the old history_count, and only then does
    // the count point past it. Repetition lookups count back from there.
    if (after->key_history[before->history_count] != before->hash_key) out << " key_history";
    if (after->last_moved_piece != piece) out << " last_moved_piece";
    // A promotion sets last_capture_square even when nothing is taken; 0 stands for neither a
    // capture nor a promotion.
    int last_capture = (capture || move_is_promotion(move)) ? to : 0;
    if (after->last_capture_square != last_capture) out << " last_capture_square";
    int fifty = (piece_is_pawn(piece) || capture) ? 0 : before->fifty_count + 1;
    if (after->fifty_count != fifty) out << " fifty_count";
    // A right goes when its king or its rook leaves its square or is taken there.
    int rights = before->castle_rights;
    // Bits 0 and 1 are White's short and long right, bits 2 and 3 Black's, so i / 2 is the colour.
    // With all four rights held, h1xh8 clears bit 0 through from and bit 2 through to, and 15
    // becomes 10.
    for (int i = 0; i < 4; i++) {
        if (!(rights & (1 << i))) continue;
        const int king = king_square(before, i / 2), rook = before->castle_rook[i];
        if (from == king || from == rook || to == rook) rights &= ~(1 << i);
    }
    if (after->castle_rights != rights) out << " castle_rights";
    int ep_square = 0;
    int enemy_pawn = before->side_to_move == WHITE ? BP : WP;
    // Ranks are 16 apart, so a difference of 32 is a double step and the midpoint is the square
    // passed over: e2e4 gives e3, but only with a black pawn on d4 or f4. Beside an a or h file
    // pawn one neighbour is a border square, which cannot equal a pawn. Whether the capture would
    // be legal plays no part.
    if (piece_is_pawn(piece) && (to - from == 32 || to - from == -32) &&
        (before->squares[to - 1] == enemy_pawn || before->squares[to + 1] == enemy_pawn))
        ep_square = (from + to) / 2;
    if (after->ep_square != ep_square) out << " ep_square";
    int arrived = move_is_promotion(move) ? move_promote_piece(move) : piece;
    if (move_is_castle(move)) {
        // King to the g or c file, the right's rook beside it towards the centre;
        // either may land where the other stood.
        const bool long_side = square_file(to) == 2;
        // Files count from 0, so 2 is the c file. The king's destination alone tells the two
        // castlings apart, since the starting files of king and rook vary in Chess960.
        const int rook = piece == WK ? WR : BR;
        const int rook_from = before->castle_rook[castle_index(piece == WK ? WHITE : BLACK, long_side)];
        // Long castling puts the king on c and the rook on d, short castling the king on g and the
        // rook on f.
        const int rook_to = to + (long_side ? 1 : -1);
        if (before->squares[rook_from] != rook) out << " castling without its rook";
        if (after->squares[to] != piece || after->squares[rook_to] != rook) out << " castling king or rook";
        for (int s : {from, rook_from}) {
            // A starting square must be empty only if neither man landed on it. With king e1 and
            // rook c1, long castling puts the king on c1 and the rook on d1, so only e1 has to be
            // empty.
            if (s != to && s != rook_to && after->squares[s] != EMPTY) out << " castling left a man";
        }
        if (after->castle_rights & (piece == WK ? 3 : 12)) out << " castling kept a right";
    } else if (after->squares[to] != arrived || after->squares[from] != EMPTY) {
        out << " squares";
    }
    // Flipping bit 0x10 moves the destination one rank back towards the capturing side: d6 becomes
    // d5 for White, c3 becomes c4 for Black.
    if (ep && after->squares[to ^ 0x10] != EMPTY) out << " en-passant victim";
    if (after->hash_key != board_compute_key(after)) out << " hash_key";
    if (after->pawn_key != board_compute_pawn_key(after)) out << " pawn_key";
    if (after->material_key != board_compute_material_key(after)) out << " material_key";
    int opening = 0, endgame = 0;
    for (int i = 0; i < 64; i++) {
        // The loop index runs over the 64 squares as pst numbers them, while the board uses its
        // own bordered numbering, so each index is translated before the square is read.
        int code = after->squares[square_of_sq64[i]];
        if (code == EMPTY) continue;
        opening += pst[kind12_of_piece[code]][i][0];
        endgame += pst[kind12_of_piece[code]][i][1];
    }
    if (after->pst_opening != opening || after->pst_endgame != endgame) out << " pst sums";
    if (out.str().empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "move " << move_text(move) << " in " << fen_of(before) << ":" << out.str();
}

// Bytes of two records apart from the key_history entry that make writes.
testing::AssertionResult restored(const Board* saved, Board* now, const char* what, int move) {
    // Making a move writes the old key at key_history[hc], and unmaking lowers the count without
    // clearing that slot. This one difference is expected, so its value is checked first and then
    // masked for the byte comparison.
    int hc = saved->history_count;
    if (now->key_history[hc] != saved->hash_key)
        return testing::AssertionFailure() << what << " " << move_text(move) << ": key_history[" << hc
                                           << "] is not the key before the move, in " << fen_of(saved);
    uint64_t stale = now->key_history[hc];
    now->key_history[hc] = saved->key_history[hc];
    bool same = std::memcmp(saved, now, sizeof(Board)) == 0;
    // The masked entry is put back, so the check leaves the board exactly as unmake did.
    now->key_history[hc] = stale;
    if (same) return testing::AssertionSuccess();
    std::ostringstream out;
    const unsigned char* a = (const unsigned char*)saved;
    const unsigned char* b = (const unsigned char*)now;
    size_t first = 0;
    while (first < sizeof(Board) && a[first] == b[first]) first++;
    out << what << " " << move_text(move) << " did not restore the board (first byte " << first;
    if (first < offsetof(Board, key_history)) {
        out << ", before key_history";
    }
    out << ") in " << fen_of(saved);
    return testing::AssertionFailure() << out.str();
}

struct Checker : RandomGameVisitor {
    std::vector<Board> storage = std::vector<Board>(3);
    // Both pointers refer to this object's own storage, which must be declared first because
    // members are initialised in order. A copied Checker would still point at the boards of the
    // one it was copied from.
    Board* saved = &storage[0];
    Board* scratch = &storage[1];
    int failures = 0;
    long positions = 0, moves = 0;

    // Records a failed result without ending the test, and returns whether the check passed so
    // that the caller can repair the board.
    bool note(const testing::AssertionResult& r) {
        if (r) return true;
        ADD_FAILURE() << r.message();
        failures++;
        return false;
    }

    bool position(Board* board, int) override {
        positions++;
        note(matches_scratch(board, scratch));
        // The snapshot is the reference for everything below: move_effects reads it as the
        // position before the move, and restored compares against it after each unmake.
        std::memcpy(saved, board, sizeof(Board));
        MoveList list;
        movegen_all(&list, board);
        for (int i = 0; i < list.size; i++) {
            int move = list.move[i];
            Undo undo;
            board_make_move(board, move, &undo);
            moves++;
            note(move_effects(saved, move, board));
            board_unmake_move(board, move, &undo);
            // After a failed unmake the snapshot is copied back. Otherwise the remaining moves
            // would start from a damaged board and one fault would be reported again and again.
            if (!note(restored(saved, board, "make/unmake", move))) std::memcpy(board, saved, sizeof(Board));
            // The failure count runs on across games, so once it reaches ten, later calls return
            // false as well.
            if (failures >= 10) return false;
        }
        NullUndo null_undo;
        // Nothing here asks whether the side to move is in check, so the null move is tried in
        // such positions too. It must add a history entry like a real move, yet reset the
        // half-move clock and clear the en-passant square.
        board_make_null(board, &null_undo);
        bool null_ok = board->side_to_move == (saved->side_to_move ^ 1) && board->ep_square == 0 &&
                       board->fifty_count == 0 && board->last_capture_square == 0 && board->last_moved_piece == 0 &&
                       board->castle_rights == saved->castle_rights && board->pawn_key == saved->pawn_key &&
                       board->material_key == saved->material_key && board->pst_opening == saved->pst_opening &&
                       board->history_count == saved->history_count + 1 &&
                       board->hash_key == board_compute_key(board);
        if (!null_ok) note(testing::AssertionFailure() << "null move fields wrong in " << fen_of(saved));
        board_unmake_null(board, &null_undo);
        if (!note(restored(saved, board, "null move", MOVE_NULL))) std::memcpy(board, saved, sizeof(Board));
        return failures < 10;
    }

    // Checks the move the game really plays, which is not taken back. Errors that build up over
    // several such moves are then found by matches_scratch in the next call of position.
    void moved(const Board* before, int move, Board* after) override {
        note(move_effects(before, move, after));
    }
};

struct GameSource {
    int fen_index;  // -1 for the start position, -2 for `fen`
    int games;
    int plies;
    // Set only for entries with fen_index -2; the others leave it null.
    const char* fen;
};

// Chess960 starts whose castlings are open at once: the king already on its
// target, a rook landing where the king stood, the king between near rooks.
const char* const CHESS960_FENS[] = {
    "r1k3r1/pppppppp/8/8/8/8/PPPPPPPP/R1K3R1 w KQkq - 0 1",
    "2r1kr2/pppppppp/8/8/8/8/PPPPPPPP/2R1KR2 w KQkq - 0 1",
    "1rk3r1/pppppppp/8/8/8/8/PPPPPPPP/1RK3R1 w BGbg - 0 1",
};

class RandomGames : public testing::TestWithParam<GameSource> {};

TEST_P(RandomGames, IncrementalStateMatchesScratchAndUnmakeRestores) {
    const GameSource& source = GetParam();
    // The test for -2 has to come first, because -2 would also pass the test for a negative index
    // and select the start position.
    std::string fen = source.fen_index == -2  ? source.fen
                      : source.fen_index < 0 ? START_FEN
                                             : RICH_FENS[source.fen_index];
    Checker checker;
    // Fixed seeds make a failing run repeatable. Each fen_index has its own seed, and the Chess960
    // sources share one but start from different positions.
    play_random_games(fen, source.games, source.plies, 0x5EED0000 + source.fen_index, &checker);
    EXPECT_EQ(checker.failures, 0);
    // The games must really have been played.
    EXPECT_GT(checker.positions, (long)source.games * 10);
    // Demands more than five tried moves per position on average. Without it, a generator that
    // returned empty lists would pass, as no move would be there to fail.
    EXPECT_GT(checker.moves, checker.positions * 5);
}

INSTANTIATE_TEST_SUITE_P(Sources, RandomGames,
                         testing::Values(GameSource{-1, 150, 150}, GameSource{0, 25, 100}, GameSource{1, 25, 100},
                                         GameSource{2, 25, 100}, GameSource{3, 25, 100}, GameSource{4, 25, 100},
                                         GameSource{5, 25, 100}, GameSource{-2, 40, 60, CHESS960_FENS[0]},
                                         GameSource{-2, 40, 60, CHESS960_FENS[1]},
                                         GameSource{-2, 40, 60, CHESS960_FENS[2]}),
                         [](const testing::TestParamInfo<GameSource>& info) {
                             // Test names must be unique, and the Chess960 sources share fen_index
                             // -2, so the position in the list is used: chess960_7 to chess960_9.
                             if (info.param.fen_index == -2) return "chess960_" + std::to_string(info.index);
                             return info.param.fen_index < 0 ? std::string("start")
                                                             : "rich" + std::to_string(info.param.fen_index);
                         });

// The start position: piece-list order and state.
TEST(BoardFromScratch, StartPositionLists) {
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    ASSERT_TRUE(board_from_fen(board, START_FEN));
    EXPECT_EQ(board->castle_rights, 15);
    EXPECT_EQ(board->ep_square, 0);
    EXPECT_EQ(board->fifty_count, 0);
    EXPECT_EQ(board->history_count, 0);
    // King first, then queen, rooks, bishops and knights; of two equal pieces the one nearer the a
    // file comes first.
    const char* white_pieces[] = {"e1", "d1", "a1", "h1", "c1", "f1", "b1", "g1"};
    ASSERT_EQ(board->piece_count[WHITE], 8);
    for (int i = 0; i < 8; i++) EXPECT_EQ(square_name(board->piece_list[WHITE][i]), white_pieces[i]) << i;
    EXPECT_EQ(board->piece_list[WHITE][8], 0);
    const char* black_pieces[] = {"e8", "d8", "a8", "h8", "c8", "f8", "b8", "g8"};
    for (int i = 0; i < 8; i++) EXPECT_EQ(square_name(board->piece_list[BLACK][i]), black_pieces[i]) << i;
    ASSERT_EQ(board->pawn_count[WHITE], 8);
    for (int i = 0; i < 8; i++) EXPECT_EQ(board->pawn_list[WHITE][i], square_make(i, 1)) << i;
    EXPECT_EQ(board->pawn_list[WHITE][8], 0);
    EXPECT_EQ(board->man_count, 32);
    EXPECT_EQ(board->last_capture_square, 0);
    EXPECT_EQ(board->last_moved_piece, 0);
    // Pawn bits count ranks from each side's own first rank: both sides have bit 1.
    for (int col = 4; col <= 11; col++) {
        // A pawn on its second rank has rank index 1, and 1 << 1 is 2. Columns 4 to 11 are the
        // files a to h.
        EXPECT_EQ(board->pawn_file_bits[WHITE][col], 2) << col;
        EXPECT_EQ(board->pawn_file_bits[BLACK][col], 2) << col;
    }
    // Columns 3 and 12 lie just outside the a and h files and must stay empty.
    EXPECT_EQ(board->pawn_file_bits[WHITE][3], 0);
    EXPECT_EQ(board->pawn_file_bits[WHITE][12], 0);
}

// a7xb8=Q: the black piece leaves, the pawn leaves, the queen goes in after the
// king and the queens already there; unmake puts everything back in place.
TEST(MakeMove, PromotionCaptureListOrder) {
    std::vector<Board> storage(2);
    Board* board = &storage[0];
    Board* saved = &storage[1];
    ASSERT_TRUE(board_from_fen(board, "1r2k2r/P7/8/8/8/8/8/Q3K2R w K - 0 1"));
    std::memcpy(saved, board, sizeof(Board));
    int black_b8_index = board->list_index[SQ_B8];
    int move = move_of_text(board, "a7b8q");
    ASSERT_NE(move, MOVE_NONE);
    Undo undo;
    board_make_move(board, move, &undo);
    ASSERT_EQ(board->piece_count[WHITE], 4);
    EXPECT_EQ(square_name(board->piece_list[WHITE][0]), "e1");
    EXPECT_EQ(square_name(board->piece_list[WHITE][1]), "a1");
    EXPECT_EQ(square_name(board->piece_list[WHITE][2]), "b8");
    EXPECT_EQ(square_name(board->piece_list[WHITE][3]), "h1");
    EXPECT_EQ(board->piece_list[WHITE][4], 0);
    // Both colours share list_index, so the entry for b8 changes from the rook's place in Black's
    // list to the new queen's place in White's. Unmake has to bring the rook's index back, which
    // is why it was noted before the move.
    EXPECT_EQ(board->list_index[SQ_B8], 2);
    EXPECT_EQ(board->pawn_count[WHITE], 0);
    EXPECT_EQ(board->pawn_list[WHITE][0], 0);
    EXPECT_EQ(board->piece_count[BLACK], 2);
    EXPECT_EQ(board->castle_rights, CASTLE_WHITE_SHORT);
    EXPECT_EQ(board->last_capture_square, SQ_B8);
    EXPECT_EQ(board->kind_count[KIND_WQ], 2);
    EXPECT_EQ(board->kind_count[KIND_WP], 0);
    EXPECT_EQ(board->kind_count[KIND_BR], 1);
    board_unmake_move(board, move, &undo);
    EXPECT_EQ(board->list_index[SQ_B8], black_b8_index);
    EXPECT_TRUE(restored(saved, board, "make/unmake", move));
}

// En passant takes the pawn beside the destination, one rank back.
TEST(MakeMove, EnPassantCapture) {
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    ASSERT_TRUE(board_from_fen(board, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    ASSERT_EQ(board->ep_square, square_of_name("d6"));
    int move = move_of_text(board, "e5d6");
    ASSERT_NE(move, MOVE_NONE);
    EXPECT_TRUE(move_is_en_passant(move));
    Undo undo;
    board_make_move(board, move, &undo);
    EXPECT_EQ(board->squares[square_of_name("d5")], EMPTY);
    EXPECT_EQ(board->squares[square_of_name("d6")], WP);
    EXPECT_EQ(board->last_capture_square, square_of_name("d6"));
    EXPECT_EQ(board->pawn_count[BLACK], 0);
    EXPECT_TRUE(undo.captured);
    // The undo record holds the square of the captured pawn, d5, while last_capture_square holds
    // the destination, d6. The two differ only for en passant, and unmake needs the first to put
    // the pawn back.
    EXPECT_EQ(undo.capture_square, square_of_name("d5"));
    EXPECT_EQ(board->hash_key, board_compute_key(board));
}

// Repetition bookkeeping: the key k plies back is key_history[history_count - k].
TEST(MakeMove, KeyHistoryRecordsEarlierPositions) {
    std::vector<Board> storage(1);
    Board* board = &storage[0];
    ASSERT_TRUE(board_from_fen(board, START_FEN));
    uint64_t start = board->hash_key;
    // Both knights go out and come back, so placement, side to move and castling rights match the
    // start again and the key must be equal. Four plies back from a count of 4 is entry 0, the key
    // stored by the first move.
    ASSERT_TRUE(play_moves(board, "g1f3 g8f6 f3g1 f6g8"));
    EXPECT_EQ(board->history_count, 4);
    EXPECT_EQ(board->hash_key, start);
    EXPECT_EQ(board->key_history[board->history_count - 4], start);
    EXPECT_EQ(board->fifty_count, 4);
}

}  // namespace
