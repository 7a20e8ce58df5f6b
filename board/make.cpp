// Make and unmake: every derived field of the Board is updated incrementally.
// Lists are shifted, never swapped, so their order stays fixed during search.
#include <cassert>

#include "board/board.h"
#include "board/move.h"
#include "eval/pst.h"

// Plays and takes back moves on a Board by adjusting squares, the ordered man lists, bitboards,
// counts, scores and hash keys in step, so nothing is recomputed from scratch. board_make_move
// first copies the scalar state and the occupancies into an Undo, then edits the board.
// board_unmake_move reverses the edits to squares, lists, counts and pawn file bits by hand and
// copies the rest back from the Undo. Calls must nest: the last move made is the first unmade,
// with the same move and Undo. The null-move pair follows the same scheme but touches no men.
static inline int pawn_rank_bit(int colour, int s) {
    int rank = (s >> 4) - 4;
    // Ranks count from the owner's side: a white pawn on row 5 and a black pawn on row 10 both
    // give 1 << 1.
    return 1 << (colour == WHITE ? rank : 7 - rank);
}

static inline void pst_add(Board* b, int code, int s, int sign) {
    // Entry 0 is the opening score and entry 1 the endgame score; a sign of -1 takes back exactly
    // what +1 added.
    const int16_t* entry = pst[kind12_of_piece[code]][sq64_of_square[s]];
    b->pst_opening += sign * entry[0];
    b->pst_endgame += sign * entry[1];
}

// Removes the man on `s` from its list by shifting the later entries down.
static inline void list_remove(Board* b, int s, int code) {
    int colour = (code & PIECE_BLACK_BIT) ? BLACK : WHITE;
    bool pawn = piece_is_pawn(code);
    int* list = pawn ? b->pawn_list[colour] : b->piece_list[colour];
    int* count = pawn ? &b->pawn_count[colour] : &b->piece_count[colour];
    int n = *count;
    // Removing index 1 from {a, b, c} moves c to index 1 and records that in list_index[c].
    // Without that, the next lookup through c's square would hit the wrong slot.
    for (int i = b->list_index[s]; i < n - 1; i++) {
        list[i] = list[i + 1];
        b->list_index[list[i]] = i;
    }
    // The freed slot becomes the zero terminator, on which the generators stop when they walk a
    // list without its count.
    list[n - 1] = 0;
    *count = n - 1;
    b->list_index[s] = -1;
}

// Inserts the man on `s` at `index` of its list, shifting later entries up.
static inline void list_insert(Board* b, int s, int code, int index) {
    int colour = (code & PIECE_BLACK_BIT) ? BLACK : WHITE;
    bool pawn = piece_is_pawn(code);
    int* list = pawn ? b->pawn_list[colour] : b->piece_list[colour];
    int* count = pawn ? &b->pawn_count[colour] : &b->piece_count[colour];
    int n = *count;
    // Runs from the end down so that no entry is overwritten before it has been copied up. With
    // the index that list_remove found, this restores the former order exactly.
    for (int i = n; i > index; i--) {
        list[i] = list[i - 1];
        b->list_index[list[i]] = i;
    }
    list[index] = s;
    // The old terminator at index n now holds a man, so a new one goes behind it; the array needs
    // room for n + 2 entries.
    list[n + 1] = 0;
    b->list_index[s] = index;
    *count = n + 1;
}

// Castling's rook: from the right's start square to the f or d file.
static inline void rook_hop(const Board* b, int colour, int king_to, int* rook_from, int* rook_to) {
    // The king's target is the c file (2) or the g file (6), so the side can be read from it even
    // when the king starts elsewhere. The rook lands one file towards the centre: c + 1 is d, g -
    // 1 is f.
    const bool long_side = square_file(king_to) < 4;
    *rook_from = b->castle_rook[castle_index(colour, long_side)];
    *rook_to = king_to + (long_side ? 1 : -1);
}

