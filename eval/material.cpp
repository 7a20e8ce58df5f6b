/*
 * Turns a board's piece counts into one MaterialInfo record and manages the per-thread tables that
 * cache those records. material_comp_info condenses each side into a SideMaterial, and the static
 * rule functions then judge one side against the other, so most rules are written once and called
 * with the sides swapped. The weights are globals shared by all threads, and stored records depend
 * on them, so a changed option empties the tables. material_init comes first and leaves no table
 * behind; material_alloc must follow before material_get probes.
 */
#include "eval/material.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "imbalance/tune.h"
#include "shell/option.h"
#include "shell/output.h"

MaterialTable material_tables[MATERIAL_THREADS];

// These hold until the first material_read_options. A weight is a factor of 256, so 256 leaves the
// balance unchanged; the bonuses are plain centipawns.
int material_weight = 256;
int exchange_bonus_opening = 20;
int exchange_bonus_endgame = 20;
int bishop_pair_opening = 50;
int bishop_pair_endgame = 70;
// Also sets the queen term in material_comp_info, half of it per queen of difference, so 0
// switches both off.
int rook_pair_endgame = 0;
int imbalance_weight = 0;

// Opening values of the pieces, used by the exchange rules.
constexpr int MINOR_VALUE = 325;
constexpr int ROOK_VALUE = 500;
constexpr int QUEEN_VALUE = 975;

// Snapshots the weights before and after the reading and compares the two, so an option that
// leaves them all alone costs no cached work.
void material_read_options() {
    // Both arrays must list the same globals in the same order. A weight missing here could change
    // without the tables being emptied, leaving stale balances in them.
    const int before[] = {material_weight,     exchange_bonus_opening, exchange_bonus_endgame, bishop_pair_opening,
                          bishop_pair_endgame, rook_pair_endgame,      imbalance_weight};
    material_weight = option_weight(option_get_int("Material"));
    exchange_bonus_opening = option_get_int("Velk Exchange Bonus");
    // One option drives both halves of the exchange bonus.
    exchange_bonus_endgame = exchange_bonus_opening;
    bishop_pair_opening = option_get_int("Bishop Pair Opening");
    bishop_pair_endgame = option_get_int("Bishop Pair Endgame");
    rook_pair_endgame = option_get_int("Rook Pair Endgame");
    imbalance_weight = option_exists("Material Imbalance") ? option_weight(option_get_int("Material Imbalance")) : 0;
    const int after[] = {material_weight,     exchange_bonus_opening, exchange_bonus_endgame, bishop_pair_opening,
                         bishop_pair_endgame, rook_pair_endgame,      imbalance_weight};
    // Only the tuning build has a table that options rebuild.
    const bool table_changed = imbalance_tune_read_options();
    // The cached slots hold values computed under the old weights: a search
    // would mix them with fresh ones. setoption never runs during a search.
    if (memcmp(before, after, sizeof before) != 0 || table_changed) {
        // Covers all slots, including threads that have no table yet; for those material_clear
        // only resets the counters.
        for (int i = 0; i < MATERIAL_THREADS; i++) material_clear(i);
    }
}

void material_init() {
    material_read_options();
    for (int i = 0; i < MATERIAL_THREADS; i++) {
        // Only a change of thread count brings us here again; the old memory is not reused.
        free(material_tables[i].table);
        // A null pointer makes material_clear skip the slot and the free in material_alloc a
        // no-op. Nothing may probe the slot until material_alloc has run.
        material_tables[i].table = nullptr;
        material_tables[i].size = 0;
        material_tables[i].mask = 0;
        material_tables[i].used = 0;
    }
}

