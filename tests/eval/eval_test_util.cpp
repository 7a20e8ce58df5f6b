/*
 * Supplies the evaluation tests with positions. FEN text is loaded into boards, mirrored purely as
 * text, or gathered from random games through a visitor that turns boards back into FEN. Clearing
 * the caches lets a test compare cold and warm results.
 */
#include "tests/eval/eval_test_util.h"

#include <gtest/gtest.h>

#include <cctype>

#include "board/legal.h"
#include "eval/material.h"
#include "eval/pawn.h"
#include "tests/board/board_test_util.h"

void load_board(Board* board, const std::string& fen) {
    ASSERT_TRUE(load_fen_quiet(board, fen)) << fen;
}

std::string flip_fen(const std::string& fen) {
    std::vector<std::string> fields = split(fen, ' ');
    std::vector<std::string> ranks = split(fields[0], '/');
    std::string placement;
    for (int i = (int)ranks.size() - 1; i >= 0; i--) {
        for (char c : ranks[i]) placement += isalpha((unsigned char)c) ? (char)(islower(c) ? toupper(c) : tolower(c)) : c;
        if (i > 0) placement += '/';
    }
    std::string out = placement + " " + (fields.size() > 1 && fields[1] == "b" ? "w" : "b");
    std::string castle = fields.size() > 2 ? fields[2] : "-";
    std::string flipped;
    // Testing the letters in this fixed order keeps the output in KQkq order: "Kq" becomes "Qk".
    for (char c : std::string("KQkq")) {
        char mirror = islower(c) ? (char)toupper(c) : (char)tolower(c);
        if (castle.find(mirror) != std::string::npos) flipped += c;
    }
    out += " " + (flipped.empty() ? std::string("-") : flipped);
    std::string ep = fields.size() > 3 ? fields[3] : "-";
    // Mirrors the rank digit and keeps the file: '1' + '8' - '6' gives '3', so e6 becomes e3.
    if (ep != "-" && ep.size() == 2) ep[1] = (char)('1' + '8' - ep[1]);
    out += " " + ep;
    for (size_t i = 4; i < fields.size(); i++) out += " " + fields[i];
    return out;
}

std::string fen_of(const Board* board) {
    char text[128];
    board_to_fen(board, text, sizeof text);
    return text;
}

namespace {
struct Collector : RandomGameVisitor {
    std::vector<std::string>* out;
    size_t wanted;
    bool position(Board* board, int ply) override {
        if (ply >= 2) out->push_back(fen_of(board));
        // False once enough FENs are held or the fifty-move count reaches 100.
        return out->size() < wanted && board->fifty_count < 100;
    }
    void moved(const Board*, int, Board*) override {}
};
}  // namespace

std::vector<std::string> random_game_fens(int count, uint64_t seed) {
    std::vector<std::string> fens;
    // One collector appends to the same list across games, and the seed goes up by one per game.
    Collector c;
    c.out = &fens;
    c.wanted = (size_t)count;
    while ((int)fens.size() < count) play_random_games(START_FEN, 1, 300, seed++, &c);
    return fens;
}

int sq(const char* name) { return square_make(name[0] - 'a', name[1] - '1'); }

void clear_eval_caches() {
    // Threads 0 and 1 are the two that the test main allocates caches for.
    for (int t = 0; t < 2; t++) {
        material_clear(t);
        pawn_clear(t);
    }
}
