// Position keys against published PolyGlot book keys, by FEN and by playing
// moves, and the behaviour of the castling, en-passant and material keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/board/board_test_util.h"

namespace {

struct KeyCase {
    std::string fen;
    uint64_t key;
};

std::vector<KeyCase> key_cases(const char* file) {
    std::vector<KeyCase> cases;
    for (const std::string& line : read_data_lines(file)) {
        std::vector<std::string> parts = split(line, ';');
        if (parts.size() == 2) cases.push_back({parts[0], std::strtoull(parts[1].c_str(), nullptr, 16)});
    }
    return cases;
}

class KeyTest : public testing::Test {
protected:
    std::vector<Board> storage = std::vector<Board>(2);
    Board* board = &storage[0];
    Board* other = &storage[1];

    void check_file(const char* file, size_t at_least) {
        std::vector<KeyCase> cases = key_cases(file);
        ASSERT_GE(cases.size(), at_least) << file;
        for (const KeyCase& c : cases) {
            testing::internal::CaptureStderr();
            bool ok = board_from_fen(board, c.fen.c_str());
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(ok) << c.fen;
            EXPECT_EQ(err, "") << c.fen;
            EXPECT_EQ(board->hash_key, c.key) << c.fen << std::hex << " got " << board->hash_key;
            EXPECT_EQ(board_compute_key(board), c.key) << c.fen;
        }
    }
};

TEST_F(KeyTest, PublishedTestPositions) { check_file("polyglot_keys.txt", 10); }

TEST_F(KeyTest, BookPositions) { check_file("polyglot_keys_book.txt", 100); }

// The published move sequences, played move by move: the en-passant entry
// enters the key only when a capture is possible (after f7f5, not after e2e4).
TEST_F(KeyTest, PlayedSequences) {
    struct Step {
        const char* move;
        uint64_t key;
        int ep_square;
    };
    const Step first[] = {
        {"e2e4", 0x823c9b50fd114196ull, 0},
        {"d7d5", 0x0756b94461c50fb0ull, 0},
        {"e4e5", 0x662fafb965db29d4ull, 0},
        {"f7f5", 0x22a48b5a8e47ff78ull, square_of_name("f6")},
        {"e1e2", 0x652a607ca3f242c1ull, 0},
        {"e8f7", 0x00fdd303c946bdd9ull, 0},
    };
    const Step second[] = {
        {"a2a4", 0, 0}, {"b7b5", 0, 0}, {"h2h4", 0, 0}, {"b5b4", 0, 0},
        {"c2c4", 0x3c8123ea7b067637ull, square_of_name("c3")},
        {"b4c3", 0, 0},
        {"a1a3", 0x5c3f9b829b279560ull, 0},
    };
    for (int seq = 0; seq < 2; seq++) {
        ASSERT_TRUE(board_from_fen(board, START_FEN));
        EXPECT_EQ(board->hash_key, 0x463b96181691fc9cull);
        const Step* steps = seq == 0 ? first : second;
        int count = seq == 0 ? 6 : 7;
        for (int i = 0; i < count; i++) {
            int move = move_of_text(board, steps[i].move);
            ASSERT_NE(move, MOVE_NONE) << steps[i].move;
            Undo undo;
            board_make_move(board, move, &undo);
            if (steps[i].key) {
                EXPECT_EQ(board->hash_key, steps[i].key) << "after " << steps[i].move;
                EXPECT_EQ(board->ep_square, steps[i].ep_square) << "after " << steps[i].move;
            }
            EXPECT_EQ(board->hash_key, board_compute_key(board)) << "after " << steps[i].move;
        }
    }
}

// Capturing the rook on h8 takes black's king-side right away, and only that.
TEST_F(KeyTest, RookCaptureOnCornerClearsRight) {
    ASSERT_TRUE(board_from_fen(board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    int move = move_of_text(board, "h1h8");
    ASSERT_NE(move, MOVE_NONE);
    uint64_t key = board->hash_key;
    Undo undo;
    board_make_move(board, move, &undo);
    EXPECT_EQ(board->castle_rights, CASTLE_WHITE_LONG | CASTLE_BLACK_LONG);
    EXPECT_EQ(board->hash_key, board_compute_key(board));
    // The two rights lost are exactly two castling keys in the difference.
    uint64_t expected = key ^ random64[RANDOM_TURN] ^ random64[RANDOM_CASTLE + 0] ^ random64[RANDOM_CASTLE + 2] ^
                        piece_key(WR, SQ_H1) ^ piece_key(WR, SQ_H8) ^ piece_key(BR, SQ_H8);
    EXPECT_EQ(board->hash_key, expected);
    board_unmake_move(board, move, &undo);
    EXPECT_EQ(board->hash_key, key);
    EXPECT_EQ(board->castle_rights, 15);
}

// The material key depends on the counts of each kind only.
TEST_F(KeyTest, MaterialKeyDependsOnCountsOnly) {
    ASSERT_TRUE(board_from_fen(board, "4k3/pp6/8/3n4/8/8/2PP4/R3K3 w - - 0 1"));
    ASSERT_TRUE(board_from_fen(other, "r3k3/8/2pp4/8/3N4/8/6PP/4K3 b - - 0 1"));
    // Same counts but the colours swapped: the keys must differ.
    EXPECT_NE(board->material_key, other->material_key);
    ASSERT_TRUE(board_from_fen(other, "1k6/7p/6p1/8/5n2/8/1P4P1/6KR b - - 3 9"));
    EXPECT_EQ(board->material_key, other->material_key);
    EXPECT_NE(board->pawn_key, other->pawn_key);
    uint64_t expected = 0;
    const int counts[12] = {2, 2, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1};
    for (int kind = 0; kind < 12; kind++)
        for (int n = 0; n < counts[kind]; n++) expected ^= material_key_entry(kind, n);
    EXPECT_EQ(board->material_key, expected);
}

// The pawn key is the XOR of the pawns' piece keys and nothing else.
TEST_F(KeyTest, PawnKeyHoldsPawnsOnly) {
    ASSERT_TRUE(board_from_fen(board, "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(board->pawn_key, piece_key(BP, square_of_name("d5")) ^ piece_key(WP, square_of_name("e4")));
    ASSERT_TRUE(board_from_fen(other, "r3k3/8/8/3p4/4P3/8/8/4K2R b - - 0 1"));
    EXPECT_EQ(board->pawn_key, other->pawn_key);
    ASSERT_TRUE(board_from_fen(other, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(other->pawn_key, 0u);
}

}  // namespace
