#!/usr/bin/python3
"""Fits material models to the referee's judgement of quiet positions and
compares them on held-back games.

  fit.py --data DATA.csv.gz --configs CONFIGS.csv [--folds 5] [--fold K ...]
         [--boot 2000] [--weight 100] [--write-model PARAMS.txt] [--only a,b,c,d]

DATA is the labelled position set of tools/imbalance/make-data.sh (one line a
position: the referee's score, our evaluation terms, the game and its fold).
CONFIGS is `orvtool imbalanceconfigs` (one line a material configuration: the
linear balance, the classic bonuses split into their terms, and the table
model's terms as built, that is after the blend toward the fixed rows).

Every variant predicts the evaluation with its own material term M in place
of the classic one (the rest of the evaluation stays as our engine computed
it) and is scored by the Kullback-Leibler divergence between the logistic of
the referee's score, p = 1 / (1 + exp(-cp / REFEREE_SCALE)), and the logistic
of the prediction with a scale k fitted for each variant. Variants:
  a   the classic bonuses as they are (k only)
  a'  a with one factor on the whole material balance (the material scale)
  b   the classic bonuses refitted (bishop pair, exchange bonus, bare-king
      terms, rook pair and queen term, opening and endgame where they have both)
  c   the imbalance table's model refitted (its parameters, the fixed rows
      kept), at "Material Imbalance" WEIGHT
  d   c with the model's further terms (knight pair, a bishop pair against no
      bishop, bishops and queens with own pawns, pieces for pawns)
Each fold's games are held back in turn: the variants are fitted on the
other folds and scored on that one; the paired bootstrap over the held-back
games gives a 95 % interval of each variant's loss minus b's. With
--write-model the chosen variant (c or d, the better held-back loss) is fitted
on all the data and its parameters are written for imbalance/model.h.

Uses numpy and scipy (Debian: python3-numpy, python3-scipy).
"""
import argparse
import csv
import gzip
import sys

import numpy as np
from scipy.optimize import minimize
from scipy.special import expit

# Centipawns of the referee's score per logistic unit: 400 / ln 10, so that
# the target reads like an expected score on the Elo scale.
REFEREE_SCALE = 400.0 / np.log(10.0)
# The table model's own terms (variant c); d adds the model's further terms.
CORE_TERMS = ["pair_base", "pair_per_pawn", "knight_per_pawn", "rook_per_pawn", "rook_pair", "queen_rook",
              "minors_for_rook", "trade", "no_pawns", "last_pawn", "bare_king"]
COUNTS = ["wP", "wN", "wB", "wR", "wQ", "bP", "bN", "bB", "bR", "bQ"]


def config_index(c):
    """The table's mixed-radix index (queens clamped to one); -1 when a count
    overflows its digit (such material keeps the classic bonuses)."""
    wP, wN, wB, wR, wQ, bP, bN, bB, bR, bQ = c
    if max(wN, wB, wR, bN, bB, bR) > 2 or max(wP, bP) > 8 or max(wQ, bQ) > 1:
        return -1
    return (wQ + 2 * bQ + 4 * wR + 12 * bR + 36 * wB + 108 * bB + 324 * wN + 972 * bN + 2916 * wP + 26244 * bP)


def load_configs(path):
    with open(path) as f:
        reader = csv.reader(f)
        header = next(reader)
        rows = [list(map(float, r)) for r in reader]
    a = np.array(rows)
    col = {name: i for i, name in enumerate(header)}
    size = int(a[:, col["index"]].max()) + 1
    table = np.zeros((size, a.shape[1]))
    table[a[:, col["index"]].astype(int)] = a
    return table, col, header


