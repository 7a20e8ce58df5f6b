#include "book/book.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/legal.h"
#include "platform/platform.h"
#include "shell/option.h"
#include "shell/output.h"

int book_size = 0;
int max_book_moves = 0;
int book_ply_limit = 0;

static FILE* book_file = nullptr;

static constexpr int ENTRY_BYTES = 16;
// The draw is a 15-bit number, whatever the width of the C library's rand().
static constexpr int DRAW_RANGE = 32768;

// PolyGlot promotion codes in bits 12-14: 1 knight, 2 bishop, 3 rook, 4 queen.
static constexpr int BOOK_PROMOTION_SHIFT = 12;
static constexpr int BOOK_PROMOTION_MASK = 7;
static constexpr int BOOK_SQUARES_MASK = 0x0FFF;

void book_init() {
    book_file = nullptr;
    book_size = 0;
}

void book_open(const char* file_name) {
    book_size = 0;
    // A folder opens like a file here but every read of it fails; a pipe or a
    // device is no book either. All of them mean no book, as a missing file does.
    if (!platform_is_regular_file(file_name)) return;
    book_file = fopen(file_name, "rb");
    if (book_file == nullptr) return;
    if (fseek(book_file, 0, SEEK_END) != 0) {
        error_send("book_open(): fseek(): %s\n", strerror(errno));
        return;
    }
    long end = ftell(book_file);
    if (end < 0) {
        error_send("book_open(): ftell(): %s\n", strerror(errno));
        return;
    }
    // A trailing partial entry is ignored; a book beyond int range is cut to it.
    long entries = end / ENTRY_BYTES;
    book_size = entries > 0x7FFFFFFF ? 0x7FFFFFFF : (int)entries;
}

void book_release() {
    if (book_file != nullptr && fclose(book_file) != 0) {
        error_send("book_close(): fclose(): %s\n", strerror(errno));
    }
    book_file = nullptr;
    book_size = 0;
}

void book_close() {
    book_release();
    if (option_get_bool("OwnBook")) book_open(option_get("BookFile"));
    max_book_moves = option_get_int("Max Book Moves");
    book_ply_limit = 2 * max_book_moves - 1;
}

// "Max Book Moves" M allows each side's first M moves: plies 0 to 2M - 1, none when M is 0.
bool book_ply_allowed(int game_ply) { return game_ply <= book_ply_limit; }

// Reads `bytes` bytes as one big-endian number; false at end of file or on error.
static bool read_integer(int bytes, uint64_t* value) {
    uint64_t n = 0;
    for (int i = 0; i < bytes; i++) {
        int c = fgetc(book_file);
        if (c == EOF) {
            if (ferror(book_file)) {
                error_send("read_integer(): fgetc(): %s\n", strerror(errno));
            } else {
                error_send("read_integer(): fgetc(): EOF reached\n");
            }
            return false;
        }
        n = (n << 8) | (uint64_t)c;
    }
    *value = n;
    return true;
}

bool read_entry(int index, BookEntry* entry) {
    if (book_file == nullptr || index < 0) return false;
    if (fseek(book_file, (long)index * ENTRY_BYTES, SEEK_SET) != 0) {
        error_send("read_entry(): fseek(): %s\n", strerror(errno));
        return false;
    }
    uint64_t key, move, weight, learn0, learn1;
    // A failed read must not pass for an entry: a key made of leftovers could
    // match a position and play a move of another one.
    if (!read_integer(8, &key) || !read_integer(2, &move) || !read_integer(2, &weight) ||
        !read_integer(2, &learn0) || !read_integer(2, &learn1)) {
        return false;
    }
    entry->key = key;
    entry->move = (uint16_t)move;
    entry->weight = (uint16_t)weight;
    entry->learn[0] = (uint16_t)learn0;
    entry->learn[1] = (uint16_t)learn1;
    return true;
}

int book_find_first(uint64_t key) {
    int low = 0, high = book_size;
    BookEntry entry;
    while (low < high) {
        int mid = low + (high - low) / 2;
        if (!read_entry(mid, &entry)) return book_size;
        if (entry.key < key) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low < book_size && read_entry(low, &entry) && entry.key == key) return low;
    return book_size;
}

// The king's own move for a castling stored as the king taking its own rook
// (e1h1, e1a1, e8h8, e8a8), or -1 when the entry is not such a castling.
static int castle_target(const Board* board, int from64, int to64) {
    int king = board->side_to_move == WHITE ? WK : BK;
    int home = board->side_to_move == WHITE ? 4 : 60;
    if (from64 != home || board->squares[square_of_sq64[from64]] != king) return -1;
    if (to64 == home + 3) return home + 2;
    if (to64 == home - 4) return home - 2;
    return -1;
}

// Does the generated move play what the book entry's move field says?
static bool book_move_matches(const Board* board, int book, int move) {
    int squares = book & BOOK_SQUARES_MASK;
    int promotion = (book >> BOOK_PROMOTION_SHIFT) & BOOK_PROMOTION_MASK;
    if (book >> 15) return false;
    if (promotion != 0) {
        return move_is_promotion(move) && (move & BOOK_SQUARES_MASK) == squares &&
               move_promo_index(move) == promotion - 1;
    }
    int castle_to = castle_target(board, squares >> 6, squares & 63);
    if (castle_to >= 0) {
        return move_is_castle(move) && (move & BOOK_SQUARES_MASK) == ((squares & ~63) | castle_to);
    }
    return (move & BOOK_SQUARES_MASK) == squares;
}

Move book_move(Board* board) {
    if (book_file == nullptr || book_size == 0) return MOVE_NONE;
    // Castling from other squares plays other moves under the same keys.
    if (board->chess960_castling) return MOVE_NONE;
    int first = book_find_first(board->hash_key);
    if (first == book_size) return MOVE_NONE;

    // One pass over the position's entries: each entry replaces the choice with
    // probability weight / (sum so far), so in the end each is chosen with
    // probability weight / total weight.
    uint64_t sum = 0;
    int chosen = -1;
    BookEntry entry;
    for (int i = first; i < book_size; i++) {
        if (!read_entry(i, &entry)) return MOVE_NONE;
        if (entry.key != board->hash_key) break;
        sum += entry.weight;
        uint64_t r = (uint64_t)(rand() % DRAW_RANGE);
        uint64_t x = r * sum / DRAW_RANGE;
        if (entry.weight > x) chosen = entry.move;
    }
    if (chosen < 0) return MOVE_NONE;

    MoveList list;
    movegen_legal(&list, board);
    for (int i = 0; i < list.size; i++) {
        if (book_move_matches(board, chosen, list.move[i])) return list.move[i];
    }
    return MOVE_NONE;
}
