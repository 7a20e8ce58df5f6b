// Orvalen's learning: two learning tables kept in information files between
// runs, the transfer of a lost game into them, and the piece-square
// corrections they give for a position. Linked into Orvalen only; every
// function runs on the command thread while no search runs.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"

// [a][b][c][d]: a and d are kinds 0..11 or 12 for an empty square, b and c
// squares 0..63. Entry [k][s][t][j] is the correction, in centipawns from
// white's view, for a man of kind k on s while kind j (or nothing) is on t.
constexpr int LEARN_KINDS = 13;
constexpr int LEARN_EMPTY = 12;
constexpr int LEARN_ELEMENTS = LEARN_KINDS * 64 * 64 * LEARN_KINDS;  // 692 224
// A file at most this long is refused before reading.
constexpr long LEARN_FILE_TOO_SHORT = 1179647;
// A fresh file: "0," for every element.
constexpr long LEARN_FRESH_FILE_SIZE = 2L * LEARN_ELEMENTS;  // 1 384 448
// Characters one element's text may have; a longer element is refused as it
// reaches this length, and the rest of the file is not read.
constexpr int LEARN_TOKEN_MAX = 254;
// The value the reader gives for an element cut short by the end of the file.
constexpr double LEARN_EOF_VALUE = -32768;
// Plies of a game the transfer replays; a longer game is not learned.
constexpr int LEARN_PLIES_MAX = 254;

inline int learn_index(int a, int b, int c, int d) { return ((a * 64 + b) * 64 + c) * LEARN_KINDS + d; }

// One learning table with its file.
struct LearnFile {
    double* table;        // LEARN_ELEMENTS values, zero at start-up
    char path[1024];      // the file name last taken from the option
    FILE* file;           // open after a successful read, or null
    long length;          // the file's length when it was last read or written
    const char* option;   // "Information File" or "Information File FPEG"
    const char* use_option;  // "Use Learn" or "Use FPEG Learn"
    bool told_in_place;   // the in-place rewrite was announced for this name
    bool told_unlocked;   // that the file takes no lock was announced for this name
};

extern LearnFile learn_main;  // the opening halves ("Information File")
extern LearnFile learn_fpeg;  // the endgame halves ("Information File FPEG")

struct LearnSettings {
    bool use_learn;
    bool use_fpeg_learn;
    bool generate_learn;
    int learn_weight;           // "Learn Weight" as a factor of 256
    int learn_lost_threshold;
    int learn_start_threshold;
    int fast_read_exponent;
    int fast_write_exponent;
    bool adaptive_learning;
    double adaptive_max;        // "Adaptive Learning Max" / 45
};
extern LearnSettings learn_settings;

// Set by the transfer; cleared whenever the settings and files are read again.
extern bool learn_done;

// ---- Settings and files ----

// Start-up: zeroes both tables, then reads the settings and the files.
void learn_startup();
// Reads the settings, follows a changed file name, loads the files of the
// switched-on kinds (turning a kind off, with "info - %s not loaded. \n",
// when its file is refused), resets the log maxima and clears learn_done.
// An FPEG file that is the main file too (the same name, or the same file by
// another name) is refused with an "info string" line and FPEG learning is
// turned off, so that neither table overwrites the other.
void learn_parameter_and_read_file();
// Loads one file into its table; true at once when it is already open. A
// missing file is created with every element 0 (at a dangling link's target;
// where another program has just made it, that file is read instead).
bool read_information();
bool read_information_fpeg();
bool learn_read_file(LearnFile* lf);
// Writes the table into a new file beside the old one and renames it over the
// old one, so that the old text stays whole until the new one is complete. A
// symbolic link is followed, a dangling one too: its target is replaced (or
// made) in the target's folder and the link stays. Where the folder takes no new file but the file is writable,
// the file is rewritten in place instead (said once per name in an "info
// string" line). A failure says so in an "info string" line and returns false;
// the old file is left as it was, except after a failed rewrite in place, which
// leaves a file the reader refuses.
bool write_information(LearnFile* lf);
// A lost game's learning into a file that other programs may share: with the
// file locked against them, what it holds now (their learning included) plus
// step × increments (none when null) is written as write_information writes,
// and the table in memory takes those values. A file not in use is not
// touched; its table in memory takes the increments alone. True when written.
bool learn_add_to_file(LearnFile* lf, const double* increments, double step);
// Closes both files (quit).
void learn_close_files();

// The element text: "0" for zero, otherwise the text the C library's gcvt
// gives for 19 significant digits; returns the length. `out` holds at least 32 characters.
int learn_format_value(double value, char* out);
// The text of the whole table in file order into `out` (at least
// learn_text_bound() bytes); returns its length.
size_t learn_format_table(const double* table, char* out);
size_t learn_text_bound();
// Reads elements from text in file order, as the reader does; returns false
// when the text ends before the last element (the rest of the table is set to
// LEARN_EOF_VALUE's meaning: not read) or an element is bad. An element longer
// than LEARN_TOKEN_MAX ends the reading there. `corrupt_at`, when given, gets
// the index of the first bad element.
bool learn_parse_table(const char* text, size_t length, double* table, int* corrupt_at = nullptr);

// ---- Update ----

// Before the first search of a game and after each best move: the active
// piece-square table corrected from the learning tables for this board, and
// the board's sums recomputed.
void perturb_pst(Board* board);
void perturb_pst_fpeg(Board* board);
// The corrections one table gives for a board: out[kind][square] in
// centipawns, white's view (the values perturb_pst adds); false when that
// table is not in use for this board.
bool learn_corrections(const double* table, const Board* board, int fast_read_exponent, int out[12][64]);
// After each best move, before the perturb calls: pst from pst_base, then the
// adaptive statistics applied when "Adaptive Learning" is on.
void adaptive_adjust();
// Records the search just finished in the adaptive statistics.
void adaptive_record(const Board* board, int value, int previous_value);
// After a lost-looking search: the game so far turned into increments of
// both tables, the files written and the log line appended.
void transfer_information();
// The opening (half 0) or endgame (half 1) sum of the active table over the board's men.
int learn_pst_sum(const Board* board, int half);

// ---- Hooks the shell calls (through build_orvalen.cpp) ----

// ucinewgame: settings and files again, and the per-ply scores forgotten.
void learn_new_game();
// In parse_go before the limits: the perturbation of a game's first search.
void learn_before_search(bool settings_changed);
// In parse_go after the score is recorded: whether the search says the game is
// lost, so that the transfer follows its bestmove. `waited` is true for a
// ponder or infinite search that no ponderhit made the game's move; neither it
// nor a search of chosen root moves (searchmoves) ever transfers.
void learn_after_search(bool waited, int value);
// At the end of send_best_move, after the bestmove line: the transfer when the
// search asked for it, then the adaptive statistics and the perturbation again.
void learn_after_best_move(int value);