def load_data(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt") as f:
        reader = csv.reader(f)
        header = next(reader)
        col = {name: i for i, name in enumerate(header)}
        wanted = ["game", "fold", "cp", "material_op", "material_eg", "total_op", "total_eg", "phase", "mul_w",
                  "mul_b", "fifty", "eval"] + COUNTS
        rows = [[float(r[col[w]]) for w in wanted] for r in reader]
    a = np.array(rows)
    d = {w: a[:, i] for i, w in enumerate(wanted)}
    counts = a[:, len(wanted) - len(COUNTS):].astype(int)
    d["index"] = np.array([config_index(c) for c in counts])
    return d


class Positions:
    """What every variant shares: the evaluation without its material term,
    and the target."""

    def __init__(self, d, mask):
        self.rest_op = (d["total_op"] - d["material_op"])[mask]
        self.rest_eg = (d["total_eg"] - d["material_eg"])[mask]
        self.phase = d["phase"][mask]
        self.mul_w = d["mul_w"][mask] / 16.0
        self.mul_b = d["mul_b"][mask] / 16.0
        fifty = d["fifty"][mask]
        self.fade = np.where(fifty <= 68, 1.0, np.where(fifty > 100, 0.0, (100 - fifty) / 32.0))
        self.target = expit(d["cp"][mask] / REFEREE_SCALE)
        self.game = d["game"][mask].astype(int)
        self.index = d["index"][mask]
        self.n = int(mask.sum())


def entropy(t):
    t = np.clip(t, 1e-12, 1 - 1e-12)
    return t * np.log(t) + (1 - t) * np.log(1 - t)


class Variant:
    """M_op = base_op + F_op @ theta, M_eg likewise; theta[-1] is the scale k."""

    def __init__(self, name, pos, base_op, base_eg, f_op, f_eg, start, bounds=None):
        self.name, self.pos = name, pos
        self.base_op, self.base_eg, self.f_op, self.f_eg = base_op, base_eg, f_op, f_eg
        self.start = np.array(list(start) + [1.0])
        self.bounds = (bounds or [(None, None)] * len(start)) + [(0.05, 20.0)]

    def values(self, theta):
        p = self.pos
        m_op = self.base_op + self.f_op @ theta[:-1]
        m_eg = self.base_eg + self.f_eg @ theta[:-1]
        op, eg = p.rest_op + m_op, p.rest_eg + m_eg
        blended = (op * (256 - p.phase) + eg * p.phase) / 256.0
        factor = np.where(blended > 0, p.mul_w, p.mul_b) * p.fade
        return blended * factor, factor

    def predict(self, theta):
        """Each position's loss, with what the gradient needs."""
        value, factor = self.values(theta)
        q = np.clip(expit(theta[-1] * value / 100.0), 1e-12, 1 - 1e-12)
        t = self.pos.target
        return entropy(t) - (t * np.log(q) + (1 - t) * np.log(1 - q)), q, value, factor

    def losses(self, theta):
        return self.predict(theta)[0]

    def objective(self, theta):
        p = self.pos
        losses, q, value, factor = self.predict(theta)
        k = theta[-1]
        loss = np.mean(losses)
        r = (q - p.target) / p.n  # d loss / d (k * value / 100), averaged
        dv = r * k / 100.0 * factor
        w_op, w_eg = dv * (256 - p.phase) / 256.0, dv * p.phase / 256.0
        grad = np.empty_like(theta)
        grad[:-1] = self.f_op.T @ w_op + self.f_eg.T @ w_eg
        grad[-1] = np.sum(r * value / 100.0)
        return loss, grad

    def fit(self, smooth=None, strength=1e-3):
        objective = self.objective
        if smooth is not None:
            def objective(theta):
                loss, grad = self.objective(theta)
                value, g, _ = smooth.penalty(theta[:-1], strength)
                grad = grad.copy()
                grad[:-1] += g
                return loss + value, grad
        # The optimiser works in pawns (the scale k as it is): in centipawns the
        # gradient is so small that it stops at its tolerance near the start.
        unit = np.ones_like(self.start)
        unit[:-1] = 100.0
        bounds = [(None if lo is None else lo / u, None if hi is None else hi / u)
                  for (lo, hi), u in zip(self.bounds, unit)]

        def scaled(x):
            loss, grad = objective(x * unit)
            return loss, grad * unit
        res = minimize(scaled, self.start / unit, jac=True, method="L-BFGS-B", bounds=bounds,
                       options={"maxiter": 20000, "ftol": 1e-13, "gtol": 1e-10})
        return res.x * unit


def correction_scale(configs, col, index, weight):
    """What the lookup multiplies an entry by: the weight as the option gives it
    ((m * 256 + 50) / 100, a factor of 256), the men ratio, and the halving."""
    factor = (weight * 256 + 50) // 100 / 256.0
    return factor * configs[index, col["num"]] / np.maximum(configs[index, col["den"]], 1) / 2


def pick(table, col, names, index):
    return np.stack([table[index, col[n]] for n in names], axis=1) if names else np.zeros((len(index), 0))


def build_variants(pos, configs, col, header, weight):
    idx = pos.index
    lin_op, lin_eg = configs[idx, col["lin_op"]], configs[idx, col["lin_eg"]]
    cls_op, cls_eg = configs[idx, col["cls_op"]], configs[idx, col["cls_eg"]]
    zeros = np.zeros((pos.n, 0))
    v = {}
    v["a"] = Variant("a", pos, lin_op + cls_op, lin_eg + cls_eg, zeros, zeros, [])
    whole_op = (lin_op + cls_op)[:, None]
    whole_eg = (lin_eg + cls_eg)[:, None]
    v["a'"] = Variant("a'", pos, np.zeros(pos.n), np.zeros(pos.n), whole_op, whole_eg, [1.0], [(0.2, 5.0)])
    # The classic terms, each value a parameter starting from its default
    # (bishop pair 50 / 70, exchange bonus 20 / 20, rook pair and queen term 0,
    # the bare-king and no-pieces extras 200 and 35).
    def term(half, name):
        return configs[idx, col["cf%s_%s" % (half, name)]]
    nothing = np.zeros(pos.n)
    classic = [  # name, opening feature, endgame feature, start
        ("bishop_pair_op", term("o", "bishop_pair"), nothing, 50),
        ("bishop_pair_eg", nothing, term("e", "bishop_pair"), 70),
        ("rook_pair_eg", nothing, term("e", "rook_pair"), 0),
        ("queen_term", term("o", "queens"), term("e", "queens"), 0),
        ("exchange_op", term("o", "exchange"), nothing, 20),
        ("exchange_eg", nothing, term("e", "exchange"), 20),
        ("bare_king", term("o", "bare_king"), term("e", "bare_king"), 200),
        ("no_pieces", term("o", "no_pieces"), term("e", "no_pieces"), 35),
    ]
    f_op = np.stack([c[1] for c in classic], axis=1)
    f_eg = np.stack([c[2] for c in classic], axis=1)
    v["b"] = Variant("b", pos, lin_op, lin_eg, f_op, f_eg, [c[3] for c in classic])
    v["b"].terms = [c[0] for c in classic]
    # The table: correction = entry * weight / 256 * num / den / 2 in both halves.
    scale = correction_scale(configs, col, idx, weight)
    every = [n[3:] for n in header if n.startswith("mc_") and n != "mc_const"]
    const = configs[idx, col["mc_const"]] * scale
    for name, terms in (("c", [t for t in every if t in CORE_TERMS]), ("d", every)):
        g = pick(configs, col, ["mc_" + t for t in terms], idx) * scale[:, None]
        start = [configs[0, col["def_" + t]] for t in terms]
        v[name] = Variant(name, pos, lin_op + const, lin_eg + const, g, g, start)
        v[name].terms = terms
    return v


# What a man of each kind adds to the linear balance (opening, endgame), and
# the limits the built table is held to at "Material Imbalance" 100 (the sweep
# of `orvtool imbalancecheck`): a man added gains at least ADD_SHARE of its
# linear value; a trade of one man of a kind moves the balance by at most
# TRADE_CP (BARE_TRADE_CP where it leaves a bare king). At 200 the limits are
# in effect the same on the unscaled correction. MARGIN_CP leaves room for the
# lookup's integer divisions.
LINEAR = {"P": (70, 90), "N": (325, 315), "B": (325, 315), "R": (500, 500), "Q": (975, 975)}
ADD_SHARE = 0.5
TRADE_CP = {"P": 70, "N": 150, "B": 155, "R": 180, "Q": 170}
BARE_TRADE_CP = 500
MARGIN_CP = 3
RADIX = {"wQ": 1, "bQ": 2, "wR": 4, "bR": 12, "wB": 36, "bB": 108, "wN": 324, "bN": 972, "wP": 2916, "bP": 26244}
LIMIT = {"P": 8, "N": 2, "B": 2, "R": 2, "Q": 1}


class Smoothness:
    """The sweep's conditions as penalties on a table variant's parameters:
    the correction of every configuration is linear in them, so every change
    of one man is a difference of two such corrections."""

    def __init__(self, configs, col, terms, weight):
        n = configs.shape[0]
        counts = {c: configs[:, col[c]].astype(int) for c in COUNTS}
        scale = correction_scale(configs, col, np.arange(n), weight)
        self.g = np.stack([configs[:, col["mc_" + t]] for t in terms], axis=1) * scale[:, None]
        self.k = configs[:, col["mc_const"]] * scale
        first, second, sign, low, high = [], [], [], [], []
        index = np.arange(n)
        men = sum(counts[c] for c in COUNTS)
        white_men = sum(counts["w" + k] for k in "PNBRQ")
        black_men = men - white_men
        for kind in "PNBRQ":
            need = -(1 - ADD_SHARE) * min(LINEAR[kind]) + MARGIN_CP
            for side, sg in (("w", 1.0), ("b", -1.0)):
                m = counts[side + kind] < LIMIT[kind]
                first.append(index[m]), second.append(index[m] + RADIX[side + kind])
                sign.append(np.full(m.sum(), sg)), low.append(np.full(m.sum(), need)), high.append(np.full(m.sum(), np.inf))
            m = (counts["w" + kind] > 0) & (counts["b" + kind] > 0)
            bare = ((white_men == 1) | (black_men == 1))[m]
            bound = np.where(bare, BARE_TRADE_CP, TRADE_CP[kind]) - MARGIN_CP
            first.append(index[m]), second.append(index[m] - RADIX["w" + kind] - RADIX["b" + kind])
            sign.append(np.ones(m.sum())), low.append(-bound.astype(float)), high.append(bound.astype(float))
        self.first, self.second = np.concatenate(first), np.concatenate(second)
        self.sign, self.low, self.high = np.concatenate(sign), np.concatenate(low), np.concatenate(high)
        self.count = len(self.first)

    def penalty(self, theta, strength):
        corr = self.g @ theta + self.k
        change = self.sign * (corr[self.second] - corr[self.first])
        under = np.minimum(change - self.low, 0)
        over = np.maximum(change - self.high, 0)
        miss = under + over
        value = strength * np.sum(miss * miss)
        # d value / d corr, gathered per configuration
        r = 2 * strength * miss * self.sign
        per = np.bincount(self.second, weights=r, minlength=len(corr)) - np.bincount(self.first, weights=r,
                                                                                      minlength=len(corr))
        return value, self.g.T @ per, int(np.count_nonzero(miss))


def subset(pos, mask):
    s = Positions.__new__(Positions)
    for k, val in vars(pos).items():
        setattr(s, k, val[mask] if isinstance(val, np.ndarray) else val)
    s.n = int(mask.sum())
    return s


def bootstrap(diff, game, boot, rng):
    """95 % interval of the mean per-position difference, resampling games."""
    games, inverse = np.unique(game, return_inverse=True)
    sums = np.bincount(inverse, weights=diff)
    counts = np.bincount(inverse).astype(float)
    draws = rng.integers(0, len(games), size=(boot, len(games)))
    means = sums[draws].sum(axis=1) / counts[draws].sum(axis=1)
    return np.percentile(means, [2.5, 97.5])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--data", required=True)
    ap.add_argument("--configs", required=True)
    ap.add_argument("--folds", type=int, default=5)
    ap.add_argument("--fold", type=int, action="append",
                    help="hold back only this fold (repeatable), so that folds can run side by side")
    ap.add_argument("--boot", type=int, default=2000)
    ap.add_argument("--weight", type=int, default=100)
    ap.add_argument("--only", default="a,a',b,c,d")
    ap.add_argument("--write-model")
    ap.add_argument("--free", action="store_true", help="fit c and d without the sweep's conditions")
    ap.add_argument("--strength", type=float, default=1e-3, help="weight of the conditions' penalty")
    ap.add_argument("--max-cp", type=float, help="only positions the referee scores within this many centipawns")
    a = ap.parse_args()
    configs, col, header = load_configs(a.configs)
    d = load_data(a.data)
    usable = d["index"] >= 0
    if a.max_cp is not None:
        usable &= np.abs(d["cp"]) <= a.max_cp
    print("positions %d, in the table %d, games %d" % (len(usable), usable.sum(), len(np.unique(d["game"]))))
    pos = Positions(d, usable)
    fold = d["fold"][usable].astype(int)
    wanted = a.only.split(",")
    probe = build_variants(subset(pos, fold >= 0), configs, col, header, a.weight)
    smooth = {}
    if not a.free:
        for name in ("c", "d"):
            if name in wanted or a.write_model:
                smooth[name] = Smoothness(configs, col, probe[name].terms, a.weight)

    def fit_variant(v):
        return v.fit(smooth.get(v.name), a.strength)

    rows = []
    for f in (a.fold if a.fold else range(a.folds)):
        train, test = fold != f, fold == f
        rng = np.random.default_rng(1)  # each fold's draws the same whether it runs alone or after others
        variants_train = build_variants(subset(pos, train), configs, col, header, a.weight)
        variants_test = build_variants(subset(pos, test), configs, col, header, a.weight)
        losses = {}
        for name in wanted:
            if name not in variants_train:
                continue
            theta = fit_variant(variants_train[name])
            losses[name] = variants_test[name].losses(theta)
        line = {"fold": f, "n": int(test.sum())}
        for name, l in losses.items():
            line[name] = 1000 * l.mean()
            if name != "b" and "b" in losses:
                lo, hi = bootstrap(l - losses["b"], pos.game[test], a.boot, rng)
                line[name + "-b"] = (1000 * (l - losses["b"]).mean(), 1000 * lo, 1000 * hi)
        rows.append(line)
        print_row(line, wanted)
        sys.stdout.flush()
    if a.write_model:
        best = min((n for n in ("c", "d") if n in rows[0]), key=lambda n: sum(r[n] for r in rows))
        v = build_variants(pos, configs, col, header, a.weight)[best]
        theta = fit_variant(v)
        missed = smooth[best].penalty(theta[:-1], 1.0)[2] if best in smooth else 0
        with open(a.write_model, "w") as out:
            out.write("# variant %s fitted on all %d positions; k %.4f; held-back loss by fold %s; "
                      "conditions missed %d\n" % (best, pos.n, theta[-1], " ".join("%.2f" % r[best] for r in rows),
                                                   missed))
            for t, x in zip(v.terms, theta[:-1]):
                out.write("%s %.3f\n" % (t, x))
        print("model written to %s (variant %s)" % (a.write_model, best))


def print_row(line, wanted):
    parts = ["fold %d (%d positions):" % (line["fold"], line["n"])]
    for name in wanted:
        if name in line:
            parts.append("%s %.2f" % (name, line[name]))
    for name in wanted:
        key = name + "-b"
        if key in line:
            m, lo, hi = line[key]
            parts.append("%s %+.2f [%+.2f, %+.2f]" % (key, m, lo, hi))
    print("  ".join(parts))


if __name__ == "__main__":
    main()
