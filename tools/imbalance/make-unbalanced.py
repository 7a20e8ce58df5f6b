#!/usr/bin/env python3
"""Makes an openings file of material-unbalanced start positions, one FEN a line.

Each candidate takes a base position, either the initial position or the end
position of a line of the wide openings file, and removes men from one or both
sides after a recipe (a minor for three pawns, the exchange, the queen for a
rook and a minor, ...), now and then with an even trade on top (both queens,
a rook each, a minor each, two pawns each) so that the imbalances reach the
middlegame and the endgame too. Which men go is drawn at random among those of
the kind; kings stay. Castling rights that lost their rook are dropped, the
en-passant square is cleared, the half-move clock set to 0.

A candidate is kept when our board module accepts it (`orvtool moves FEN`: the
side not to move is not in check) and finds legal moves, the side to move is
not in check (the referee's "d"), the position is new, and the referee
(/usr/games/stockfish, one thread, a cleared hash, fixed depth) scores it
within the bound with no mate. Candidates are drawn from the seed alone and
judged in order, so the same seed and referee give the same file.

Usage: make-unbalanced.py --count N [--wide FILE] [--seed S] [--depth D]
           [--max-cp CP] [--jobs J] [--orvtool PATH] [--referee PATH] > FILE
"""
import argparse
import concurrent.futures
import os
import random
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from referee import Referee  # noqa: E402

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"

# (white loses, black loses); "m" is a minor piece, knight or bishop. Each is
# also used with the colours swapped.
RECIPES = [
    ("p", ""),            # a missing pawn
    ("pp", "p"),          # a pawn down, fewer pawns
    ("m", "ppp"),         # a minor for three pawns
    ("m", "pp"),          # a minor for two pawns
    ("r", "m"),           # the exchange
    ("r", "mp"),          # the exchange for a pawn
    ("q", "rm"),          # the queen for a rook and a minor
    ("q", "rr"),          # the queen for two rooks
    ("q", "mmm"),         # the queen for three minors
    ("q", "rp"),          # the queen for a rook and a pawn
    ("mm", "rp"),         # two minors for a rook and a pawn
    ("mm", "r"),          # two minors for a rook
    ("r", "mpp"),         # a rook for a minor and two pawns
    ("nn", "bb"),         # the bishop pair against the knight pair
    ("n", "b"),           # bishop and knight against two bishops
    ("b", "n"),           # bishop and knight against two knights
    ("rr", "q"),          # two rooks for the queen
    ("qp", "rm"),         # the queen and a pawn for a rook and a minor
]
# Even trades made on top of the recipe now and then.
TRADES = ["q", "r", "m", "pp", "rm", "qr"]


def board_of(placement):
    rows = []
    for row in placement.split("/"):
        squares = []
        for c in row:
            squares.extend(["."] * int(c) if c.isdigit() else [c])
        rows.append(squares)
    return rows  # rows[0] is rank 8


def placement_of(rows):
    out = []
    for squares in rows:
        text, empty = "", 0
        for c in squares:
            if c == ".":
                empty += 1
            else:
                text += (str(empty) if empty else "") + c
                empty = 0
        out.append(text + (str(empty) if empty else ""))
    return "/".join(out)


def remove(rows, white, kinds, rng):
    """Removes one man of each kind letter for that colour; False when one is missing."""
    for k in kinds:
        letters = "nb" if k == "m" else k
        if white:
            letters = letters.upper()
        spots = [(r, f) for r in range(8) for f in range(8) if rows[r][f] in letters]
        if not spots:
            return False
        r, f = rng.choice(spots)
        rows[r][f] = "."
    return True


def castling(rows, rights):
    keep = ""
    for right, king, rook in (("K", (7, 4, "K"), (7, 7, "R")), ("Q", (7, 4, "K"), (7, 0, "R")),
                              ("k", (0, 4, "k"), (0, 7, "r")), ("q", (0, 4, "k"), (0, 0, "r"))):
        if right in rights and rows[king[0]][king[1]] == king[2] and rows[rook[0]][rook[1]] == rook[2]:
            keep += right
    return keep or "-"


def candidate(base, rng):
    """A FEN with men removed from the base FEN, and a short description, or None."""
    fields = base.split()
    rows = board_of(fields[0])
    lose_w, lose_b = rng.choice(RECIPES)
    if rng.random() < 0.5:
        lose_w, lose_b = lose_b, lose_w
    what = "w-%s b-%s" % (lose_w or "0", lose_b or "0")
    if rng.random() < 0.35:
        trade = rng.choice(TRADES)
        lose_w += trade
        lose_b += trade
        what += " trade %s" % trade
    if not remove(rows, True, lose_w, rng) or not remove(rows, False, lose_b, rng):
        return None
    fen = "%s %s %s - 0 %s" % (placement_of(rows), fields[1], castling(rows, fields[2]), fields[5])
    return fen, what


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, required=True)
    ap.add_argument("--wide", default="tools/match/openings-wide.txt")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--depth", type=int, default=10)
    ap.add_argument("--max-cp", type=int, default=250)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--start-share", type=float, default=0.25)
    ap.add_argument("--orvtool", default="build/tools/orvtool")
    ap.add_argument("--referee", default="/usr/games/stockfish")
    a = ap.parse_args()

    local = threading.local()
    referees = []
    lock = threading.Lock()

    def referee():
        if not hasattr(local, "r"):
            local.r = Referee(a.referee)
            with lock:
                referees.append(local.r)
        return local.r

    lines = []
    with open(a.wide) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                lines.append(line)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs)
    bases = list(pool.map(lambda moves: referee().show("startpos moves " + moves)[0], lines))
    if any(b is None for b in bases):
        sys.exit("make-unbalanced: the referee gave no FEN")

    # None: refused, else the FEN's description and score.
    def judge(item):
        fen, what = item
        run = subprocess.run([a.orvtool, "moves", fen], capture_output=True, text=True)
        if run.returncode != 0 or not run.stdout.split():
            return None
        r = referee()
        shown, check = r.show("fen " + fen)
        if shown is None or check:
            return None
        cp = r.score("fen " + fen, a.depth)
        if cp is None or abs(cp) > a.max_cp:
            return None
        return cp

    rng = random.Random(a.seed)
    kept, seen, tried = [], set(), 0
    block = max(16, 4 * a.jobs)
    while len(kept) < a.count:
        items = []
        while len(items) < block:
            base = START if rng.random() < a.start_share else rng.choice(bases)
            c = candidate(base, rng)
            tried += 1
            if c is None:
                continue
            key = " ".join(c[0].split()[:4])
            if key in seen:
                continue
            seen.add(key)
            items.append(c)
        for (fen, what), cp in zip(items, pool.map(judge, items)):
            if cp is not None and len(kept) < a.count:
                kept.append((fen, what, cp))
        print("kept %d of %d tried" % (len(kept), tried), file=sys.stderr)
    pool.shutdown()
    for r in referees:
        r.quit()

    print("# Material-unbalanced start positions, one FEN a line. Made by")
    print("# tools/imbalance/make-unbalanced.py --count %d --seed %d --depth %d --max-cp %d:" %
          (a.count, a.seed, a.depth, a.max_cp))
    print("# men removed from the initial position (share %.2f) or from the end positions of" % a.start_share)
    print("# %s, kept when legal, the side to move not in check, and scored within" % a.wide)
    print("# %d cp by the referee at depth %d. %d kept of %d drawn." % (a.max_cp, a.depth, len(kept), tried))
    for fen, what, cp in kept:
        print("# %s, %+d cp for the side to move" % (what, cp))
        print(fen)


if __name__ == "__main__":
    main()
