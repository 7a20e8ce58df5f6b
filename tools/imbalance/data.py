#!/usr/bin/env python3
"""Planning and assembly for tools/imbalance/make-data.sh (standard library only).

  data.py unbalanced-count --games N --batch B --opponents K --every E
      How many unbalanced start positions the plan uses: one per game pair.
  data.py plan --games N --batch B --opponents A,B,... --every E --wide FILE
          --unbalanced FILE --out DIR
      Writes DIR/plan.txt ("BATCH OPPONENT KIND" a line) and each batch's
      openings DIR/games/batch-NNNN.openings. Batch b plays opponent b mod K;
      every E-th round of K batches starts from the unbalanced positions, the
      others from the wide openings, each batch taking the next B/2 lines of its
      file (played with both colours), so the wide lines are spread evenly and
      every unbalanced position is played once with each colour.
  data.py assemble --dir DIR --orvtool PATH --out FILE.csv.gz
      Reads the labelled chunks DIR/labels/*.csv in order, counts the statuses,
      adds our evaluation terms for the kept positions (`orvtool --orvane
      evalterms`, the table off: the classic material), checks that the
      documented recomputation gives back blended, scaled and eval, and writes
      the CSV with fold = game mod 5. Prints the figures, also to DIR/summary.txt.
"""
import argparse
import collections
import gzip
import os
import subprocess
import sys


