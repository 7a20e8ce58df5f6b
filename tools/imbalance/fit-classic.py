#!/usr/bin/python3
"""Fits the imbalance table's model to the classic material bonuses, the ones
"Material Imbalance" 0 evaluates with (bishop pair, rook pair, queen term,
exchange bonus with its bare-king and no-pieces extras, at their defaults), so
that the table at "Material Imbalance" 100 plays as near them as the model
allows: the start of the tuning in play (spsa.py).

  fit-classic.py --orvtool BUILD/tools/orvtool [--configs CONFIGS.csv]
                 [--write tools/imbalance/spsa-start.txt]
                 [--tune-orvtool BUILD-tune/tools/orvtool]

Over every configuration of the table, the correction the lookup adds at 100
(the entry times the men ratio, halved) is fitted by least squares to the
classic bonuses' opening and endgame values; the entry is linear in the
model's parameters, the blend toward the fixed rows included (`orvtool
imbalanceconfigs` gives each parameter's term, or CONFIGS.csv made by it).
The values are rounded and clipped to the parameters' ranges; where their
table fails `orvtool imbalancecheck` (at 100 and 200) they are pulled back
toward the built values until it passes. Prints the values and the residual
(root mean square and largest, in centipawns, over both halves) of the fit,
of the values kept, of the built values and of no correction at all. With
--tune-orvtool (orvtool of the tuning build) it also gives the residual of the
table that build makes from the values kept, with the lookup's integer scaling.

Uses numpy (Debian: python3-numpy).
"""
import argparse
import csv
import io
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spsa  # noqa: E402  (the parameters, the value files and the sweep)


def load_configs(orvtool, path):
    if path:
        text = open(path).read()
    else:
        text = subprocess.run([orvtool, "imbalanceconfigs"], check=True, capture_output=True, text=True).stdout
    reader = csv.reader(io.StringIO(text))
    header = next(reader)
    data = np.array([list(map(float, row)) for row in reader])
    return {name: data[:, i] for i, name in enumerate(header)}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--orvtool", required=True)
    ap.add_argument("--configs", help="`orvtool imbalanceconfigs` output, instead of running it")
    ap.add_argument("--write", help="write the values kept to this file (NAME VALUE lines)")
    ap.add_argument("--tune-orvtool", help="orvtool of the tuning build, for the residual of the table itself")
    a = ap.parse_args()

    params = spsa.read_params(a.orvtool)
    names = [p[0] for p in params]
    built = np.array([p[1] for p in params], dtype=float)
    lo = np.array([p[2] for p in params], dtype=float)
    hi = np.array([p[3] for p in params], dtype=float)
    col = load_configs(a.orvtool, a.configs)

    # correction = (const + terms @ theta) * num / den / 2 at weight 100 (a
    # factor of exactly 1); configurations without men give no correction.
    scale = np.where(col["den"] > 0, col["num"] / np.maximum(col["den"], 1) / 2.0, 0.0)
    terms = np.stack([col["mc_" + n] for n in names], axis=1) * scale[:, None]
    const = col["mc_const"] * scale
    target_op, target_eg = col["cls_op"], col["cls_eg"]
    # Both halves get the same correction: the least squares of both is that of their mean.
    mean = (target_op + target_eg) / 2.0
    theta, *_ = np.linalg.lstsq(terms, mean - const, rcond=None)

    def residual(values):
        corr = const + terms @ values
        r = np.concatenate([corr - target_op, corr - target_eg])
        return np.sqrt(np.mean(r * r)), np.max(np.abs(r))

    kept = spsa.integer_point(theta, lo, hi)
    check = spsa.OrvtoolCheck(a.orvtool, names)
    point, halved = spsa.pull_back(built, kept.astype(float), lo, hi, check)
    kept_final = spsa.integer_point(point, lo, hi)

    print("configurations %d" % len(scale))
    print("%-18s %10s %8s %6s %8s" % ("parameter", "fit", "kept", "built", "range"))
    for i, n in enumerate(names):
        print("%-18s %10.2f %8d %6d %4d..%d" % (n, theta[i], kept_final[i], built[i], lo[i], hi[i]))
    for label, values in (("fit", theta), ("rounded and clipped", kept.astype(float)),
                          ("kept", kept_final.astype(float)), ("built", built), ("no correction", None)):
        if values is None:
            r = np.concatenate([target_op, target_eg])
            rms, worst = np.sqrt(np.mean(r * r)), np.max(np.abs(r))
        else:
            rms, worst = residual(values)
        print("residual of %-20s rms %6.2f cp, largest %7.1f cp" % (label + ":", rms, worst))
    if a.tune_orvtool:
        args = [a.tune_orvtool, "--orvane"]
        for n, v in zip(names, kept_final):
            args += ["--option", "Tune %s=%d" % (n, v)]
        text = subprocess.run(args + ["imbalanceconfigs"], check=True, capture_output=True, text=True).stdout
        reader = csv.reader(io.StringIO(text))
        header = next(reader)
        at = {name: i for i, name in enumerate(header)}
        rows = np.array([[float(r[at["entry"]]), float(r[at["num"]]), float(r[at["den"]])] for r in reader])
        entry, num, den = rows[:, 0], rows[:, 1], rows[:, 2]
        # The lookup at 100: entry * num / den, then halved, each truncating.
        corr = np.where(den > 0, np.trunc(np.trunc(entry * num / np.maximum(den, 1)) / 2), 0.0)
        r = np.concatenate([corr - target_op, corr - target_eg])
        print("residual of %-20s rms %6.2f cp, largest %7.1f cp" % ("the table built:", np.sqrt(np.mean(r * r)),
                                                                    np.max(np.abs(r))))
    if halved == 0:
        print("the rounded values pass imbalancecheck at 100 and 200")
    else:
        print("the rounded values fail imbalancecheck; pulled back toward the built values (the step halved %d "
              "times)" % halved)
    if a.write:
        rms, worst = residual(kept_final.astype(float))
        spsa.write_values(a.write, names, kept_final,
                          "The start of the tuning in play: tools/imbalance/fit-classic.py, the model fitted by\n"
                          "least squares to the classic bonuses over every configuration, rounded, within the\n"
                          "ranges and imbalancecheck's limits. Residual rms %.2f cp, largest %.1f cp." %
                          (rms, worst))
        print("written to %s" % a.write)


if __name__ == "__main__":
    main()
