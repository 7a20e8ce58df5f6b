/*
 * Turns lines of text into openings by playing each one on a board. openings_load hands every line
 * that is neither blank nor a comment to opening_parse, which sets up the position, plays the
 * moves and keeps them as text. The first bad line ends the load with false, and the list then
 * still holds the openings before it, so callers must check the result.
 */
#include "tools/match/openings.h"

#include <fstream>
#include <sstream>

#include "tools/match/game.h"

// A FEN has six fields; moves may follow after the word "moves".
bool opening_parse(const std::string& line, Opening* opening, std::string* error) {
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    opening->fen.clear();
    opening->moves.clear();
    size_t first_move = 0;
    // UCI moves never contain a slash, so one in the first word marks a FEN; any other line is
    // taken as moves from the initial position.
    if (!words.empty() && words[0].find('/') != std::string::npos) {
        if (words.size() < 6) {
            *error = "FEN needs six fields";
            return false;
        }
        for (int i = 0; i < 6; i++) opening->fen += (i ? " " : "") + words[i];
        first_move = 6;
        if (words.size() > 6) {
            if (words[6] != "moves") {
                *error = "expected \"moves\" after the FEN, found \"" + words[6] + "\"";
                return false;
            }
            first_move = 7;
        }
    }
    // Shared by all calls, so lines must be parsed by one thread at a time.
    static MatchGame game;  // a Board is large; keep it off the stack
    if (!game_start(&game, opening->fen)) {
        *error = "bad FEN \"" + opening->fen + "\"";
        return false;
    }
    // first_move is 0, 6 or 7 here and never above the word count, so the unsigned subtraction
    // cannot wrap.
    if (words.size() - first_move > (size_t)OPENING_MOVES_MAX) {
        *error = "more than " + std::to_string(OPENING_MOVES_MAX) + " moves";
        return false;
    }
    for (size_t i = first_move; i < words.size(); i++) {
        if (!game_play_text(&game, words[i])) {
            *error = "illegal or bad move \"" + words[i] + "\"";
            return false;
        }
        opening->moves.push_back(words[i]);
    }
    // An opening that already ends the game would leave the engines no move to play.
    if (game_rule_end(&game) != RULE_NONE) {
        *error = "the position is already decided";
        return false;
    }
    return true;
}

bool openings_load(const std::string& path, std::vector<Opening>* openings, std::string* error) {
    std::ifstream file(path);
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    openings->clear();
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        number++;
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        Opening opening;
        opening.line_number = number;
        std::string why;
        if (!opening_parse(line, &opening, &why)) {
            *error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        openings->push_back(opening);
    }
    if (openings->empty()) {
        *error = path + ": no openings";
        return false;
    }
    return true;
}
