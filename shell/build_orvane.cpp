#include "shell/build.h"

#include "imbalance/tune.h"
#include "shell/measure.h"

const char* build_id_name() { return "Orvane1.9.6 VX"; }

// name, declared, default, type, extra, value; in declaration order.
static OptionEntry option_table[] = {
    {"Hash", true, "64", "spin", "min 16 max 4096", nullptr},
    {"MultiPV", true, "1", "spin", "min 1 max 40", nullptr},
    {"Ponder", true, "false", "check", "", nullptr},
    {"Number of Threads", true, "2", "spin", "min 1 max 16", nullptr},
    {"Threads Per Depth", true, "1", "spin", "min 1 max 16", nullptr},
    {"Skip Moves", true, "false", "check", "", nullptr},
    {"Root Alpha", true, "true", "check", "", nullptr},
    {"OwnBook", true, "false", "check", "", nullptr},
    {"BookFile", true, "performance.bin", "string", "", nullptr},
    {"Max Book Moves", true, "30", "spin", "min 0 max 40", nullptr},
    {"Use Bitbases", true, "false", "check", "", nullptr},
    {"Bitbases Path", true, "c:/egbb/", "string", "", nullptr},
    {"Bitbases Cache Size", true, "16", "spin", "min 4 max 1024", nullptr},
    {"Playing Style", true, "Tactical", "combo", "var Tactical var Positional var Mixed", nullptr},
    {"Positional History Value", true, "70", "spin", "min 50 max 100", nullptr},
    {"WSD", true, "false", "check", "", nullptr},
    {"Razor Depth", true, "1", "spin", "min 0 max 3", nullptr},
    {"Futility Depth", true, "5", "spin", "min 0 max 5", nullptr},
    {"History Drop Depth", true, "6", "spin", "min 0 max 6", nullptr},
    {"Mate Threat Depth", true, "4", "spin", "min 0 max 64", nullptr},
    {"ZV's Hangers Depth", true, "0", "spin", "min 0 max 14", nullptr},
    {"Tactical Depth", true, "64", "spin", "min 0 max 64", nullptr},
    {"King Attack", true, "100", "spin", "min 0 max 200", nullptr},
    {"King Safety", true, "100", "spin", "min 0 max 200", nullptr},
    {"Pawn Structure", true, "100", "spin", "min 0 max 200", nullptr},
    {"Passed Pawns", true, "100", "spin", "min 0 max 200", nullptr},
    {"Piece Square Tables", true, "100", "spin", "min 0 max 200", nullptr},
    {"Piece Activity", true, "100", "spin", "min 0 max 200", nullptr},
    {"Piece Invasion", true, "100", "spin", "min 0 max 200", nullptr},
    {"Material", true, "100", "spin", "min 0 max 200", nullptr},
    {"Material Imbalance", true, "0", "spin", "min 0 max 200", nullptr},
    {"Velk Exchange Bonus", true, "20", "spin", "min 0 max 50", nullptr},
    {"Bishop Pair Opening", true, "50", "spin", "min 0 max 100", nullptr},
    {"Bishop Pair Endgame", true, "70", "spin", "min 0 max 100", nullptr},
    {"Rook Pair Endgame", true, "0", "spin", "min 0 max 50", nullptr},
    {"Pawn Holes", true, "false", "check", "", nullptr},
    {"Debug", true, "false", "check", "", nullptr},
    {"Search Time", true, "0", "spin", "min 0 max 3600000", nullptr},
    {"Search Depth", true, "0", "spin", "min 0 max 30", nullptr},
    {"MovesToGo Max", true, "32", "spin", "min 30 max 60", nullptr},
    {"Quiescence Check Plies", true, "1", "spin", "min 0 max 2", nullptr},
    {"Delta Pruning", true, "true", "check", "", nullptr},
    {"Delta Margin", true, "50", "spin", "min 0 max 500", nullptr},
    {"Futility Margin 1", true, "100", "spin", "min 0 max 400", nullptr},
    {"Futility Margin 2", true, "300", "spin", "min 0 max 600", nullptr},
    {"Futility Margin 3", true, "300", "spin", "min 0 max 700", nullptr},
    {"Futility Margin 4", true, "300", "spin", "min 0 max 800", nullptr},
    {"Futility Margin 5", true, "300", "spin", "min 0 max 900", nullptr},
    {"UCI_Chess960", true, "false", "check", "", nullptr},
    MEASURE_OPTION_ROWS  // only in the measurement build
    TUNE_OPTION_ROWS     // only in the tuning build
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

OptionEntry* build_option_table() { return option_table; }

const char* build_program_name() { return "Orvane"; }
const char* build_learning_credit() { return nullptr; }

// No learning: the active piece-square table is never changed after it is
// built, and no file stays open.
void build_startup_learning() {}
void build_pst_restore() {}
void build_setoption() {}
void build_ucinewgame() {}
void build_quit() {}
void build_before_search() {}
void build_after_search(bool, int) {}
void build_after_best_move(int) {}

const char* build_after_best_move_log() { return "parse_go(), after send_best_move(), time = %0.f\n\r"; }