// Calling it again replaces the tables of these threads and loses their contents; tables of higher
// threads stay as they were.
void material_alloc(int threads) {
    if (threads < 1) threads = 1;
    if (threads > MATERIAL_THREADS) threads = MATERIAL_THREADS;
    for (int i = 0; i < threads; i++) {
        MaterialTable* t = &material_tables[i];
        free(t->table);
        t->size = MATERIAL_TABLE_SIZE;
        // Works as an index mask only because the size is a power of two: 16384 slots give the low
        // 14 bits of the key.
        t->mask = MATERIAL_TABLE_SIZE - 1;
        t->table = (MaterialInfo*)malloc(sizeof(MaterialInfo) * MATERIAL_TABLE_SIZE);
        if (t->table == nullptr) {
            error_send("my_malloc(): malloc(): %s\n", strerror(errno));
            exit(EXIT_FAILURE);
        }
        // malloc leaves the memory unset, and a leftover lock could pass for a hit. Zeroing makes
        // each lock 0, the mark of an empty slot.
        material_clear(i);
    }
}

void material_clear(int thread) {
    MaterialTable* t = &material_tables[thread];
    if (t->table != nullptr) memset(t->table, 0, sizeof(MaterialInfo) * t->size);
    t->used = 0;
    t->probes = 0;
    t->hits = 0;
    t->computations = 0;
    t->overwrites = 0;
}

// Counts of one side, with the derived sums the rules speak of.
struct SideMaterial {
    int p, n, b, r, q;
    int minors, pieces, total, weight;
    int value;  // opening piece value, for the exchange rules
};

// Adding the colour to a white kind must give the same kind of that colour, so this relies on how
// the kinds are numbered.
static SideMaterial side_material(const int* kc, int colour) {
    SideMaterial s;
    s.p = kc[KIND_WP + colour];
    s.n = kc[KIND_WN + colour];
    s.b = kc[KIND_WB + colour];
    s.r = kc[KIND_WR + colour];
    s.q = kc[KIND_WQ + colour];
    s.minors = s.n + s.b;
    s.pieces = s.minors + s.r + s.q;
    s.total = s.pieces + s.p;
    // Minor 1, rook 2, queen 4: the same scale the phase uses. Pawns count in total but not in
    // weight, pieces or value.
    s.weight = s.minors + 2 * s.r + 4 * s.q;
    s.value = MINOR_VALUE * s.minors + ROOK_VALUE * s.r + QUEEN_VALUE * s.q;
    return s;
}

// The recogniser code; split first on the two totals so that most positions
// leave after one comparison.
static int recog_code(const SideMaterial& w, const SideMaterial& b) {
    // Also keeps the switch key unique: without the limit of two, (0, 3) would give 3 and be taken
    // for (1, 0).
    if (w.total > 2 || b.total > 2 || w.total + b.total > 3) return MAT_NONE;
    switch (w.total * 3 + b.total) {
    case 0: return MAT_KK;
    case 1:  // (0, 1)
        if (b.b == 1) return MAT_KKB;
        if (b.n == 1) return MAT_KKN;
        if (b.p == 1) return MAT_KKP;
        return MAT_NONE;
    case 2:  // (0, 2)
        if (b.b == 1 && b.p == 1) return MAT_KKBP;
        if (b.n == 1 && b.p == 1) return MAT_KKNP;
        return MAT_NONE;
    case 3:  // (1, 0)
        if (w.b == 1) return MAT_KBK;
        if (w.n == 1) return MAT_KNK;
        if (w.p == 1) return MAT_KPK;
        return MAT_NONE;
    case 4:  // (1, 1)
        if (w.q == 1 && b.q == 1) return MAT_KQKQ;
        if (w.q == 1 && b.p == 1) return MAT_KQKP;
        if (w.p == 1 && b.q == 1) return MAT_KPKQ;
        if (w.r == 1 && b.r == 1) return MAT_KRKR;
        if (w.r == 1 && b.p == 1) return MAT_KRKP;
        if (w.p == 1 && b.r == 1) return MAT_KPKR;
        if (w.b == 1 && b.b == 1) return MAT_KBKB;
        if (w.b == 1 && b.p == 1) return MAT_KBKP;
        if (w.p == 1 && b.b == 1) return MAT_KPKB;
        if (w.n == 1 && b.n == 1) return MAT_KNKN;
        if (w.n == 1 && b.p == 1) return MAT_KNKP;
        if (w.p == 1 && b.n == 1) return MAT_KPKN;
        return MAT_NONE;
    case 5:  // (1, 2)
        if (w.r == 1 && b.r == 1 && b.p == 1) return MAT_KRKRP;
        if (w.b == 1 && b.b == 1 && b.p == 1) return MAT_KBKBP;
        return MAT_NONE;
    case 6:  // (2, 0)
        if (w.b == 1 && w.p == 1) return MAT_KBPK;
        if (w.n == 1 && w.p == 1) return MAT_KNPK;
        return MAT_NONE;
    case 7:  // (2, 1)
        if (w.r == 1 && w.p == 1 && b.r == 1) return MAT_KRPKR;
        if (w.b == 1 && w.p == 1 && b.b == 1) return MAT_KBPKB;
        return MAT_NONE;
    }
    return MAT_NONE;
}

