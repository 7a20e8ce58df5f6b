#!/usr/bin/env python3
"""Writes tests/data/perft960.txt: perft counts of Chess960 positions from the
referee (/usr/games/stockfish with UCI_Chess960 on), one "FEN;DEPTH;NODES" a
line like perft.txt. The positions are start positions by their standard
numbering (0..959), positions some random plies into such games, and a few
built by hand for the castling corner cases. Each position comes in the
rook file letters (HAha) and in X-FEN (KQkq naming the
outermost rook of a side, a file letter another one).
Run once; the tests read the file and never need the referee.

usage: make_chess960_perft.py [REFEREE] > tests/data/perft960.txt
"""
import random
import sys

from referee import Referee

# Kept below the perft test's node cap, so every line is used.
NODE_CAP = 2500000


def start_fen(number):
    """The start position of the standard numbering 0..959."""
    rank = [None] * 8
    n, b1 = divmod(number, 4)
    rank[2 * b1 + 1] = "B"
    n, b2 = divmod(n, 4)
    rank[2 * b2] = "B"
    n, q = divmod(n, 6)
    free = [i for i in range(8) if rank[i] is None]
    rank[free[q]] = "Q"
    knights = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)][n]
    free = [i for i in range(8) if rank[i] is None]
    for k in knights:
        rank[free[k]] = "N"
    free = [i for i in range(8) if rank[i] is None]
    for i, piece in zip(free, "RKR"):
        rank[i] = piece
    white = "".join(rank)
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w KQkq - 0 1" % (white.lower(), white)


def divide(ref, fen, depth):
    ref.send("position fen " + fen)
    ref.send("go perft %d" % depth)
    moves, total = [], None
    for line in ref.until("Nodes"):
        if ": " in line and not line.startswith("Nodes") and not line.startswith("info"):
            moves.append(line.split(":")[0].strip())
        if line.startswith("Nodes searched:"):
            total = int(line.split(":")[1])
    return moves, total


def file_letters(fen):
    """The same position with each castling right named by its rook's file."""
    fields = fen.split(" ")
    if fields[2] == "-":
        return fen
    rows = fields[0].split("/")

    def expand(row):
        out = ""
        for c in row:
            out += "." * int(c) if c.isdigit() else c
        return out

    letters = ""
    for c in fields[2]:
        white = c.isupper()
        row = expand(rows[7] if white else rows[0])
        king = row.index("K" if white else "k")
        rook = "R" if white else "r"
        if c in "KkQq":
            side = range(7, king, -1) if c in "Kk" else range(0, king)
            f = next(i for i in side if row[i] == rook)
        else:
            f = ord(c.lower()) - ord("a")
        letter = chr(ord("a") + f)
        letters += letter.upper() if white else letter
    fields[2] = letters
    return " ".join(fields)


def outer_letters(fen):
    """The same position in X-FEN: K, Q, k, q where the right's rook is the
    outermost one of its side, the file letter otherwise."""
    fields = fen.split(" ")
    if fields[2] == "-":
        return fen
    rows = fields[0].split("/")
    rights = []
    for c in file_letters(fen).split(" ")[2]:
        white = c.isupper()
        row = ""
        for ch in rows[7] if white else rows[0]:
            row += "." * int(ch) if ch.isdigit() else ch
        king = row.index("K" if white else "k")
        rook = "R" if white else "r"
        f = ord(c.lower()) - ord("a")
        side = range(f + 1, 8) if f > king else range(0, f)
        if any(row[i] == rook for i in side):
            letter = c
        else:
            letter = ("K" if f > king else "Q") if white else ("k" if f > king else "q")
        rights.append((not white, f < king, letter))
    fields[2] = "".join(letter for _, _, letter in sorted(rights))
    return " ".join(fields)


def lines_for(ref, fen, out):
    for depth in range(1, 7):
        _, total = divide(ref, fen, depth)
        if total > NODE_CAP:
            break
        for text in sorted({file_letters(fen), outer_letters(fen)}):
            out.append("%s;%d;%d" % (text, depth, total))


# Castling corner cases: the king or a rook already on its target square, a
# rook next to the king, castling through or into check, the rook's path
# blocked only by the king, a rook of the other side to take, and rights of
# an inner rook beside an outer one (a file letter in X-FEN too), and an
# enemy rook or queen on the rank that only the castling rook shielded.
HAND_MADE = [
    "1r4kr/8/8/8/8/8/8/1R4KR w KQkq - 0 1",
    "r1k3r1/8/8/8/8/8/8/R1K3R1 w KQkq - 0 1",
    "rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1",
    "2r1kr2/8/8/8/8/8/8/2R1KR2 w KQkq - 0 1",
    "4k3/8/8/8/8/8/8/2R1K1R1 w KQ - 0 1",
    "4k3/8/8/8/8/8/8/R5KR w KQ - 0 1",
    "4k3/8/8/8/8/5r2/8/1R2K2R w KQ - 0 1",
    "4k3/8/8/8/8/2r5/8/1R2K2R w KQ - 0 1",
    "4k3/8/8/8/8/6r1/8/1R2K2R w KQ - 0 1",
    "3rk3/8/8/8/8/8/8/R2K3R w KQ - 0 1",
    "1rkr4/8/8/8/8/8/8/1RKR4 b KQkq - 0 1",
    "r3k1r1/8/8/8/8/8/6b1/R3K1R1 w KQkq - 0 1",
    "5rkr/8/8/8/8/8/8/5RKR w KQkq - 0 1",
    "rkr5/8/8/8/8/8/8/RKR5 w KQkq - 0 1",
    "4k3/8/8/8/8/8/8/R1R1K2R w HC - 0 1",
    "r1r1k3/8/8/8/8/8/8/4K3 b c - 0 1",
    "1k1r2rr/8/8/8/8/8/8/1K1R2RR w Gg - 0 1",
    "4k3/8/8/8/8/8/8/rRK5 w B - 0 1",
    "4k3/8/8/8/8/8/8/qR1K4 w Q - 0 1",
    "1r2k3/8/8/8/8/8/8/RQK5 w A - 0 1",
]


def main():
    ref = Referee(sys.argv[1] if len(sys.argv) > 1 else "/usr/games/stockfish")
    ref.send("setoption name UCI_Chess960 value true")
    rng = random.Random(960)
    out = []
    numbers = [0, 1, 2, 100, 123, 191, 358, 518, 519, 600, 707, 900, 959] + rng.sample(range(960), 15)
    for number in numbers:
        lines_for(ref, start_fen(number), out)
    for _ in range(25):
        fen = start_fen(rng.randrange(960))
        for _ in range(rng.randrange(4, 25)):
            moves, _ = divide(ref, fen, 1)
            if not moves:
                break
            castles = [m for m in moves if len(m) == 4 and m[1] == m[3] and m[1] in "18" and m[0] != m[2]]
            move = rng.choice(castles if castles and rng.random() < 0.5 else moves)
            fen, _ = ref.show("fen %s moves %s" % (fen, move))
        lines_for(ref, fen, out)
    for fen in HAND_MADE:
        fen, _ = ref.show("fen " + fen)
        lines_for(ref, fen, out)
    ref.quit()
    print("\n".join(out))


if __name__ == "__main__":
    main()
