/*
 * Keeps one game's board, move texts, encoded moves and position keys in step, and derives rule
 * ends, notation and engine commands from them. An engine's text passes through game_find_move,
 * which takes only the game's own spelling, and then game_play, which moves the board and extends
 * the three lists together. A successful game_start has to come first: it stores the starting key
 * that game_repetitions counts on, so the keys stay one longer than the moves.
 */
#include "tools/match/game.h"

#include "board/attack.h"
#include "board/legal.h"
#include "board/movegen.h"
#include "shell/position.h"

void game_tables_init() { board_tables_init(); }

bool game_start(MatchGame* game, const std::string& fen, bool chess960) {
    game->moves.clear();
    game->played.clear();
    game->keys.clear();
    game->start_fen = fen;
    game->chess960 = chess960;
    if (!board_from_fen(&game->board, fen.empty() ? START_FEN : fen.c_str())) return false;
    game->keys.push_back(game->board.hash_key);
    return true;
}

Move game_find_move(MatchGame* game, const std::string& text) {
    Move move = move_from_string(text.c_str(), &game->board);
    if (!move_is_legal_here(move, &game->board)) return MOVE_NONE;
    // The reader also takes castling in the other notation, and a text with
    // more after the move; an engine must write the game's own form exactly
    // (in Chess960, "f1g1" is a king step and "f1h1" castling).
    if (text != game_move_text(game, move)) return MOVE_NONE;
    return move;
}

std::string game_move_text(const MatchGame* game, Move move) {
    char buffer[MOVE_STRING_SIZE];
    if (!move_to_uci(move, &game->board, game->chess960, buffer, sizeof buffer)) return "";
    return buffer;
}

void game_play(MatchGame* game, Move move) {
    // The text has to be built before the move is made, because game_move_text reads the board as
    // it stood before the move.
    std::string text = game_move_text(game, move);
    Undo undo;
    board_make_move(&game->board, move, &undo);
    game->moves.push_back(text);
    game->played.push_back(move);
    // Entry i is the position after i half-moves, entry 0 being the start, which lets
    // game_repetitions step back by plies.
    game->keys.push_back(game->board.hash_key);
}

bool game_play_text(MatchGame* game, const std::string& text) {
    Move move = game_find_move(game, text);
    if (move == MOVE_NONE) return false;
    game_play(game, move);
    return true;
}

// Counts the men of both sides together, so a lone bishop each on squares of one colour is a draw,
// while a knight against a knight is not.
bool game_insufficient_material(const Board* board) {
    int minors = 0, knights = 0;
    int bishop_colours = 0;  // bit 0: a bishop on a dark square, bit 1: on a light one
    for (int rank = 0; rank < 8; rank++) {
        for (int file = 0; file < 8; file++) {
            int code = board->squares[square_make(file, rank)];
            if (code == EMPTY || (code & PIECE_KING_BIT)) continue;
            int type = type_of_piece[code];
            if (type == TYPE_KNIGHT) {
                knights++;
                minors++;
            } else if (type == TYPE_BISHOP) {
                minors++;
                bishop_colours |= 1 << ((file + rank) & 1);
            } else {
                return false;  // a pawn, rook or queen can still mate
            }
        }
    }
    if (minors <= 1) return true;
    // Two or more minor pieces are left here. Bishops on one colour give 1 or 2, both colours give
    // 3; a knight among them keeps the game going, even two knights against a bare king.
    return knights == 0 && bishop_colours != 3;
}

// Compares the newest key with those 2, 4, 6... plies back and counts the current position itself.
// With 21 keys and a fifty_count of 8 it looks at entries 18, 16, 14 and 12. A FEN can bring a
// half-move count larger than the moves played, so reach is capped to keep the index from going
// below 0.
int game_repetitions(const MatchGame* game) {
    int last = (int)game->keys.size() - 1;
    uint64_t key = game->keys[last];
    int count = 1;
    // Only positions since the last irreversible move, with the same side to move.
    int reach = game->board.fifty_count < last ? game->board.fifty_count : last;
    for (int back = 2; back <= reach; back += 2) {
        if (game->keys[last - back] == key) count++;
    }
    return count;
}