// Scale factor of `me`'s winning chances against `opp`, in sixteenths.
static int side_mul(const SideMaterial& me, const SideMaterial& opp) {
    // With two or more pawns the winning chances are never reduced, whatever the pieces.
    if (me.p >= 2) return 16;
    if (me.p == 0) {
        if (me.weight == 1) return 0;  // a lone minor cannot mate
        // Two knights cannot force mate on a bare king; an enemy pawn leaves a slight chance,
        // since it can spare the defender from stalemate.
        if (me.weight == 2 && me.n == 2) return (opp.pieces == 0 && opp.p > 0) ? 1 : 0;
        if (me.weight == 2 && me.b == 2 && opp.weight == 1 && opp.n == 1) return 8;
        // Without pawns, a lead of at most one minor is nearly worthless. Rook against bishop is 2
        // - 1 = 1, giving 2; queen against rook is 4 - 2 = 2, giving 16. Beyond the force of one
        // queen or two rooks the factor stays full.
        if (me.weight - opp.weight <= 1) return (me.r + 2 * me.q <= 2) ? 2 : 16;
        return 16;
    }
    // One pawn.
    if (opp.minors == 0 && opp.r == 0) return 16;
    // The defender can give a piece for the last pawn, a minor if it has one, else a rook. Rook
    // and pawn against rook and bishop: 3 - 1 = 2 remains, the lead is 0 and the factor 8. Against
    // a lone rook nothing remains, the lead is 2 and the factor 16.
    int opp_weight = opp.minors > 0 ? opp.weight - 1 : opp.weight - 2;  // the piece it may give up
    if (me.weight == 1 || (me.weight == 2 && me.n == 2)) return 4;
    if (me.weight - opp_weight <= 1) return (me.r + 2 * me.q <= 2) ? 8 : 16;
    return 16;
}

static int side_cflags(const SideMaterial& me, const SideMaterial& opp) {
    int flags = 0;
    if (me.n == 0 && me.r == 0 && me.q == 0 && me.p >= 1) {
        flags |= CFLAG_BISHOPS_ONLY;
        // No bishop at all qualifies too, so a side with only pawns facing a piece gets both
        // flags.
        if (me.b <= 1 && opp.pieces >= 1) flags |= CFLAG_ONE_BISHOP;
    }
    if (me.n == 1 && me.p == 1 && me.b == 0 && me.r == 0 && me.q == 0 && opp.pieces >= 1)
        flags |= CFLAG_KNP;
    if (opp.q >= 1 && opp.pieces >= 2) flags |= CFLAG_KING_DANGER;
    return flags;
}

