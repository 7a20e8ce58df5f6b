#include "shell/position.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "board/legal.h"
#include "shell/loop.h"
#include "shell/output.h"

Board root_board;
GameRecord game_record;
bool root_usable = true;
bool position_chess960 = false;

// A position command builds here and commits only when its FEN was usable.
static Board new_board;
static GameRecord new_record;

// A move token has four characters, five with a promotion letter.
static constexpr int MOVE_TOKEN_CHARS = 4;
// How much of a refused token its diagnostic shows.
static constexpr int TOKEN_SHOWN_MAX = 32;
// Promotion letters in the order of the move's piece bits 12-13.
static const char PROMOTION_LETTERS[] = "nbrq";
// The full-move number is a FEN's sixth field.
static constexpr int FEN_FULLMOVE_FIELD = 6;
// A larger full-move number counts as this one: far past any book, and the
// game's plies stay well within an int.
static constexpr int FEN_FULLMOVE_MAX = 1 << 20;

void position_set_start() {
    board_from_fen(&root_board, START_FEN);
    root_usable = true;
    game_record.from_start = true;
    game_record.start_fen[0] = '\0';
    game_record.start_ply = 0;
    game_record.move_count = 0;
}

// Plies before a FEN's position: 2 * (full-move number - 1), one more with
// black to move. The board keeps no full-move number, so it is read here; a
// missing one, or 0, counts as 1.
static int fen_start_ply(const char* fen, int side_to_move) {
    const char* p = fen;
    for (int field = 1; field < FEN_FULLMOVE_FIELD; field++) {
        while (*p == ' ') p++;
        while (*p != ' ' && *p != '\0') p++;
    }
    while (*p == ' ') p++;
    int fullmove = 0;
    for (; *p >= '0' && *p <= '9'; p++) fullmove = std::min(fullmove * 10 + (*p - '0'), FEN_FULLMOVE_MAX);
    fullmove = std::max(fullmove, 1);
    return 2 * (fullmove - 1) + (side_to_move == BLACK ? 1 : 0);
}

static bool is_file(char c) { return c >= 'a' && c <= 'h'; }
static bool is_rank(char c) { return c >= '1' && c <= '8'; }

Move move_from_string(const char* text, const Board* board) {
    // Tested in order, so a short text is never read past its terminator.
    if (!is_file(text[0]) || !is_rank(text[1]) || !is_file(text[2]) || !is_rank(text[3])) {
        return MOVE_NONE;
    }
    int from = square_make(text[0] - 'a', text[1] - '1');
    int to = square_make(text[2] - 'a', text[3] - '1');
    int move = move_make(from, to);
    char letter = text[MOVE_TOKEN_CHARS];
    if (letter != ' ' && letter != '\0') {
        const char* found = strchr(PROMOTION_LETTERS, letter);
        if (found == nullptr) return MOVE_NONE;
        move |= MOVE_PROMOTE | (int)(found - PROMOTION_LETTERS) << 12;
    }
    int piece = board->squares[from];
    if (piece_is_pawn(piece) && to == board->ep_square) {
        move |= MOVE_EN_PASSANT;
    } else if ((piece & PIECE_KING_BIT) && square_rank(from) == square_rank(to) &&
               board->squares[to] == ((piece & PIECE_WHITE_BIT) ? WR : BR)) {
        // The king taking its own rook: castling towards that rook.
        const int target = square_make(square_file(to) > square_file(from) ? 6 : 2, square_rank(from));
        move = move_make_flags(from, target, MOVE_CASTLE);
    } else if ((piece & PIECE_KING_BIT) && square_rank(from) == square_rank(to) &&
               abs(square_file(to) - square_file(from)) == 2) {
        // Castling written as the king's two-square move.
        move |= MOVE_CASTLE;
    }
    return (Move)move;
}

bool move_to_string(int move, char* buffer, int size) {
    return move_to_uci(move, &root_board, position_chess960, buffer, size);
}