def plan_kinds(games, batch, opponents, every):
    count = (games + batch - 1) // batch
    return [(b, opponents[b % len(opponents)], "unbalanced" if (b // len(opponents)) % every == every - 1 else "wide")
            for b in range(count)]


def lines_of(path):
    with open(path) as f:
        return [l.strip() for l in f if l.strip() and not l.lstrip().startswith("#")]


def cmd_unbalanced_count(a):
    kinds = plan_kinds(a.games, a.batch, ["x"] * a.opponents, a.every)
    print(sum(1 for _, _, k in kinds if k == "unbalanced") * (a.batch // 2))


def cmd_plan(a):
    opponents = a.opponents.split(",")
    if a.batch % 2:
        sys.exit("data.py: the batch size must be even (each opening is played with both colours)")
    pools = {"wide": lines_of(a.wide), "unbalanced": lines_of(a.unbalanced)}
    used = {"wide": 0, "unbalanced": 0}
    pairs = a.batch // 2
    os.makedirs(os.path.join(a.out, "games"), exist_ok=True)
    with open(os.path.join(a.out, "plan.txt"), "w") as plan:
        for b, opponent, kind in plan_kinds(a.games, a.batch, opponents, a.every):
            pool = pools[kind]
            chosen = [pool[(used[kind] + i) % len(pool)] for i in range(pairs)]
            used[kind] += pairs
            with open(os.path.join(a.out, "games", "batch-%04d.openings" % b), "w") as f:
                f.write("\n".join(chosen) + "\n")
            plan.write("%04d %s %s\n" % (b, opponent, kind))


def c_div(a, b):
    """Integer division truncating toward zero, as C++ does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def recompute(op, eg, phase, mul_w, mul_b, fifty):
    """blended, scaled, eval from the halves, as orvtool evalterms documents."""
    blended = c_div(op * (256 - phase) + eg * phase, 256)
    v = blended
    if mul_w < 16 and v > 0:
        v = c_div(v * mul_w, 16)
    if mul_b < 16 and v < 0:
        v = -c_div(-v * mul_b, 16)
    scaled = v
    n = 100 - fifty
    if n < 32:
        v = 0 if n < 0 else c_div(n * v, 32)
    return blended, scaled, v


def game_counts(d):
    """Games per opponent and start kind, and the terminations, from the plan and the PGNs."""
    games = collections.Counter()
    ends = collections.Counter()
    with open(os.path.join(d, "plan.txt")) as plan:
        for line in plan:
            b, opponent, kind = line.split()
            path = os.path.join(d, "games", "batch-%s.pgn" % b)
            if not os.path.exists(path):
                continue
            with open(path) as f:
                for l in f:
                    if l.startswith("[Event "):
                        games[(opponent, kind)] += 1
                    elif l.startswith("[Termination "):
                        t = l[len('[Termination "'):].rstrip().rstrip(']').rstrip('"')
                        natural = t in ("checkmate", "stalemate", "fifty-move rule", "threefold repetition",
                                        "insufficient material", "maximum length")
                        ends[t if natural else t.split(" ")[0] + " ... (fault)"] += 1
    return games, ends


def cmd_assemble(a):
    label_dir = os.path.join(a.dir, "labels")
    chunks = sorted(f for f in os.listdir(label_dir) if f.endswith(".csv"))
    status = collections.Counter()
    kept = []
    candidates_by_opponent = collections.Counter()
    for name in chunks:
        with open(os.path.join(label_dir, name)) as f:
            for line in f:
                cols = line.rstrip("\n").split(",")
                game, white, black, start, ply, result, fen, cp, best, st = cols
                status[st] += 1
                opponent = black if white == "orvane" else white
                candidates_by_opponent[opponent] += 1
                if st == "ok":
                    kept.append((int(game), opponent, "unbalanced" if start == "fen" else "wide", ply, fen, cp,
                                 result, best))
    fens = os.path.join(a.dir, "kept-fens.txt")
    with open(fens, "w") as f:
        for row in kept:
            f.write(row[4] + "\n")
    run = subprocess.run([a.orvtool, "--orvane", "evalterms", fens], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("data.py: orvtool evalterms failed: " + run.stderr)
    term_lines = run.stdout.splitlines()
    header = term_lines[0].split(",")
    if len(term_lines) - 1 != len(kept):
        sys.exit("data.py: %d term lines for %d positions" % (len(term_lines) - 1, len(kept)))
    col = {name: i for i, name in enumerate(header)}
    differ = collections.Counter()
    kept_by = collections.Counter()
    part = a.out + ".part"
    with gzip.open(part, "wt") as out:
        out.write("game,fold,opponent,start,ply,fen,cp,result,best," + ",".join(header[1:]) + "\n")
        for row, tl in zip(kept, term_lines[1:]):
            t = tl.split(",")
            if t[0] != row[4]:
                sys.exit("data.py: evalterms out of step at " + row[4])
            v = {name: int(t[i]) for name, i in col.items() if name != "fen"}
            # The classic material swapped for itself: total - material + material.
            op = v["total_op"] - v["material_op"] + v["material_op"]
            eg = v["total_eg"] - v["material_eg"] + v["material_eg"]
            got = recompute(op, eg, v["phase"], v["mul_w"], v["mul_b"], v["fifty"])
            for name, value in zip(("blended", "scaled", "eval"), got):
                if value != v[name]:
                    differ[name] += 1
            game, opponent, start, ply, fen, cp, result, best = row
            kept_by[(opponent, start)] += 1
            out.write("%d,%d,%s,%s,%s,%s,%s,%s,%s,%s\n" % (game, game % 5, opponent, start, ply, fen, cp, result, best,
                                                           ",".join(t[1:])))
    os.replace(part, a.out)

    games, ends = game_counts(a.dir)
    lines = []
    lines.append("games per opponent and start:")
    for key in sorted(games):
        lines.append("  %-8s %-10s %6d games, %7d positions kept" % (key[0], key[1], games[key], kept_by[key]))
    lines.append("  total %d games" % sum(games.values()))
    lines.append("game ends:")
    for t, n in ends.most_common():
        lines.append("  %-40s %6d" % (t, n))
    total = sum(status.values())
    lines.append("candidates labelled %d" % total)
    for st, n in status.most_common():
        lines.append("  %-10s %7d (%.1f%%)" % (st, n, 100.0 * n / total if total else 0))
    lines.append("kept %d positions from %d games" % (len(kept), len(set(r[0] for r in kept))))
    folds = collections.Counter(r[0] % 5 for r in kept)
    lines.append("folds: " + " ".join("%d:%d" % (k, folds[k]) for k in range(5)))
    lines.append("classic recompute: blended differs %d, scaled differs %d, eval differs %d of %d" %
                 (differ["blended"], differ["scaled"], differ["eval"], len(kept)))
    lines.append("written %s" % a.out)
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    with open(os.path.join(a.dir, "summary.txt"), "w") as f:
        f.write(text)
    return 1 if differ else 0


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="cmd", required=True)
    c = sub.add_parser("unbalanced-count")
    c.add_argument("--games", type=int, required=True)
    c.add_argument("--batch", type=int, required=True)
    c.add_argument("--opponents", type=int, required=True)
    c.add_argument("--every", type=int, required=True)
    p = sub.add_parser("plan")
    p.add_argument("--games", type=int, required=True)
    p.add_argument("--batch", type=int, required=True)
    p.add_argument("--opponents", required=True)
    p.add_argument("--every", type=int, required=True)
    p.add_argument("--wide", required=True)
    p.add_argument("--unbalanced", required=True)
    p.add_argument("--out", required=True)
    s = sub.add_parser("assemble")
    s.add_argument("--dir", required=True)
    s.add_argument("--orvtool", required=True)
    s.add_argument("--out", required=True)
    a = ap.parse_args()
    if a.cmd == "unbalanced-count":
        cmd_unbalanced_count(a)
    elif a.cmd == "plan":
        cmd_plan(a)
    else:
        sys.exit(cmd_assemble(a))


if __name__ == "__main__":
    main()
