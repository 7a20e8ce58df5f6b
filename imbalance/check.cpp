/*
 * Sweeps every configuration an imbalance table can index and tests that the corrected balance
 * behaves like material. Each index is decoded into two sides, a man is added to one side or taken
 * from both in place, and the balance is computed again and compared with the one before. Counts
 * of faults and the worst cases gather in the result, which is reset at the start and judged once
 * at the end. The table is only read, so candidate entries can be checked as well as built ones.
 */
#include "imbalance/check.h"

#include <cstdio>

#include "board/board.h"
#include "imbalance/lookup.h"

ImbalanceBalance imbalance_balance(const int32_t* table, const ImbalanceSide& w, const ImbalanceSide& b, int weight) {
    ImbalanceBalance out;
    // Knights and bishops are pooled and priced at the knight's value, which works only while both
    // kinds have equal linear values in each half.
    const int minors = w.n + w.b - b.n - b.b;
    int numerator = 0, denominator = 0;
    imbalance_men_ratio(w, b, &numerator, &denominator);
    // One correction serves both halves. With entry 71 for full material against a missing bishop
    // at weight 256, 71 * 14940 / 16340 gives 64, halved to 32, so the opening balance is 325 + 32
    // = 357.
    const int correction = imbalance_scale(table[imbalance_index_of(w, b)], weight, numerator, denominator);
    for (int h = 0; h < 2; h++) {
        const int* v = IMBALANCE_LINEAR[h];
        out.half[h] = v[IMB_PAWN] * (w.p - b.p) + v[IMB_KNIGHT] * minors + v[IMB_ROOK] * (w.r - b.r) +
                      v[IMB_QUEEN] * (w.q - b.q) + correction;
    }
    return out;
}

uint32_t imbalance_mirror_index(uint32_t index) {
    ImbalanceSide w, b;
    imbalance_decode(index, &w, &b);
    // Swapping the sides and encoding again gives the mirror: index 1, a lone white queen, becomes
    // 2.
    return imbalance_index_of(b, w);
}

void imbalance_config_text(uint32_t index, char* text, int size) {
    ImbalanceSide s[2];
    imbalance_decode(index, &s[0], &s[1]);
    // A valid index needs at most 16 letters a side, 3 for the separator and the terminator, 36
    // bytes in all.
    char buffer[48];
    int n = 0;
    for (int c = 0; c < 2; c++) {
        if (c == 1) buffer[n++] = ' ', buffer[n++] = 'v', buffer[n++] = ' ';
        buffer[n++] = 'K';
        // This order must match the letters "QRBNP" below, which is not the order of the IMB_
        // kinds.
        const int counts[5] = {s[c].q, s[c].r, s[c].b, s[c].n, s[c].p};
        for (int k = 0; k < 5; k++)
            for (int i = 0; i < counts[k]; i++) buffer[n++] = "QRBNP"[k];
    }
    buffer[n] = '\0';
    snprintf(text, (size_t)size, "%s", buffer);
}

namespace {

// The count of one kind, to change it in place.
int* count_of(ImbalanceSide* s, int kind) {
    switch (kind) {
    case IMB_PAWN: return &s->p;
    case IMB_KNIGHT: return &s->n;
    case IMB_BISHOP: return &s->b;
    case IMB_ROOK: return &s->r;
    default: return &s->q;
    }
}

// The largest count the index holds for a kind.
int count_limit(int kind) { return kind == IMB_PAWN ? 8 : kind == IMB_QUEEN ? 1 : 2; }

void note_case(ImbalanceCase* c, uint32_t index, int side, int half, int before, int after, int permille) {
    c->found = true;
    c->index = index;
    c->side = side;
    c->half = half;
    c->before = before;
    c->after = after;
    c->permille = permille;
}

}  // namespace