// King and rook are both lifted before either is set down: either may land
// where the other stood, and the king may not move at all.
static void castle_move(Board* b, int me, int from, int to, uint64_t* key) {
    int rook_from, rook_to;
    rook_hop(b, me, to, &rook_from, &rook_to);
    const int king = b->squares[from];
    const int rook = colour_bit(me) | PIECE_ROOK_BIT;
    // Both indexes are read before anything is cleared, because the landing squares may overlap
    // the start squares and their entries are about to be overwritten.
    const int king_index = b->list_index[from], rook_index = b->list_index[rook_from];
    b->squares[from] = b->squares[rook_from] = EMPTY;
    b->list_index[from] = b->list_index[rook_from] = -1;
    b->squares[to] = (uint8_t)king;
    b->squares[rook_to] = (uint8_t)rook;
    b->list_index[to] = king_index;
    b->list_index[rook_to] = rook_index;
    b->piece_list[me][king_index] = to;
    b->piece_list[me][rook_index] = rook_to;
    // Clearing all lifted squares before setting the landing squares leaves a square that is in
    // both sets occupied.
    const uint64_t lifted = square_bit(from) | square_bit(rook_from), set = square_bit(to) | square_bit(rook_to);
    b->occupied = (b->occupied & ~lifted) | set;
    b->colour_occupied[me] = (b->colour_occupied[me] & ~lifted) | set;
    // If the king stays on its square, its two score terms cancel, and so do its two key terms
    // below.
    pst_add(b, king, from, -1);
    pst_add(b, king, to, +1);
    pst_add(b, rook, rook_from, -1);
    pst_add(b, rook, rook_to, +1);
    *key ^= piece_key(king, from) ^ piece_key(king, to) ^ piece_key(rook, rook_from) ^ piece_key(rook, rook_to);
}

// Puts back only squares and list entries; the caller copies occupancies, scores and keys from the
// Undo. The rook's squares come from the same rook_hop call as in castle_move, so both directions
// agree.
static void castle_unmove(Board* b, int me, int from, int to) {
    int rook_from, rook_to;
    rook_hop(b, me, to, &rook_from, &rook_to);
    const int king = b->squares[to];
    const int king_index = b->list_index[to], rook_index = b->list_index[rook_to];
    b->squares[to] = b->squares[rook_to] = EMPTY;
    b->list_index[to] = b->list_index[rook_to] = -1;
    b->squares[from] = (uint8_t)king;
    b->squares[rook_from] = (uint8_t)(colour_bit(me) | PIECE_ROOK_BIT);
    b->list_index[from] = king_index;
    b->list_index[rook_from] = rook_index;
    b->piece_list[me][king_index] = from;
    b->piece_list[me][rook_index] = rook_from;
}

