// A UCI engine for testing the match harness: it plays random legal moves and,
// depending on its mode, misbehaves at its n-th move of a game.
//   fake_engine random [seed S]
//   fake_engine standard [seed S]   random, but without the option UCI_Chess960
//   fake_engine castler [seed S]    castles whenever it can, else random
//   fake_engine illegal|null|sleep|hang|chatter|crash N [seed S]
// The options "Fault Mode" and "Fault Move" set the same from the setoption lines;
// "UCI_Chess960" true makes it read and write castling as the king taking its rook.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/legal.h"
#include "shell/position.h"
#include "tools/match/game.h"

static MatchGame game;
static bool chess960 = false;
static uint64_t random_state = 88172645463325252ULL;

static uint64_t random_next() {
    random_state ^= random_state << 13;
    random_state ^= random_state >> 7;
    random_state ^= random_state << 17;
    return random_state;
}

static void set_position(const std::string& line) {
    std::istringstream in(line);
    std::string word, fen;
    in >> word >> word;
    if (word == "fen") {
        for (int i = 0; i < 6 && in >> word; i++) fen += (i ? " " : "") + word;
    }
    game_start(&game, fen, chess960);
    in >> word;  // "moves"
    while (in >> word) {
        if (!game_play_text(&game, word)) {
            fprintf(stderr, "fake_engine: bad move %s\n", word.c_str());
            return;
        }
    }
}

static std::string random_move(bool castle_first) {
    MoveList legal;
    movegen_legal(&legal, &game.board);
    if (legal.size == 0) return "0000";
    if (castle_first) {
        for (int i = 0; i < legal.size; i++) {
            if (move_is_castle(legal.move[i])) return game_move_text(&game, legal.move[i]);
        }
    }
    return game_move_text(&game, legal.move[random_next() % legal.size]);
}

// A well-formed move of the own king that no rule allows.
static std::string illegal_move() {
    int from = king_square(&game.board, game.board.side_to_move);
    for (int rank = 0; rank < 8; rank++) {
        for (int file = 0; file < 8; file++) {
            int to = square_make(file, rank);
            if (to == from) continue;
            std::string text = game_move_text(&game, move_make(from, to));
            if (game_find_move(&game, text) == MOVE_NONE) return text;
        }
    }
    return "a1a1";
}

// Milliseconds this move may take: our clock in a "go wtime .. btime .." line,
// or the movetime of "go movetime ..".
static long own_clock_ms(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    const char* mine = game.board.side_to_move == WHITE ? "wtime" : "btime";
    while (in >> word) {
        if ((word == mine || word == "movetime") && in >> word) return atol(word.c_str());
    }
    return 0;
}

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "random";
    int fault_move = argc > 2 && mode != "random" ? atoi(argv[2]) : 0;
    for (int i = 1; i + 1 < argc; i++) {
        if (strcmp(argv[i], "seed") == 0) random_state += strtoull(argv[i + 1], nullptr, 10) * 0x9E3779B97F4A7C15ULL;
    }
    board_tables_init();
    game_start(&game, "");
    int move_number = 0;  // moves played in this game
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "uci") {
            std::cout << "id name Fake " << mode << "\nid author test\n";
            if (mode != "standard") std::cout << "option name UCI_Chess960 type check default false\n";
            std::cout << "option name Fault Mode type string default random\n"
                      << "option name Fault Move type spin default 0 min 0 max 1000\nuciok" << std::endl;
        } else if (line.compare(0, 32, "setoption name Fault Mode value ") == 0) {
            mode = line.substr(32);
        } else if (line.compare(0, 32, "setoption name Fault Move value ") == 0) {
            fault_move = atoi(line.c_str() + 32);
        } else if (line.compare(0, 34, "setoption name UCI_Chess960 value ") == 0) {
            chess960 = line.substr(34) == "true";
        } else if (line == "isready") {
            std::cout << "readyok" << std::endl;
        } else if (line == "ucinewgame") {
            move_number = 0;
        } else if (line.compare(0, 9, "position ") == 0) {
            set_position(line);
        } else if (line.compare(0, 3, "go ") == 0 || line == "go") {
            move_number++;
            std::string move = random_move(mode == "castler");
            if (move_number == fault_move) {
                if (mode == "illegal") move = illegal_move();
                if (mode == "null") move = "0000";
                if (mode == "sleep") usleep((useconds_t)(own_clock_ms(line) + 200) * 1000);
                if (mode == "hang") pause();
                while (mode == "chatter") std::cout << "info string still thinking\n";
                if (mode == "crash") raise(SIGABRT);
            }
            std::cout << "info depth 1 score cp 0 pv " << move << "\nbestmove " << move << std::endl;
        } else if (line == "quit") {
            break;
        }
    }
    return 0;
}
