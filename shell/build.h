// What differs between the two programs. Each program links its own
// implementation (build_orvalen.cpp or build_orvane.cpp); shared code calls
// only these functions.
#pragma once

#include "shell/option.h"

// "Orvalen 1.9.6 VX" or "Orvane1.9.6 VX": the text after "id name ".
const char* build_id_name();
// The option table of this program, closed by a row whose name is null.
OptionEntry* build_option_table();

// "Orvalen" or "Orvane": names the program in the banner and the author line.
const char* build_program_name();
// The banner's credit line for the learning algorithm, or null when the
// program has none.
const char* build_learning_credit();

// The steps where the programs differ, each called by shared code at its place.
// Start-up, between the piece tables and the history tables: the learning data.
void build_startup_learning();
// The active piece-square table filled again from its base (start-up,
// setoption, ucinewgame), for a program whose table the learning changes.
void build_pst_restore();
// After every setoption: the learning switches and files read again.
void build_setoption();
// First step of ucinewgame: the learning files read again.
void build_ucinewgame();
// At quit, before the log is closed: files the program keeps open.
void build_quit();
// In parse_go, after the search state is cleared and before the limits are
// set (settings_changed still tells whether this is a game's first search).
void build_before_search();
// In parse_go, after the search's value is recorded for its ply and before
// its bestmove; `waited` is set for a ponder or infinite search that no
// ponderhit turned into the game's move (ended by stop, or still waiting for it).
void build_after_search(bool waited, int value);
// At the end of send_best_move, after the bestmove line, with the value of the
// move sent: what takes time (the learning's file writes) comes here, once the
// interface has its answer.
void build_after_best_move(int value);
// The debug log line written after a search's bestmove (takes the milliseconds).
const char* build_after_best_move_log();