bool move_to_uci(int move, const Board* board, bool chess960, char* buffer, int size) {
    if (size < MOVE_STRING_SIZE) return false;
    if (move == MOVE_NULL) {
        strcpy(buffer, "null");
        return true;
    }
    int from = move_from64(move);
    int to = move_to64(move);
    if (move_is_castle(move) && (chess960 || from % 8 != 4)) {
        const bool long_side = to % 8 < 4;
        to = sq64_of_square[board->castle_rook[castle_index(from < 8 ? WHITE : BLACK, long_side)]];
    }
    int n = 0;
    buffer[n++] = (char)('a' + from % 8);
    buffer[n++] = (char)('1' + from / 8);
    buffer[n++] = (char)('a' + to % 8);
    buffer[n++] = (char)('1' + to / 8);
    if (move_is_promotion(move)) buffer[n++] = PROMOTION_LETTERS[move_promo_index(move)];
    buffer[n] = '\0';
    return true;
}

bool move_is_legal_here(Move move, Board* board) {
    if (move == MOVE_NONE) return false;
    MoveList legal;
    movegen_legal(&legal, board);
    for (int i = 0; i < legal.size; i++) {
        if (legal.move[i] == move) return true;
    }
    return false;
}

static int token_chars(const char* token) {
    char fifth = token[MOVE_TOKEN_CHARS];
    return fifth == ' ' || fifth == '\0' ? MOVE_TOKEN_CHARS : MOVE_TOKEN_CHARS + 1;
}

static int word_chars(const char* text) {
    int n = 0;
    while (n < TOKEN_SHOWN_MAX && text[n] != ' ' && text[n] != '\0') n++;
    return n;
}

// Plays the tokens of a move list on new_board. A bad token would corrupt the
// board if it were made, so it ends the list.
static void play_moves(const char* text) {
    for (;;) {
        while (*text == ' ') text++;
        if (*text == '\0') return;
        if (new_record.move_count == GAME_MOVES_MAX) {
            error_send("parse_position(): more than %d moves, the rest is not played\n",
                       GAME_MOVES_MAX);
            return;
        }
        Move move = move_from_string(text, &new_board);
        if (!move_is_legal_here(move, &new_board)) {
            error_send("parse_position(): illegal or bad move \"%.*s\", the rest is not played\n",
                       word_chars(text), text);
            return;
        }
        Undo undo;
        board_make_move(&new_board, move, &undo);
        new_record.moves[new_record.move_count++] = move;
        text += token_chars(text);
    }
}

void parse_position(const char* line) {
    static char fen[INPUT_LINE_SIZE];
    const char* fen_at = strstr(line, "fen ");
    const char* moves_at = strstr(line, "moves ");
    new_record.move_count = 0;
    if (fen_at != nullptr) {
        const char* text = fen_at + strlen("fen ");
        size_t length = strlen(text);
        // A move list after the FEN ends it at the blank before "moves ".
        if (moves_at != nullptr && moves_at > fen_at) {
            length = moves_at - 1 >= text ? (size_t)(moves_at - 1 - text) : 0;
        }
        if (length >= sizeof fen) length = sizeof fen - 1;
        memcpy(fen, text, length);
        fen[length] = '\0';
        const char* refusal = nullptr;
        if (!board_from_fen(&new_board, fen, &refusal)) {
            // Searching the previous position would answer with a move for a
            // position the interface no longer has.
            root_usable = false;
            uci_send("info string position refused: %s", refusal != nullptr ? refusal : "illegal position");
            return;
        }
        new_record.from_start = false;
        new_record.start_ply = fen_start_ply(fen, new_board.side_to_move);
        size_t kept = length < (size_t)START_FEN_MAX ? length : (size_t)START_FEN_MAX;
        memcpy(new_record.start_fen, fen, kept);
        new_record.start_fen[kept] = '\0';
    } else {
        // Whatever follows "position ", without "fen " it is the initial position.
        board_from_fen(&new_board, START_FEN);
        new_record.from_start = true;
        new_record.start_fen[0] = '\0';
        new_record.start_ply = 0;
    }
    if (moves_at != nullptr) play_moves(moves_at + strlen("moves "));
    root_board = new_board;
    game_record = new_record;
    root_usable = true;
}
