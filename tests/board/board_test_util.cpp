/*
 * Turns squares, moves and data files into plain values for board tests, and judges the move
 * generator by slower, independent means. Text moves are looked up in the generated list, so a
 * test plays what the generator itself produced. The oracles make a move, scan outward from the
 * king and unmake it, leaving the caller's board as it was. The perft count and the random games
 * walk many positions from a start; the games hand each one to a visitor, with the boards before
 * and after each move.
 */
#include "tests/board/board_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#ifndef ORV_TEST_DATA_DIR
#error "ORV_TEST_DATA_DIR must name tests/data"
#endif

const char* const RICH_FENS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
};
const int RICH_FEN_COUNT = (int)(sizeof RICH_FENS / sizeof RICH_FENS[0]);

std::string square_name(int square) {
    // The range test comes first, so square_on_board is not asked about a number outside 0 to 255.
    if (square < 0 || square > 255 || !square_on_board(square)) return "??";
    std::string s;
    s += (char)('a' + square_file(square));
    s += (char)('1' + square_rank(square));
    return s;
}

// Returns 0 for anything but a small file letter and a rank digit, so "E4" and "e9" both give 0.
int square_of_name(const std::string& name) {
    if (name.size() != 2 || name[0] < 'a' || name[0] > 'h' || name[1] < '1' || name[1] > '8') return 0;
    return square_make(name[0] - 'a', name[1] - '1');
}

std::string move_text(int move) {
    if (move == MOVE_NONE) return "0000";
    std::string s = square_name(move_from(move)) + square_name(move_to(move));
    // The promotion index picks the letter: 0 gives n, 3 gives q.
    if (move_is_promotion(move)) s += "nbrq"[move_promo_index(move)];
    return s;
}

// A promotion must carry its letter: "a7a8" does not match "a7a8q" and gives MOVE_NONE.
int move_of_text(const Board* board, const std::string& text) {
    MoveList list;
    movegen_all(&list, board);
    for (int i = 0; i < list.size; i++)
        if (move_text(list.move[i]) == text) return list.move[i];
    return MOVE_NONE;
}

bool load_fen_quiet(Board* board, const std::string& fen) {
    // GoogleTest allows one stderr capture at a time, so a caller must not have its own running
    // here.
    testing::internal::CaptureStderr();
    bool ok = board_from_fen(board, fen.c_str());
    testing::internal::GetCapturedStderr();
    return ok;
}

// On false the moves before the unknown one stay made, and their undo records are gone: reload the
// board before using it again.
bool play_moves(Board* board, const std::string& moves) {
    for (const std::string& text : split(moves, ' ')) {
        if (text.empty()) continue;
        int move = move_of_text(board, text);
        if (move == MOVE_NONE) return false;
        Undo undo;
        board_make_move(board, move, &undo);
    }
    return true;
}

// Empty parts are kept: "a  b" split at blanks gives "a", "" and "b", and an empty text gives one
// empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// A file that cannot be opened gives an empty list, the same as one holding just comments, so
// callers should check the size.
std::vector<std::string> read_data_lines(const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(std::string(ORV_TEST_DATA_DIR) + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        lines.push_back(line);
    }
    return lines;
}

std::vector<int> list_moves(const MoveList& list) {
    return std::vector<int>(list.move, list.move + list.size);
}

std::vector<std::string> list_texts(const MoveList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.size; i++) texts.push_back(move_text(list.move[i]));
    return texts;
}

std::vector<int> sorted(std::vector<int> moves) {
    std::sort(moves.begin(), moves.end());
    return moves;
}

