// orvtool imbalanceconfigs: every material configuration of the imbalance
// table as one CSV line, for the fit in tools/imbalance/fit.py. A line holds
// the counts, the linear balance, the men factors of the lookup, the classic
// bonuses at the current options and split into their terms, and the table
// entry as built split into its parameters: the entry is linear in the
// model's parameters (the blend toward the fixed rows included), so
// entry = const + sum of parameter * term, each term measured by setting that
// parameter alone.
#include <cstdio>

#include "board/board.h"
#include "eval/material.h"
#include "imbalance/check.h"
#include "imbalance/lookup.h"
#include "imbalance/model.h"
#include "tools/tools.h"

namespace {

constexpr int PARAMS = IMBALANCE_PARAM_COUNT;

// A parameter's term is read with this value, so that the model's integer
// divisions lose nothing that matters.
constexpr int PROBE = 1000;

int& parameter(ImbalanceModel* m, int i) { return m->*IMBALANCE_PARAMS[i]; }
int parameter_of(const ImbalanceModel& m, int i) { return m.*IMBALANCE_PARAMS[i]; }

void kind_counts(const ImbalanceSide& w, const ImbalanceSide& b, int kc[12]) {
    const int white[5] = {w.p, w.n, w.b, w.r, w.q}, black[5] = {b.p, b.n, b.b, b.r, b.q};
    const int kinds[5] = {KIND_WP, KIND_WN, KIND_WB, KIND_WR, KIND_WQ};
    for (int k = 0; k < 12; k++) kc[k] = 0;
    for (int i = 0; i < 5; i++) {
        kc[kinds[i]] = white[i];
        kc[kinds[i] + 1] = black[i];
    }
    kc[KIND_WK] = kc[KIND_BK] = 1;
}

}  // namespace

int tool_imbalanceconfigs(int argc, char** argv) {
    (void)argc;
    (void)argv;
    material_read_options();
    // The model with every parameter 0, and with each one alone at PROBE,
    // with their blends (each solved once).
    const ImbalanceModel zero = {};
    const ImbalanceBlend zero_blend = imbalance_blend_of(zero);
    ImbalanceModel probe[PARAMS];
    ImbalanceBlend probe_blend[PARAMS];
    for (int i = 0; i < PARAMS; i++) {
        probe[i] = zero;
        parameter(&probe[i], i) = PROBE;
        probe_blend[i] = imbalance_blend_of(probe[i]);
    }
    printf("index,wP,wN,wB,wR,wQ,bP,bN,bB,bR,bQ,lin_op,lin_eg,num,den,cls_op,cls_eg,entry");
    const char* classic[] = {"bishop_pair", "rook_pair", "queens", "exchange", "bare_king", "no_pieces"};
    for (const char* c : classic) printf(",cfo_%s,cfe_%s", c, c);
    for (int i = 0; i < PARAMS; i++) printf(",mc_%s,def_%s", IMBALANCE_PARAM_NAMES[i], IMBALANCE_PARAM_NAMES[i]);
    printf(",mc_const\n");
    for (uint32_t index = 0; index <= (uint32_t)IMBALANCE_LAST; index++) {
        ImbalanceSide w, b;
        imbalance_decode(index, &w, &b);
        int kc[12];
        kind_counts(w, b, kc);
        const int difference[IMB_KINDS] = {w.p - b.p, w.n - b.n, w.b - b.b, w.r - b.r, w.q - b.q};
        int lin_op = 0, lin_eg = 0;
        for (int k = 0; k < IMB_KINDS; k++) {
            lin_op += IMBALANCE_LINEAR[0][k] * difference[k];
            lin_eg += IMBALANCE_LINEAR[1][k] * difference[k];
        }
        ImbalanceLookup r;
        imbalance_lookup(&r, kc, 256);
        MaterialClassicTerms t;
        material_classic_terms(kc, &t);
        // The classic terms in the order of `classic`, opening and endgame
        // halves with the current option values.
        const int queen_term = rook_pair_endgame * t.queens / 2;
        const int ex_op = t.exchange * exchange_bonus_opening + 200 * t.bare_king + 35 * t.no_pieces;
        const int ex_eg = t.exchange * exchange_bonus_endgame + 200 * t.bare_king + 35 * t.no_pieces;
        const int cls_op = t.bishop_pair * bishop_pair_opening + queen_term + ex_op;
        const int cls_eg = t.bishop_pair * bishop_pair_endgame + t.rook_pair * rook_pair_endgame + queen_term + ex_eg;
        printf("%u,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", index, w.p, w.n, w.b, w.r, w.q, b.p, b.n,
               b.b, b.r, b.q, lin_op, lin_eg, r.numerator, r.denominator, cls_op, cls_eg, r.entry);
        const int terms_op[6] = {t.bishop_pair, 0, t.queens, t.exchange, t.bare_king, t.no_pieces};
        const int terms_eg[6] = {t.bishop_pair, t.rook_pair, t.queens, t.exchange, t.bare_king, t.no_pieces};
        for (int i = 0; i < 6; i++) printf(",%d,%d", terms_op[i], terms_eg[i]);
        const int base = imbalance_build_entry(zero, zero_blend, index);
        for (int i = 0; i < PARAMS; i++) {
            const double term = (imbalance_build_entry(probe[i], probe_blend[i], index) - base) / (double)PROBE;
            printf(",%.4f,%d", term, parameter_of(IMBALANCE_MODEL, i));
        }
        printf(",%d\n", base);
    }
    return 0;
}