// Is `me` ahead in material in the sense that trading pieces helps it?
static bool material_ahead(const SideMaterial& me, const SideMaterial& opp) {
    const int u = me.value, v = opp.value;
    if (u > v && me.pieces > opp.pieces) {
        // Each full 200 of lead allows one more knight than the opponent has. A clean extra knight
        // is 325 ahead, 325 / 200 = 1, so it counts.
        if (me.n <= opp.n + (u - v) / 200) return true;
        if (u > v + 300 && me.n + me.pieces >= opp.n + 3) return true;
        if (u > v + 100 && me.n + me.pieces >= opp.n + 5) return true;
        if (u > v + 500) return true;
        if (u >= 1475 && u > v + 300) return true;
        if (me.p == 0) return false;
        if (u > v + 300) {
            if (me.p >= opp.p + 2) return me.n <= opp.n + 1 || me.pieces >= 3;
            return (me.n <= opp.n + 1 && me.p > opp.p) || (me.n <= opp.n && me.p >= opp.p);
        }
        if (u > v + 100) {
            // Bishop and knight against a rook lead by 650 - 500 = 150 and arrive here if they
            // have a pawn. With equal pawns they count as ahead; if the rook's side has two pawns
            // more, its total is larger and they do not.
            if (me.total < opp.total) return false;
            if (me.n <= opp.n + 1) return true;
            return me.p >= opp.p + 2 && me.pieces >= 3;
        }
        return me.p > opp.p && me.n <= opp.n;
    }
    // Reached without a lead in both value and piece count, as when two bishops and a knight meet
    // a queen, 975 each. Three pieces against one pass this test, but the knight then requires
    // more pawns than the opponent.
    if (me.pieces < opp.pieces + 2) return false;
    return me.n - opp.n <= me.pieces - 3 || (me.p > opp.p && me.n - opp.n <= me.pieces - 2);
}

// Bonus of the side that is ahead, before the sign of that side is applied.
static int exchange_extra(const SideMaterial& me, const SideMaterial& opp) {
    // Against a bare king two bishops reach 650 and qualify. Two knights also make 650 but need
    // 750, so they fall through to the 35 below.
    if (opp.total == 0 && (me.r + me.q > 0 || me.value >= 100 * (me.n / 2) + 650)) return 200;
    if (opp.total == opp.p && me.pieces >= 1) return 35;
    return 0;
}

// Applies the same rules as the classic branch of material_comp_info, without the weights; a rule
// changed in one place must change in the other.
void material_classic_terms(const int kind_count[12], MaterialClassicTerms* out) {
    const SideMaterial w = side_material(kind_count, WHITE);
    const SideMaterial b = side_material(kind_count, BLACK);
    out->bishop_pair = (w.b >= 2) - (b.b >= 2);
    out->rook_pair = (w.r >= 2 && b.r < 2) - (b.r >= 2 && w.r < 2);
    out->queens = w.q - b.q;
    const bool white_ahead = material_ahead(w, b), black_ahead = material_ahead(b, w);
    out->exchange = out->bare_king = out->no_pieces = 0;
    // A trade bonus needs exactly one side ahead; otherwise the three exchange terms stay 0.
    if (white_ahead == black_ahead) return;
    const int sign = white_ahead ? 1 : -1;
    const int extra = white_ahead ? exchange_extra(w, b) : exchange_extra(b, w);
    out->exchange = sign;
    // Recognises the extra by its value, so these two numbers must match what exchange_extra
    // returns.
    if (extra == 200) out->bare_king = sign;
    if (extra == 35) out->no_pieces = sign;
}

