"""The referee engine (/usr/games/stockfish) over UCI, for the tools that make
start positions: its FEN of a position, whether the side to move is in check,
and its score at a fixed depth. A position is given as the text after
"position ": "startpos moves e2e4 ..." or "fen ...".
"""
import subprocess
import sys


class Referee:
    def __init__(self, path):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name Threads value 1")
        self.send("setoption name Hash value 16")
        self.send("isready")
        self.until("readyok")

    def send(self, text):
        self.p.stdin.write(text + "\n")
        self.p.stdin.flush()

    def until(self, word):
        lines = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                sys.exit("the referee ended")
            line = line.rstrip("\n")
            lines.append(line)
            if line.split(" ", 1)[0] == word:
                return lines

    def show(self, position):
        """The referee's FEN of the position and whether the side to move is in check."""
        self.send("position " + position)
        self.send("d")
        fen, check = None, None
        for line in self.until("Checkers:"):
            if line.startswith("Fen: "):
                fen = line[5:].strip()
            if line.startswith("Checkers:"):
                check = line[len("Checkers:"):].strip() != ""
        if fen is None:
            sys.exit("the referee gave no FEN")
        return fen, check

    def score(self, position, depth):
        """Centipawns for the side to move after a search with a cleared hash, or None for a mate score."""
        self.send("ucinewgame")
        self.send("isready")
        self.until("readyok")
        self.send("position " + position)
        self.send("go depth %d" % depth)
        score = None
        for line in self.until("bestmove"):
            words = line.split()
            if words[:1] == ["info"] and "score" in words:
                i = words.index("score")
                score = int(words[i + 2]) if words[i + 1] == "cp" else None
        return score

    def quit(self):
        self.send("quit")
        self.p.wait()
