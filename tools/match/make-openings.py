#!/usr/bin/env python3
"""Makes a file of varied, nearly level start positions for engine matches.

Each candidate is a random sequence of legal moves from the initial position,
every move drawn uniformly from the list our own move generator gives
(`orvtool moves FEN`). The referee (/usr/games/stockfish, one thread) supplies
the FEN after the moves and evaluates the end position at a fixed depth; a line
is kept when the score is within the bound and no mate is seen, and when its
position (by `orvtool key`) is new.

Usage: tools/match/make-openings.py [--count N] [--plies N] [--depth D]
           [--max-cp CP] [--seed S] [--orvtool PATH] [--referee PATH] > FILE
"""
import argparse
import os
import random
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from referee import Referee  # noqa: E402


def run(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout.split()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=300)
    ap.add_argument("--plies", type=int, default=8)
    ap.add_argument("--depth", type=int, default=12)
    ap.add_argument("--max-cp", type=int, default=60)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--orvtool", default="build/tools/orvtool")
    ap.add_argument("--referee", default="/usr/games/stockfish")
    a = ap.parse_args()

    rng = random.Random(a.seed)
    referee = Referee(a.referee)
    kept, keys, tried = [], set(), 0
    while len(kept) < a.count:
        tried += 1
        moves = []
        fen = "startpos"
        while len(moves) < a.plies:
            legal = run(a.orvtool, "moves", fen)
            if not legal:
                break  # mated or stalemated on the way: no opening
            moves.append(rng.choice(legal))
            fen = referee.show("startpos moves " + " ".join(moves))[0]
        if len(moves) < a.plies or not run(a.orvtool, "moves", fen):
            continue
        key = run(a.orvtool, "key", "startpos", *moves)[0]
        if key in keys:
            continue
        score = referee.score("startpos moves " + " ".join(moves), a.depth)
        if score is None or abs(score) > a.max_cp:
            continue
        keys.add(key)
        kept.append(moves)
        print("kept %d of %d tried" % (len(kept), tried), file=sys.stderr)
    referee.quit()

    print("# Start positions for engine matches, one a line as moves in UCI text from the")
    print("# initial position; every line is played with both colours. Made by")
    print("# tools/match/make-openings.py --count %d --plies %d --depth %d --max-cp %d --seed %d:"
          % (a.count, a.plies, a.depth, a.max_cp, a.seed))
    print("# each move drawn at random from our move generator's legal moves, the end")
    print("# position kept when the referee (/usr/games/stockfish, depth %d, one thread)" % a.depth)
    print("# scores it within %d centipawns for the side to move, duplicates by position" % a.max_cp)
    print("# key removed. %d lines kept of %d random lines tried." % (len(kept), tried))
    for moves in kept:
        print(" ".join(moves))


if __name__ == "__main__":
    main()
