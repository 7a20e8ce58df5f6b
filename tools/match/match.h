// Engine-versus-engine games over UCI with real clocks, every move checked by
// our board module, and the counts a continuous-integration run needs.
#pragma once

#include <string>
#include <vector>

#include "tools/match/game.h"
#include "tools/match/openings.h"
#include "tools/match/process.h"

struct MatchConfig {
    int games = 2;
    double base_ms = 2000;
    double inc_ms = 50;
    double movetime_ms = 0;   // above 0: every move "go movetime", no clocks
    double margin_ms = 0;     // a move may take this much beyond the clock
    double grace_ms = 1000;   // then we wait this much more before declaring a hang
    double handshake_ms = 10000;
    double limit_move_ms = 60000;  // a move of an engine with a go_limit may take this long
    int max_plies = 600;      // a game this long is drawn
    bool verbose = false;     // one line per move
    bool chess960 = false;    // the games are Chess960: "UCI_Chess960" on, castling as king takes rook
    std::string pgn_path;
};

// Faults that lose a game and make the match fail.
enum Fault { FAULT_NONE, FAULT_ILLEGAL, FAULT_TIME, FAULT_CRASH };

struct EngineSide {
    std::string label;                 // "engine1" or "engine2"
    std::vector<std::string> argv;     // the command, split into words
    std::vector<std::string> options;  // "Name=Value" for setoption
    std::string name;                  // from "id name", unless given
    std::string dir;                   // working folder of the process, when not empty
    std::string go_limit;              // "depth 6", "nodes 2000": every move "go " + this, no clocks
    EngineProcess process;
    bool started = false;              // running and through the handshake
    bool offers_chess960 = false;      // declared the option "UCI_Chess960" in the handshake
    int wins = 0, draws = 0, losses = 0;
    int illegal = 0, time_losses = 0, crashes = 0;
    int moves = 0;
    double total_ms = 0, max_ms = 0;
};

struct GameOutcome {
    int score_white2;     // 2 white won, 1 draw, 0 black won
    int loser_side;       // WHITE or BLACK when a fault lost the game, else -1
    Fault fault;
    std::string reason;   // "checkmate", "illegal move e2e5 by X", ...
};

// Starts the engine and does the uci/isready handshake, sending its options
// (and "UCI_Chess960" true in a Chess960 match, after them). False with *error
// when it cannot be run, does not answer in time, or in a Chess960 match does
// not declare "UCI_Chess960".
bool match_engine_start(EngineSide* e, const MatchConfig* config, std::string* error);
// Asks the engine to quit and ends it.
void match_engine_stop(EngineSide* e);
// Plays one game from the opening; white and black point at the two engines.
// Counts faults, wins, draws, losses and move times into the engines.
GameOutcome match_play_game(EngineSide* white, EngineSide* black, const Opening* opening,
                            const MatchConfig* config, MatchGame* game);
// "1-0", "0-1" or "1/2-1/2".
const char* match_result_text(int score_white2);
// Appends the game to the PGN file (a Chess960 game with the tag Variant
// "Chess960" and its FEN); false when it cannot be written.
bool match_write_pgn(const std::string& path, const std::string& event, const MatchGame* game,
                     const GameOutcome* outcome, const EngineSide* white, const EngineSide* black, int round);
