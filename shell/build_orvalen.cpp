/*
 * Gives shared code this program's names and option rows, and forwards its life-cycle hooks to the
 * learning, piece-square and book code. Almost no logic sits here: the functions return a literal
 * or the table, or pass the call on, so behaviour is changed in the functions they call. The
 * option table is the state held here, and it is writable. Around a search the hooks run in a
 * fixed order: build_before_search, then build_after_search, then build_after_best_move.
 */
#include "shell/build.h"

#include "book/book.h"
#include "eval/material.h"
#include "eval/pst.h"
#include "learn/learn.h"
#include "shell/go.h"
#include "shell/measure.h"

// The program's name is spelled out separately here, in build_program_name and in the credit line,
// so a change of name has to be made in all three.
const char* build_id_name() { return "Orvalen 1.9.6 VX"; }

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
    {"Use Learn", true, "false", "check", "", nullptr},
    {"Use FPEG Learn", true, "false", "check", "", nullptr},
    {"Generate Learn", true, "false", "check", "", nullptr},
    {"MovesToGo Max", true, "32", "spin", "min 30 max 60", nullptr},
    {"Learn Weighting", true, "Material", "combo", "var Material var Flat var Territorial", nullptr},
    {"Learn Weight", true, "100", "spin", "min 0 max 3200", nullptr},
    {"Learn Game Lost Threshold", true, "375", "spin", "min 200 max 600", nullptr},
    {"Learn Start Threshold", true, "35", "spin", "min 0 max 100", nullptr},
    {"Information File", true, "velk_info.finf", "string", "", nullptr},
    {"Information File FPEG", true, "velk_fpeg.finf", "string", "", nullptr},
    {"Fast Phase Read Exponent", true, "0", "spin", "min 0 max 7", nullptr},
    {"Fast Phase Write Exponent", true, "6", "spin", "min 5 max 12", nullptr},
    {"Adaptive Learning", true, "false", "check", "", nullptr},
    {"Adaptive Learning Max", true, "35", "spin", "min 0 max 99", nullptr},
    {"Playing Style", true, "Tactical", "combo", "var Tactical var Positional var Mixed", nullptr},
    {"Positional History Value", true, "70", "spin", "min 50 max 100", nullptr},
    {"WSD", true, "false", "check", "", nullptr},
    {"Razor Depth", true, "1", "spin", "min 0 max 3", nullptr},
    {"Futility Depth", true, "5", "spin", "min 0 max 5", nullptr},
    {"History Drop Depth", true, "6", "spin", "min 0 max 6", nullptr},
    {"Mate Threat Depth", true, "4", "spin", "min 0 max 64", nullptr},
    {"ZV's Hangers Depth", true, "0", "spin", "min 0 max 14", nullptr},
    {"Tactical Depth", true, "64", "spin", "min 0 max 64", nullptr},
    {"Debug", true, "false", "check", "", nullptr},
    {"King Attack", true, "100", "spin", "min 0 max 200", nullptr},
    {"King Safety", true, "100", "spin", "min 0 max 200", nullptr},
    {"Pawn Structure", true, "100", "spin", "min 0 max 200", nullptr},
    {"Passed Pawns", true, "100", "spin", "min 0 max 200", nullptr},
    {"Piece Square Tables", true, "100", "spin", "min 0 max 200", nullptr},
    {"Piece Activity", true, "100", "spin", "min 0 max 200", nullptr},
    {"Piece Invasion", true, "100", "spin", "min 0 max 200", nullptr},
    {"Material", true, "100", "spin", "min 0 max 200", nullptr},
    {"Velk Exchange Bonus", true, "20", "spin", "min 0 max 50", nullptr},
    {"Bishop Pair Opening", true, "50", "spin", "min 0 max 100", nullptr},
    {"Bishop Pair Endgame", true, "70", "spin", "min 0 max 100", nullptr},
    {"Rook Pair Endgame", true, "0", "spin", "min 0 max 50", nullptr},
    {"Pawn Holes", true, "false", "check", "", nullptr},
    {"Search Time", true, "0", "spin", "min 0 max 3600000", nullptr},
    {"Search Depth", true, "0", "spin", "min 0 max 30", nullptr},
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
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};

// Hands out the table itself, not a copy, so a value written through the pointer is seen by later
// readers. Rows are looked up by name, as trans_alloc does with "Hash", so a name changed here
// must change there too. The minimum of 16 in that row matches the floor in trans_slots_of, and
// its default of 64 gives clusters of 4.
OptionEntry* build_option_table() { return option_table; }

const char* build_program_name() { return "Orvalen"; }
const char* build_learning_credit() {
    return "Learning algorithm: designed and tuned by the Orvalen developers";
}

// The learning tables zeroed, the learning settings and files read, and the
// per-ply scores zeroed.
void build_startup_learning() { learn_startup(); }
// The learning changes the active table, so every new setting or game starts
// again from the table as built.
void build_pst_restore() { pst_restore(); }
// The learning switches (the adaptive one among them) and files read again.
void build_setoption() { learn_parameter_and_read_file(); }
// Only the learning is told of the new game here; the piece-square table is restored through
// build_pst_restore, which shared code calls separately.
void build_ucinewgame() { learn_new_game(); }
// The open book file and the two information files are closed.
void build_quit() {
    // Another file that the program keeps open until the end would have to be closed here too, as
    // this is its one hook at quit.
    book_release();
    learn_close_files();
}
// The flag is read at the moment of the call, so this must run while settings_changed still marks
// a game's first search.
void build_before_search() { learn_before_search(settings_changed); }
// Nothing is filtered here: ponder and infinite searches are passed on as well, with `waited` to
// tell them apart. This runs before the bestmove is sent, so slow work here would delay the
// answer.
void build_after_search(bool waited, int value) { learn_after_search(waited, value); }
void build_after_best_move(int value) { learn_after_best_move(value); }

// Used as a printf format, so it must keep exactly one conversion, and that one takes a double.
// The empty precision means no decimals: 12.6 is written as 13.
const char* build_after_best_move_log() { return "parse_go(),  after send_best_move(), time = %0.f\n\r"; }