void board_make_move(Board* b, int move, Undo* u) {
    const int me = b->side_to_move;
    const int opp = me ^ 1;
    const int from = move_from(move);
    const int to = move_to(move);
    const int piece = b->squares[from];
    // The current key is pushed onto key_history below, so a free slot must exist.
    assert(b->history_count < KEY_HISTORY_SIZE);

    // The capture fields are filled in only for a capture and pawn_index only for a promotion;
    // board_unmake_move reads them under the same conditions.
    u->captured = false;
    u->side_to_move = b->side_to_move;
    u->castle_rights = b->castle_rights;
    u->ep_square = b->ep_square;
    u->fifty_count = b->fifty_count;
    u->last_capture_square = b->last_capture_square;
    u->last_moved_piece = b->last_moved_piece;
    u->pst_opening = b->pst_opening;
    u->pst_endgame = b->pst_endgame;
    u->hash_key = b->hash_key;
    u->pawn_key = b->pawn_key;
    u->material_key = b->material_key;
    u->occupied = b->occupied;
    u->colour_occupied[WHITE] = b->colour_occupied[WHITE];
    u->colour_occupied[BLACK] = b->colour_occupied[BLACK];

    b->last_moved_piece = piece;
    // The stored key is that of the position before the move, not the one being reached.
    b->key_history[b->history_count++] = b->hash_key;
    b->side_to_move = opp;
    uint64_t key = b->hash_key ^ random64[RANDOM_TURN];

    // Masking with both squares covers a man leaving its start square as well as a capture landing
    // on one. The new rights are a subset of the old, so the XOR below selects just the rights
    // lost.
    int rights = b->castle_rights & b->castle_mask[from] & b->castle_mask[to];
    key ^= castle_key[b->castle_rights ^ rights];
    b->castle_rights = rights;

    // The old en-passant key must come out before a new square is set, or it would stay in the
    // hash for good.
    if (b->ep_square != 0) {
        key ^= ep_key_of_square(b->ep_square);
        b->ep_square = 0;
    }
    const bool pawn = piece_is_pawn(piece);
    if (pawn && (to - from == 32 || to - from == -32)) {
        int their_pawn = opp == WHITE ? WP : BP;
        // The square is recorded only when an enemy pawn stands beside the destination, so equal
        // positions do not hash differently over a capture that no pawn could make. For 0x58 to
        // 0x78 the square is 0x68, halfway.
        if (b->squares[to - 1] == their_pawn || b->squares[to + 1] == their_pawn) {
            b->ep_square = (from + to) / 2;
            key ^= ep_key_of_square(b->ep_square);
        }
    }
    // Castling and quiet piece moves count up; a capture resets the count further down.
    b->fifty_count = pawn ? 0 : b->fifty_count + 1;
    b->last_capture_square = 0;

    const int flags = move & MOVE_FLAGS;
    if (flags == MOVE_CASTLE) {
        castle_move(b, me, from, to, &key);
        // Castling neither captures nor changes pawns or material, so it skips the rest, but it
        // must store the key itself.
        b->hash_key = key;
        return;
    }
    // The man leaves `from` for `to`; a capture on `to` toggles that bit back below.
    const uint64_t move_bits = square_bit(from) | square_bit(to);
    b->occupied ^= move_bits;
    b->colour_occupied[me] ^= move_bits;
    // Flipping bit 4 moves one row, onto the pawn beside the capturer: 0x98 gives 0x88 for White,
    // 0x68 gives 0x78 for Black.
    const int capture_square = flags == MOVE_EN_PASSANT ? to ^ 0x10 : to;
    const int captured = b->squares[capture_square];
    if (captured != EMPTY) {
        int kind = kind12_of_piece[captured];
        u->captured = true;
        u->capture_square = capture_square;
        u->captured_piece = captured;
        // Must be read before list_remove, which sets this entry to -1.
        u->captured_index = b->list_index[capture_square];
        b->squares[capture_square] = EMPTY;
        // In en passant this clears the taken pawn's own square, as `to` was just set by the
        // mover's toggle.
        b->occupied ^= square_bit(capture_square);
        b->colour_occupied[opp] ^= square_bit(capture_square);
        list_remove(b, capture_square, captured);
        if (piece_is_pawn(captured)) {
            b->pawn_file_bits[opp][capture_square & 15] ^= pawn_rank_bit(opp, capture_square);
            b->pawn_key ^= piece_key(captured, capture_square);
        }
        b->man_count--;
        b->kind_count[kind]--;
        pst_add(b, captured, capture_square, -1);
        key ^= piece_key(captured, capture_square);
        // The key holds entries 0 to n - 1 for a kind with n men. Going from 2 to 1 removes entry
        // 1, which is the count after the decrement.
        b->material_key ^= material_key_entry(kind, b->kind_count[kind]);
        b->fifty_count = 0;
        // This is the destination even in en passant, where the taken pawn stood elsewhere.
        b->last_capture_square = to;
    }

    if (flags == MOVE_PROMOTE) {
        int pawn_kind = kind12_of_piece[piece];
        // Saved before the pawn leaves its list, so that unmake can put it back in the same place.
        u->pawn_index = b->list_index[from];
        b->squares[from] = EMPTY;
        list_remove(b, from, piece);
        b->pawn_file_bits[me][from & 15] ^= pawn_rank_bit(me, from);
        b->man_count--;
        b->kind_count[pawn_kind]--;
        pst_add(b, piece, from, -1);
        key ^= piece_key(piece, from);
        b->pawn_key ^= piece_key(piece, from);
        b->material_key ^= material_key_entry(pawn_kind, b->kind_count[pawn_kind]);

        int code = move_promote_piece(move);
        int kind = kind12_of_piece[code];
        int* list = b->piece_list[me];
        // Searches back from the end past men of lower code, so the new piece goes behind those of
        // equal or higher code. movegen_captures depends on this descending order, as it handles
        // each kind in its own loop.
        int place = b->piece_count[me];
        while (place > 0 && b->squares[list[place - 1]] < code) place--;
        b->squares[to] = code;
        list_insert(b, to, code, place);
        b->man_count++;
        b->kind_count[kind]++;
        pst_add(b, code, to, +1);
        key ^= piece_key(code, to);
        // The count has already gone up, so the entry added is count - 1: a first queen adds entry
        // 0.
        b->material_key ^= material_key_entry(kind, b->kind_count[kind] - 1);
        b->last_capture_square = to;
    } else {
        // The man keeps its list slot, so the king stays at index 0, where the generators expect
        // it. Any capture must be finished by now, since it clears the square and list index of
        // `to`.
        int index = b->list_index[from];
        b->squares[from] = EMPTY;
        b->list_index[from] = -1;
        b->squares[to] = piece;
        b->list_index[to] = index;
        if (pawn) {
            b->pawn_list[me][index] = to;
            // Each square has its own bit, so toggling works for a capture that changes file as
            // well as for a push.
            b->pawn_file_bits[me][from & 15] ^= pawn_rank_bit(me, from);
            b->pawn_file_bits[me][to & 15] ^= pawn_rank_bit(me, to);
            b->pawn_key ^= piece_key(piece, from) ^ piece_key(piece, to);
        } else {
            b->piece_list[me][index] = to;
        }
        const int16_t* a = pst[kind12_of_piece[piece]][sq64_of_square[from]];
        const int16_t* c = pst[kind12_of_piece[piece]][sq64_of_square[to]];
        b->pst_opening += c[0] - a[0];
        b->pst_endgame += c[1] - a[1];
        key ^= piece_key(piece, from) ^ piece_key(piece, to);

    }
    b->hash_key = key;
}

