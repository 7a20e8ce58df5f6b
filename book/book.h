// The opening book: a PolyGlot book file, looked up by the Board's hash_key,
// and the weighted random choice of one of its moves.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

// One 16-byte book entry as stored in the file (big-endian integers).
struct BookEntry {
    uint64_t key;       // PolyGlot key of the position
    uint16_t move;      // to-square bits 0-5, from-square bits 6-11, promotion piece bits 12-14
    uint16_t weight;    // relative frequency of the move
    uint16_t learn[2];  // read and not used
};

// Number of entries of the open book (file size / 16), 0 without a book.
extern int book_size;
// Option "Max Book Moves", and the last game ply (2 * max_book_moves - 1) at
// which the book is asked.
extern int max_book_moves;
extern int book_ply_limit;

// The start-up state: no file, no entries.
void book_init();
// Opens the file for binary reading and counts its entries; a file that cannot
// be opened simply leaves no book.
void book_open(const char* file_name);
// Closes the book if open, opens option "BookFile" again when "OwnBook" is on,
// and sets max_book_moves and book_ply_limit from "Max Book Moves".
void book_close();
// Closes the book file without opening it again (at quit).
void book_release();
// Index of the first entry with this key, or book_size when there is none.
int book_find_first(uint64_t key);
// Reads entry `index`; false (with a message on standard error) when it cannot be read.
bool read_entry(int index, BookEntry* entry);
// Whether the book may be asked at this game ply (plies played since the game's start).
bool book_ply_allowed(int game_ply);
// A legal move of the position drawn from the book by weight, or MOVE_NONE.
// The board is used for move generation and is unchanged on return.
Move book_move(Board* board);