// Attack test written out here, so the oracles below do not lean on the
// library's own attack code.
static bool attacked_by(const Board* board, int target, int colour) {
    int own_pawn = colour == WHITE ? WP : BP;
    // Seen from the target, a white pawn attacks from one rank below: for e4 the squares looked at
    // are d3 and f3, offsets -17 and -15.
    int back = colour == WHITE ? -16 : 16;
    if (board->squares[target + back - 1] == own_pawn || board->squares[target + back + 1] == own_pawn)
        return true;
    static const int knight[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
    static const int king[8] = {-17, -16, -15, -1, 1, 15, 16, 17};
    int bit = colour_bit(colour);
    for (int d : knight) {
        int code = board->squares[target + d];
        if (code == (PIECE_KNIGHT_BIT | bit)) return true;
    }
    for (int d : king) {
        int code = board->squares[target + d];
        if (code == (PIECE_KING_BIT | bit)) return true;
        bool diagonal = d == -17 || d == -15 || d == 15 || d == 17;
        int slider_bit = diagonal ? PIECE_BISHOP_BIT : PIECE_ROOK_BIT;
        // The ray has no bounds test: it relies on the squares around the board holding something
        // other than EMPTY.
        for (int s = target + d;; s += d) {
            code = board->squares[s];
            if (code == EMPTY) continue;
            // Queens have no test of their own and must match through the slider bit on both kinds
            // of ray. Kings and pawns are ruled out by hand, so a shared bit cannot make them
            // sliders.
            if ((code & bit) && (code & slider_bit) && !(code & PIECE_KING_BIT) && !piece_is_pawn(code))
                return true;
            break;
        }
    }
    return false;
}

static int find_king(const Board* board, int colour) {
    int code = PIECE_KING_BIT | colour_bit(colour);
    for (int i = 0; i < 64; i++)
        if (board->squares[square_of_sq64[i]] == code) return square_of_sq64[i];
    return 0;
}

// Call it after board_make_move, when the side to move is already the opponent of the mover.
bool mover_king_attacked(const Board* board) {
    int mover = board->side_to_move ^ 1;
    return attacked_by(board, find_king(board, mover), board->side_to_move);
}

bool gives_check_by_making(Board* board, int move) {
    Undo undo;
    board_make_move(board, move, &undo);
    int defender = board->side_to_move;
    bool check = attacked_by(board, find_king(board, defender), defender ^ 1);
    board_unmake_move(board, move, &undo);
    return check;
}

bool legal_by_making(Board* board, int move) {
    Undo undo;
    board_make_move(board, move, &undo);
    bool bad = mover_king_attacked(board);
    board_unmake_move(board, move, &undo);
    return !bad;
}

// The illegal count, which may be null, grows at every level, not just at the leaves, and is never
// reset here: the caller sets it to zero.
uint64_t perft(Board* board, int depth, uint64_t* illegal) {
    MoveList list;
    movegen_legal(&list, board);
    uint64_t nodes = 0;
    for (int i = 0; i < list.size; i++) {
        Undo undo;
        board_make_move(board, list.move[i], &undo);
        if (illegal && mover_king_attacked(board)) (*illegal)++;
        // Depth 1 counts the moves themselves, and depth 0 does the same rather than giving 1.
        nodes += depth <= 1 ? 1 : perft(board, depth - 1, illegal);
        board_unmake_move(board, list.move[i], &undo);
    }
    return nodes;
}

// This is the SplitMix64 step: a fixed seed repeats the same sequence on every platform, and a
// seed of 0 works like any other.
uint64_t TestRng::next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int TestRng::below(int n) { return n <= 0 ? 0 : (int)(next() % (uint64_t)n); }

void play_random_games(const std::string& fen, int games, int max_plies, uint64_t seed,
                       RandomGameVisitor* visitor) {
    TestRng rng{seed};
    // One Board per game, kept off the stack: the record is large.
    std::vector<Board> storage(2);
    Board* board = &storage[0];
    Board* before = &storage[1];
    for (int game = 0; game < games; game++) {
        if (!load_fen_quiet(board, fen)) {
            ADD_FAILURE() << "start FEN rejected: " << fen;
            return;
        }
        // The visitor sees the position before the ply limit is tested: with max_plies 2 it gets
        // plies 0, 1 and 2 but at most two moves. Returning false ends this game, not the ones
        // after it.
        for (int ply = 0;; ply++) {
            if (!visitor->position(board, ply)) break;
            if (ply >= max_plies) break;
            MoveList list;
            movegen_legal(&list, board);
            if (list.size == 0) break;
            int move = list.move[rng.below(list.size)];
            // Favour pawn moves now and then: they bring double pushes beside
            // enemy pawns and promotions, the rarer paths of make and unmake.
            if (rng.below(3) == 0) {
                std::vector<int> pawn_moves;
                for (int i = 0; i < list.size; i++)
                    if (piece_is_pawn(board->squares[move_from(list.move[i])])) pawn_moves.push_back(list.move[i]);
                if (!pawn_moves.empty()) move = pawn_moves[rng.below((int)pawn_moves.size())];
            }
            // The copy must be taken before the move is made, as the visitor compares both boards.
            std::memcpy(before, board, sizeof(Board));
            Undo undo;
            board_make_move(board, move, &undo);
            visitor->moved(before, move, board);
        }
    }
}
