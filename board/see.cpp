// Static exchange evaluation. The board is never changed: men taken in the
// exchange stay on their squares, so men behind them are found by the x-ray
// step when the man in front leaves.
#include "board/see.h"

#include "board/attack.h"
#include "board/move.h"

namespace {

constexpr int KING_VALUE = 10000;
constexpr int PAWN_VALUE = 100;
constexpr int QUEEN_VALUE = 975;
constexpr int PROMOTION_GAIN = QUEEN_VALUE - PAWN_VALUE;

// Attackers of one side, sorted by piece code, highest first: the last entry
// is the cheapest attacker and is taken first.
struct AttackerList {
    int count;
    int square[16];
};

struct SeeState {
    const Board* board;
    int target;
    AttackerList lists[2];
};

void list_insert(SeeState* st, int colour, int s) {
    AttackerList* list = &st->lists[colour];
    if (list->count == 16) return;
    const uint8_t* sq = st->board->squares;
    int code = sq[s];
    int i = list->count;
    while (i > 0 && sq[list->square[i - 1]] < code) {
        list->square[i] = list->square[i - 1];
        i--;
    }
    list->square[i] = s;
    list->count++;
}

// A man leaves `a`: a slider standing behind it on the line to the target joins its side.
void xray(SeeState* st, int a) {
    int d = line_step(st->target - a);
    if (d == 0) return;
    const uint8_t* sq = st->board->squares;
    int x = a - d;
    while (sq[x] == EMPTY) x -= d;
    int code = sq[x];
    if (code & slider_mask_of_step(d)) list_insert(st, (code & PIECE_BLACK_BIT) ? BLACK : WHITE, x);
}

// Inlined: it runs twice per exchange and the call cost shows.
[[gnu::always_inline]] inline void collect(SeeState* st, int colour) {
    const Board* b = st->board;
    const uint8_t* sq = b->squares;
    int t = st->target;
    for (const int* p = b->piece_list[colour]; *p != 0; p++) {
        if (piece_attacks(b, sq[*p], *p, t)) list_insert(st, colour, *p);
    }
    int pawn = colour == WHITE ? WP : BP;
    int behind = t - pawn_step(colour);
    if (sq[behind + 1] == pawn) list_insert(st, colour, behind + 1);
    if (sq[behind - 1] == pawn) list_insert(st, colour, behind - 1);
}

int see_recapture(SeeState* st, int colour, int value) {
    AttackerList* list = &st->lists[colour];
    if (list->count == 0) return 0;
    int a = list->square[--list->count];
    xray(st, a);
    if (value == KING_VALUE) return KING_VALUE;
    int v = value_of_piece[st->board->squares[a]];
    if (v == PAWN_VALUE && on_back_rank[st->target]) {
        value += PROMOTION_GAIN;
        v = QUEEN_VALUE;
    }
    int gain = value - see_recapture(st, colour ^ 1, v);
    return gain > 0 ? gain : 0;
}

}  // namespace

int see_move(int move, const Board* board) {
    const int from = move_from(move);
    const int to = move_to(move);
    const uint8_t* sq = board->squares;
    // A castling whose king stays put or lands on its own rook's square takes
    // nothing, and its target is safe once it is legal.
    if (move_is_castle(move) && sq[to] != EMPTY) return 0;
    const int piece = sq[from];
    const int me = (piece & PIECE_BLACK_BIT) ? BLACK : WHITE;
    const int opp = me ^ 1;

    SeeState st;
    st.board = board;
    st.target = to;
    st.lists[0].count = st.lists[1].count = 0;

    int on_square = value_of_piece[piece];
    if (move_is_promotion(move)) on_square = value_of_piece[move_promote_piece(move)];
    xray(&st, from);

    int gain = value_of_piece[sq[to]];
    if (move_is_promotion(move)) gain += on_square - PAWN_VALUE;
    if (move_is_en_passant(move)) {
        gain += PAWN_VALUE;
        xray(&st, to ^ 0x10);
    }

    collect(&st, opp);
    if (st.lists[opp].count == 0) return gain;
    collect(&st, me);
    AttackerList* mine = &st.lists[me];
    for (int i = 0; i < mine->count; i++) {
        if (mine->square[i] == from) {
            for (int j = i; j < mine->count - 1; j++) mine->square[j] = mine->square[j + 1];
            mine->count--;
            break;
        }
    }

    AttackerList* theirs = &st.lists[opp];
    int a = theirs->square[--theirs->count];
    xray(&st, a);
    int reply;
    if (on_square == KING_VALUE) {
        reply = KING_VALUE;
    } else {
        int v = value_of_piece[sq[a]];
        int r = on_square;
        if (v == PAWN_VALUE && on_back_rank[to]) {
            r += PROMOTION_GAIN;
            v = QUEEN_VALUE;
        }
        reply = r - see_recapture(&st, me, v);
        if (reply < 0) reply = 0;
    }
    return gain - reply;
}