RuleEnd game_rule_end(MatchGame* game) {
    MoveList legal;
    movegen_legal(&legal, &game->board);
    if (legal.size == 0) return board_in_check(&game->board) ? RULE_CHECKMATE : RULE_STALEMATE;
    if (game->board.fifty_count >= 100) return RULE_FIFTY_MOVES;
    if (game_repetitions(game) >= 3) return RULE_REPETITION;
    if (game_insufficient_material(&game->board)) return RULE_INSUFFICIENT_MATERIAL;
    return RULE_NONE;
}

// Sends the whole game from its start, as a FEN of the current position alone would lose the
// earlier positions needed to see repetitions.
std::string game_position_command(const MatchGame* game) {
    std::string line = game->start_fen.empty() ? "position startpos" : "position fen " + game->start_fen;
    if (!game->moves.empty()) {
        line += " moves";
        for (const std::string& m : game->moves) line += " " + m;
    }
    return line;
}

// Needs the position before the move. The board is changed for a moment to find the check sign,
// then restored.
std::string game_san(MatchGame* game, Move move) {
    Board* b = &game->board;
    int from = move_from(move), to = move_to(move);
    int code = b->squares[from];
    int type = type_of_piece[code];
    std::string san;
    if (move_is_castle(move)) {
        // In Chess960 the king may start on its target square, or castle short by a
        // step to the left: only the target tells the sides apart.
        const int file_g = 6;
        san = square_file(to) == file_g ? "O-O" : "O-O-O";
    } else {
        // An en passant capture lands on an empty square, so the board alone would not show it.
        bool capture = b->squares[to] != EMPTY || move_is_en_passant(move);
        if (type == TYPE_PAWN) {
            if (capture) san += (char)('a' + square_file(from));
        } else {
            san += "PNBRQK"[type];
            // Name the origin file, else rank, else both, when another man of the
            // same kind could also go there.
            MoveList legal;
            movegen_legal(&legal, b);
            bool clash = false, same_file = false, same_rank = false;
            for (int i = 0; i < legal.size; i++) {
                int other = move_from(legal.move[i]);
                // Only legal moves are compared, so a pinned twin causes no clash. Knights on b1
                // and f3 give "Nbd2"; on b1 and b3 the file is shared and the rank decides,
                // "N1d2".
                if (move_to(legal.move[i]) != to || other == from || b->squares[other] != code) continue;
                clash = true;
                if (square_file(other) == square_file(from)) same_file = true;
                if (square_rank(other) == square_rank(from)) same_rank = true;
            }
            if (clash) {
                if (!same_file) {
                    san += (char)('a' + square_file(from));
                } else if (!same_rank) {
                    san += (char)('1' + square_rank(from));
                } else {
                    san += (char)('a' + square_file(from));
                    san += (char)('1' + square_rank(from));
                }
            }
        }
        if (capture) san += 'x';
        san += (char)('a' + square_file(to));
        san += (char)('1' + square_rank(to));
        if (move_is_promotion(move)) {
            san += '=';
            san += "NBRQ"[move_promo_index(move)];
        }
    }
    Undo undo;
    board_make_move(b, move, &undo);
    if (board_in_check(b)) {
        MoveList replies;
        movegen_legal(&replies, b);
        san += replies.size == 0 ? '#' : '+';
    }
    board_unmake_move(b, move, &undo);
    return san;
}

// Reads the encoded moves because the text is ambiguous: "e1g1" may also be a rook's move.
bool game_castled(const MatchGame* game) {
    for (Move m : game->played) {
        if (move_is_castle(m)) return true;
    }
    return false;
}

const char* game_rule_text(RuleEnd end) {
    switch (end) {
        case RULE_CHECKMATE: return "checkmate";
        case RULE_STALEMATE: return "stalemate";
        case RULE_FIFTY_MOVES: return "fifty-move rule";
        case RULE_REPETITION: return "threefold repetition";
        case RULE_INSUFFICIENT_MATERIAL: return "insufficient material";
        default: return "none";
    }
}