void imbalance_check(const int32_t* table, int weight, const ImbalanceLimits& limits, ImbalanceCheck* out) {
    *out = ImbalanceCheck{};
    out->weight = weight;
    out->limits = limits;
    for (const ImbalanceFixed& f : IMBALANCE_FIXED) {
        out->fixed_faults += table[imbalance_index_of(f.white, f.black)] != f.entry;
        out->fixed_faults += table[imbalance_index_of(f.black, f.white)] != -f.entry;
    }
    for (uint32_t index = 0; index < (uint32_t)IMBALANCE_SIZE; index++) {
        const uint32_t mirror = imbalance_mirror_index(index);
        // A bad pair is counted twice, once from each of its two indexes.
        if (table[index] != -table[mirror] || (mirror == index && table[index] != 0)) {
            if (out->antisymmetry_faults++ == 0) out->first_antisymmetry_fault = index;
        }
        ImbalanceSide s[2];
        imbalance_decode(index, &s[WHITE], &s[BLACK]);
        const ImbalanceBalance before = imbalance_balance(table, s[WHITE], s[BLACK], weight);
        for (int kind = 0; kind < IMB_KINDS; kind++) {
            // One man more for either side, where the index holds it.
            for (int side = WHITE; side <= BLACK; side++) {
                int* count = count_of(&s[side], kind);
                // One more would run into the next digit: a third white rook adds 12, the same as
                // one black rook.
                if (*count >= count_limit(kind)) continue;
                ++*count;
                const ImbalanceBalance after = imbalance_balance(table, s[WHITE], s[BLACK], weight);
                // The count is restored at once, because later changes start from the same
                // configuration as `before`.
                --*count;
                out->additions++;
                // Balances are white minus black, so black's are negated to make a gain positive
                // for either side.
                const int sign = side == WHITE ? 1 : -1;
                bool dropped = false, short_of = false;
                for (int h = 0; h < 2; h++) {
                    const int from = sign * before.half[h], to = sign * after.half[h];
                    const int linear = IMBALANCE_LINEAR[h][kind];
                    const int permille = (int)((int64_t)(to - from) * 1000 / linear);
                    dropped |= to < from;
                    // With a limit of 500, a pawn worth 70 must gain 35 in the opening: 34 gives
                    // 34000 < 35000 and is short.
                    short_of |= (int64_t)(to - from) * 1000 < (int64_t)limits.add_permille * linear;
                    ImbalanceCase* worst = &out->add_worst[kind];
                    if (!worst->found || permille < worst->permille)
                        note_case(worst, index, side, h, from, to, permille);
                }
                out->add_drops += dropped;
                out->add_short += short_of;
            }
            // One man less for each side.
            int* wc = count_of(&s[WHITE], kind);
            int* bc = count_of(&s[BLACK], kind);
            if (*wc == 0 || *bc == 0) continue;
            --*wc, --*bc;
            // The linear terms cancel when both sides lose the same kind, so any movement comes
            // from the correction alone and is equal in both halves.
            const ImbalanceBalance after = imbalance_balance(table, s[WHITE], s[BLACK], weight);
            ++*wc, ++*bc;
            out->trades++;
            // The counts are already restored here, so a total of 1 means the trade took that
            // side's last man.
            const bool bare = s[WHITE].p + s[WHITE].n + s[WHITE].b + s[WHITE].r + s[WHITE].q == 1 ||
                              s[BLACK].p + s[BLACK].n + s[BLACK].b + s[BLACK].r + s[BLACK].q == 1;
            ImbalanceCase* worst = bare ? &out->bare_trade_worst : &out->trade_worst[kind];
            bool over = false;
            for (int h = 0; h < 2; h++) {
                const int moved = after.half[h] - before.half[h];
                const int size = moved < 0 ? -moved : moved;
                over |= size > (bare ? limits.bare_trade_cp : limits.trade_cp[kind]);
                const int worst_size = worst->after - worst->before;
                if (!worst->found || size > (worst_size < 0 ? -worst_size : worst_size))
                    note_case(worst, index, WHITE, h, before.half[h], after.half[h], 0);
            }
            out->trade_over += over;
        }
    }
    out->passed = out->fixed_faults == 0 && out->antisymmetry_faults == 0 && out->add_short == 0 &&
                  out->add_drops == 0 && out->trade_over == 0;
}
