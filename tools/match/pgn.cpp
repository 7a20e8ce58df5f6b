/*
 * Reads PGN text into a PgnGame and turns its SAN moves back into board moves. The reader goes
 * line by line and collects tags and move text without checking either. pgn_replay then starts a
 * board at the FEN and looks each written move up among the legal moves of the current position.
 * SAN has a meaning only in its position, so the moves must be found and played strictly in order.
 */
#include "tools/match/pgn.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "board/legal.h"

// The value of a tag line [Name "value"], escapes undone.
static std::string tag_value(const std::string& line) {
    // A backslash makes the next character literal, so an escaped quote does not end the value. A
    // line without a quote gives an empty string.
    std::string out;
    size_t i = line.find('"');
    if (i == std::string::npos) return out;
    for (i++; i < line.size() && line[i] != '"'; i++) {
        if (line[i] == '\\' && i + 1 < line.size()) i++;
        out += line[i];
    }
    return out;
}

static bool is_result(const std::string& t) { return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*"; }

bool pgn_read_game(std::istream& in, PgnGame* game) {
    *game = PgnGame{};
    std::string line;
    bool tags = false, moves = false;
    int comment_depth = 0;  // inside {...}
    for (;;) {
        // A game without a result ends where the next one's tags begin.
        if (moves && comment_depth == 0 && in.peek() == '[') return true;
        if (!std::getline(in, line)) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (comment_depth == 0 && !moves && !line.empty() && line[0] == '[') {
            tags = true;
            const size_t space = line.find(' ');
            // In [White "A"] the space is at index 6, so the name is the 5 characters from index
            // 1. Without a space the name is empty and matches no tag.
            const std::string name = line.substr(1, space == std::string::npos ? 0 : space - 1);
            const std::string value = tag_value(line);
            if (name == "White") game->white = value;
            else if (name == "Black") game->black = value;
            else if (name == "Result") game->result = value;
            else if (name == "FEN") game->fen = value;
            else if (name == "Termination") game->termination = value;
            else if (name == "Variant") game->variant = value;
            else if (name == "Round") game->round = atoi(value.c_str());
            continue;
        }
        if (!tags && line.find_first_not_of(" \t") == std::string::npos) continue;
        // Movetext: tokens up to the result.
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (comment_depth > 0) {
                if (c == '}') comment_depth--;
                i++;
                continue;
            }
            if (c == '{') {
                comment_depth++;
                i++;
                continue;
            }
            if (c == ';') break;  // comment to the end of the line
            if (isspace((unsigned char)c)) {
                i++;
                continue;
            }
            size_t end = i;
            while (end < line.size() && !isspace((unsigned char)line[end]) && line[end] != '{') end++;
            std::string token = line.substr(i, end - i);
            // Moves on before the token is judged, so that each continue below resumes after it.
            i = end;
            moves = true;
            if (is_result(token)) return true;
            if (token[0] == '$') continue;
            // "12." or "12..." before a move, possibly joined to it ("12.e4").
            size_t skip = 0;
            while (skip < token.size() && (isdigit((unsigned char)token[skip]) || token[skip] == '.')) skip++;
            // Leading digits count as a move number only when a dot ends them: "12.e4" gives "e4",
            // while "0-0" keeps its zero and stays castling.
            if (skip > 0 && skip < token.size() && token[skip - 1] != '.') skip = 0;
            if (skip == token.size()) continue;
            game->san.push_back(token.substr(skip));
        }
    }
    // A game cut short by the end of the file still returns what it has.
    return tags || moves;
}

// Both sides of the comparison in pgn_find_san go through this, so "Qh7+!" and "Qh7" are equal.
static std::string strip_marks(const std::string& s) {
    std::string t = s;
    while (!t.empty() && strchr("+#!?", t.back()) != nullptr) t.pop_back();
    return t;
}

// Works backwards: instead of decoding the SAN, it writes the SAN of each candidate legal move and
// compares the texts.
Move pgn_find_san(MatchGame* game, const std::string& san) {
    std::string want = strip_marks(san);
    if (want.empty()) return MOVE_NONE;
    const bool castle = want[0] == 'O' || want[0] == '0';
    // Castling is also written with zeros ("0-0-0").
    if (castle) {
        for (char& c : want) c = c == '0' ? 'O' : c;
    }
    // The destination is the last square named; only moves there need their SAN written.
    int to_file = -1, to_rank = -1;
    // Each later square overwrites the earlier one: "Qh4e1" names h4 and then e1, and e1 is the
    // destination.
    for (size_t i = 0; i + 1 < want.size(); i++) {
        if (want[i] >= 'a' && want[i] <= 'h' && want[i + 1] >= '1' && want[i + 1] <= '8') {
            to_file = want[i] - 'a';
            to_rank = want[i + 1] - '1';
        }
    }
    if (!castle && to_file < 0) return MOVE_NONE;
    MoveList legal;
    movegen_legal(&legal, &game->board);
    for (int i = 0; i < legal.size; i++) {
        const Move m = legal.move[i];
        // A castling SAN names no square, so those moves are chosen by kind and then told apart by
        // their text.
        if (castle != move_is_castle(m)) continue;
        if (!castle && (square_file(move_to(m)) != to_file || square_rank(move_to(m)) != to_rank)) continue;
        if (strip_marks(game_san(game, m)) == want) return m;
    }
    return MOVE_NONE;
}

bool pgn_is_chess960(const PgnGame* pgn) {
    const char* name = "chess960";
    if (pgn->variant.size() != strlen(name)) return false;
    // The cast is needed because tolower is undefined for the negative values a plain char can
    // hold.
    for (size_t i = 0; i < pgn->variant.size(); i++) {
        if (tolower((unsigned char)pgn->variant[i]) != name[i]) return false;
    }
    return true;
}

int pgn_replay(const PgnGame* pgn, MatchGame* board) {
    if (!game_start(board, pgn->fen, pgn_is_chess960(pgn))) return -1;
    int played = 0;
    for (const std::string& san : pgn->san) {
        const Move m = pgn_find_san(board, san);
        // The moves after an unknown one have no position to be read in, so the board stays where
        // it is. A result below san.size() tells the caller.
        if (m == MOVE_NONE) break;
        game_play(board, m);
        played++;
    }
    return played;
}