void material_comp_info(MaterialInfo* info, const Board* board) {
    const int* kc = board->kind_count;
    const SideMaterial w = side_material(kc, WHITE);
    const SideMaterial b = side_material(kc, BLACK);

    // material_get sets the real lock after this returns; a record computed directly keeps 0.
    info->lock = 0;
    info->recog = (uint8_t)recog_code(w, b);

    int flags = 0;
    const bool no_heavy_or_pawn = w.p + w.r + w.q + b.p + b.r + b.q == 0;
    if (no_heavy_or_pawn && (w.minors + b.minors <= 1 || info->recog == MAT_KBKB)) flags |= MAT_FLAG_RECOG_DRAW;
    // These endings can be won or drawn depending on the squares, which the counts do not show, so
    // the flag only permits a draw answer.
    if (info->recog == MAT_KPK || info->recog == MAT_KKP || info->recog == MAT_KBPK || info->recog == MAT_KKBP)
        flags |= MAT_FLAG_RECOG_DRAW;
    if (w.n + w.r + w.q + b.n + b.r + b.q == 0 && w.b == 1 && b.b == 1 && w.p - b.p <= 2 && b.p - w.p <= 2)
        flags |= MAT_FLAG_OPP_BISHOPS;
    info->flags = (uint8_t)flags;

    info->mul[WHITE] = (uint8_t)side_mul(w, b);
    info->mul[BLACK] = (uint8_t)side_mul(b, w);
    // side_mul alone would give 2 to both sides here.
    if (info->recog == MAT_KRKR || info->recog == MAT_KQKQ) info->mul[WHITE] = info->mul[BLACK] = 0;

    info->cflags[WHITE] = (uint8_t)side_cflags(w, b);
    info->cflags[BLACK] = (uint8_t)side_cflags(b, w);

    // The full set makes 8 + 2 * 4 + 4 * 2 = 24, so p starts at 0. Promoted pieces could push it
    // below, hence the clamp. With both queens gone p is 8 and the phase (2048 + 12) / 24 = 85.
    int p = 24 - (w.minors + b.minors) - 2 * (w.r + b.r) - 4 * (w.q + b.q);
    if (p < 0) p = 0;
    const int phase = (p * 256 + 12) / 24;
    info->phase = (int16_t)phase;

    int pawns_left = 16 - w.p - b.p;
    if (pawns_left < 0) pawns_left = 0;
    const int q = 16 * pawns_left;
    const int t = phase + q;
    // Mixes the mean of the two phases with their probabilistic sum, half and half. No pieces but
    // all pawns: t = 256, q = 0, giving (256 + 512) / 4 = 192; with the pawns gone as well, (512 +
    // 512) / 4 = 256.
    info->combined_phase = (t + 2 * (t - (q * phase + 128) / 256)) / 4;

    int opening = MINOR_VALUE * (w.minors - b.minors) + ROOK_VALUE * (w.r - b.r) + QUEEN_VALUE * (w.q - b.q) +
                  70 * (w.p - b.p);
    int endgame = 315 * (w.minors - b.minors) + ROOK_VALUE * (w.r - b.r) + QUEEN_VALUE * (w.q - b.q) +
                  90 * (w.p - b.p);

    // When the imbalance table applies it has already adjusted both halves, and adding the classic
    // bonuses would count the same features twice.
    if (!material_imbalance(kc, &opening, &endgame)) {
        if (w.b >= 2) {
            opening += bishop_pair_opening;
            endgame += bishop_pair_endgame;
        }
        if (b.b >= 2) {
            opening -= bishop_pair_opening;
            endgame -= bishop_pair_endgame;
        }
        if (w.r >= 2 && b.r < 2) endgame += rook_pair_endgame;
        if (b.r >= 2 && w.r < 2) endgame -= rook_pair_endgame;
        const int queen_term = rook_pair_endgame * (w.q - b.q) / 2;
        opening += queen_term;
        endgame += queen_term;

        const bool white_ahead = material_ahead(w, b);
        const bool black_ahead = material_ahead(b, w);
        if (white_ahead && !black_ahead) {
            // A rook against a bare king, with default weights and no table applied: 500 + 20 +
            // 200 = 720 in both halves.
            const int extra = exchange_extra(w, b);
            opening += exchange_bonus_opening + extra;
            endgame += exchange_bonus_endgame + extra;
        } else if (black_ahead && !white_ahead) {
            const int extra = exchange_extra(b, w);
            opening -= exchange_bonus_opening + extra;
            endgame -= exchange_bonus_endgame + extra;
        }
    }

    // The weight comes last so that it scales the bonuses too. Multiplying before dividing keeps
    // the precision, and the result must fit 16 bits.
    info->opening = (int16_t)(opening * material_weight / 256);
    info->endgame = (int16_t)(endgame * material_weight / 256);
}