void board_unmake_move(Board* b, int move, const Undo* u) {
    // The mover comes from the Undo because the board still has the opponent to move.
    const int me = u->side_to_move;
    const int from = move_from(move);
    const int to = move_to(move);
    const int flags = move & MOVE_FLAGS;

    if (flags == MOVE_CASTLE) {
        castle_unmove(b, me, from, to);
    } else if (flags == MOVE_PROMOTE) {
        // The promoted piece is read from the board and taken out of the piece list before the
        // pawn returns to its saved index.
        int code = b->squares[to];
        list_remove(b, to, code);
        b->squares[to] = EMPTY;
        b->man_count--;
        b->kind_count[kind12_of_piece[code]]--;
        int pawn = me == WHITE ? WP : BP;
        b->squares[from] = pawn;
        list_insert(b, from, pawn, u->pawn_index);
        b->man_count++;
        b->kind_count[kind12_of_piece[pawn]]++;
        b->pawn_file_bits[me][from & 15] ^= pawn_rank_bit(me, from);
    } else {
        int piece = b->squares[to];
        int index = b->list_index[to];
        b->squares[to] = EMPTY;
        b->list_index[to] = -1;
        b->squares[from] = piece;
        b->list_index[from] = index;
        if (piece_is_pawn(piece)) {
            b->pawn_list[me][index] = from;
            b->pawn_file_bits[me][to & 15] ^= pawn_rank_bit(me, to);
            b->pawn_file_bits[me][from & 15] ^= pawn_rank_bit(me, from);
        } else {
            b->piece_list[me][index] = from;
        }
    }

    // Runs after the mover has left `to`, because an ordinary capture puts its victim back on that
    // square.
    if (u->captured) {
        int s = u->capture_square;
        int code = u->captured_piece;
        b->squares[s] = code;
        list_insert(b, s, code, u->captured_index);
        b->man_count++;
        b->kind_count[kind12_of_piece[code]]++;
        if (piece_is_pawn(code)) b->pawn_file_bits[me ^ 1][s & 15] ^= pawn_rank_bit(me ^ 1, s);
    }

    b->side_to_move = u->side_to_move;
    b->castle_rights = u->castle_rights;
    b->ep_square = u->ep_square;
    b->fifty_count = u->fifty_count;
    b->last_capture_square = u->last_capture_square;
    b->last_moved_piece = u->last_moved_piece;
    // Scores, keys and occupancies are copied back whole, so the steps above need not reverse
    // them.
    b->pst_opening = u->pst_opening;
    b->pst_endgame = u->pst_endgame;
    b->hash_key = u->hash_key;
    b->pawn_key = u->pawn_key;
    b->material_key = u->material_key;
    b->occupied = u->occupied;
    b->colour_occupied[WHITE] = u->colour_occupied[WHITE];
    b->colour_occupied[BLACK] = u->colour_occupied[BLACK];
    // Dropping the count is enough; the next move overwrites the old key.
    b->history_count--;
}

// Passes the turn without moving a man, so castling rights, lists, scores and the pawn and
// material keys stay valid and need no saving.
void board_make_null(Board* b, NullUndo* saved) {
    saved->side_to_move = b->side_to_move;
    saved->ep_square = b->ep_square;
    saved->fifty_count = b->fifty_count;
    saved->last_capture_square = b->last_capture_square;
    saved->last_moved_piece = b->last_moved_piece;
    saved->hash_key = b->hash_key;
    b->key_history[b->history_count++] = b->hash_key;
    b->side_to_move ^= 1;
    b->hash_key ^= random64[RANDOM_TURN];
    // An en-passant capture is open only to the immediate reply, so passing gives it up and takes
    // its key out of the hash.
    if (b->ep_square != 0) {
        b->hash_key ^= ep_key_of_square(b->ep_square);
        b->ep_square = 0;
    }
    b->fifty_count = 0;
    b->last_capture_square = 0;
    b->last_moved_piece = 0;
}

// Every move made since the null move must already be unmade, or the history count and restored
// state would not match the men on the board.
void board_unmake_null(Board* b, const NullUndo* saved) {
    b->history_count--;
    b->side_to_move = saved->side_to_move;
    b->ep_square = saved->ep_square;
    b->fifty_count = saved->fifty_count;
    b->last_capture_square = saved->last_capture_square;
    b->last_moved_piece = saved->last_moved_piece;
    b->hash_key = saved->hash_key;
}
