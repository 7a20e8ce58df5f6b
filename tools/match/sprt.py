#!/usr/bin/python3
"""A sequential test that may span sessions: orvmatch in chunks, resumed from a log.

  sprt.py --orvmatch BUILD/tools/match/orvmatch --log TEST.jsonl --sprt 0,5   (negative: --sprt=-5,0)
          [--games 20000] [--chunk 280] [--min-games N]
          [--openings tools/match/openings-wide.txt]
          -- --engine1 A --engine2 B [more orvmatch options: --tc, --concurrency,
             --option, --option1, --pgn ...]

Each chunk is one orvmatch run of --chunk games (fewer at the end) from the next
--chunk / 2 lines of the openings file, in file order and wrapping round, each
line with both colours; the chunk's results are appended to the log as soon as
it ends. After every chunk the log-likelihood ratio of all games so far decides,
with the same trinomial model and bounds as `orvmatch --sprt`: H1 accepted, H0
accepted, or on to the next chunk, until --games. Checking only between chunks
leaves the test's error rates at most what they are.

The first line of the log holds the test (its bounds, chunking and orvmatch's
options); started again with the same log and the same test it goes on after the
last complete chunk, with the openings where that one stopped, so a stop costs
no more than the chunk in flight. A different test on an existing log is
refused. --report only prints the totals.

Exit status: 0 after a verdict or the last game, 1 after an illegal move, a time
loss or a crash (the chunk still counts; orvmatch's output shows the game), 2 on
errors.
"""
import argparse
import math
import os
import sys
import time

import matchlog

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_OPENINGS = os.path.join(HERE, "openings-wide.txt")
Z_95 = 1.959963984540054
# What a chunk passes to orvmatch itself; the test's own options must not be given again.
OWN = ("--games", "--openings", "--sprt", "--sprt-min-games", "--chess960")


def expected_score(elo):
    return 1.0 / (1.0 + 10.0 ** (-elo / 400.0))


def llr(wins, draws, losses, elo0, elo1):
    """As orvmatch computes it (tools/match/stats.cpp)."""
    if wins + draws + losses <= 0:
        return 0.0
    if draws == 0 and (wins == 0 or losses == 0):
        draws = 1
    n = wins + draws + losses
    score = (wins + 0.5 * draws) / n
    variance = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n
    if variance <= 0:
        return 0.0
    s0, s1 = expected_score(elo0), expected_score(elo1)
    return n * (s1 - s0) * (2 * score - s0 - s1) / (2 * variance)


def bounds(alpha, beta):
    return math.log(beta / (1 - alpha)), math.log((1 - beta) / alpha)


def elo_of(score):
    if score <= 0:
        return -math.inf
    if score >= 1:
        return math.inf
    return -400.0 * math.log10(1.0 / score - 1.0)


def elo_line(wins, draws, losses):
    n = wins + draws + losses
    if n == 0:
        return "no games"
    score = (wins + 0.5 * draws) / n
    variance = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n
    margin = Z_95 * math.sqrt(variance / n)
    elo = elo_of(score)
    error = math.inf if math.isinf(elo) else (elo_of(min(score + margin, 1)) - elo_of(max(score - margin, 0))) / 2
    return "elo %+.1f +/- %.1f (95%%), score %.1f%% (+%d =%d -%d), %d games" % (
        elo + 0.0, error, 100 * score, wins, draws, losses, n)


def read_log(path):
    """(test, chunks); a last line cut short by a stop is dropped."""
    test, chunks = None, []
    for number, d in matchlog.read_lines(path, "sprt.py"):
        if d.get("kind") == "test":
            test = d
        elif d.get("kind") == "chunk":
            if test is None:
                raise SystemExit("%s:%d: a chunk before the test" % (path, number))
            chunks.append(d)
    if test is None:
        raise SystemExit("%s: no test line" % path)
    return test, chunks


def totals(chunks):
    t = {k: sum(c[k] for c in chunks) for k in ("games", "wins", "draws", "losses", "illegal", "time_losses",
                                                 "crashes")}
    t["move_time_max"] = max([c.get("move_time_max") or 0 for c in chunks] or [0])
    return t


def verdict(test, t):
    lower, upper = bounds(test["alpha"], test["beta"])
    value = llr(t["wins"], t["draws"], t["losses"], test["elo0"], test["elo1"])
    if t["games"] >= test["min_games"]:
        if value >= upper:
            return "H1", value
        if value <= lower:
            return "H0", value
    return ("stopped" if t["games"] >= test["games"] else "continue"), value


def status_line(test, t, state, value):
    lower, upper = bounds(test["alpha"], test["beta"])
    said = {"H1": "H1 accepted (elo >= %+g)" % test["elo1"], "H0": "H0 accepted (elo <= %+g)" % test["elo0"],
            "stopped": "no verdict in %d games" % test["games"], "continue": "going on"}[state]
    return "sprt: %s, llr %+.2f (%+.2f, %+.2f); %s; faults: illegal moves %d, time losses %d, crashes %d; " \
           "move time max %d ms" % (said, value + 0.0, lower, upper, elo_line(t["wins"], t["draws"], t["losses"]),
                                    t["illegal"], t["time_losses"], t["crashes"], t["move_time_max"])


def play_chunk(orvmatch, test, openings, first, games, out=None):
    """One orvmatch run; returns the chunk's record."""
    lines = [openings[(first + i) % len(openings)] for i in range((games + 1) // 2)]
    started = time.time()
    r = matchlog.run_orvmatch([orvmatch] + test["orvmatch_args"] + ["--games", str(games)], lines, "sprt.py", out,
                              "# chunk from opening %d" % first)
    del r["exit"]  # a fault is in the counts
    return dict(kind="chunk", first_opening=first, games=r["wins"] + r["draws"] + r["losses"], **r,
                seconds=round(time.time() - started, 1))


def run(test, log_path, play, progress=print):
    """Plays chunks until a verdict or the last game; returns (state, totals)."""
    if os.path.exists(log_path) and os.path.getsize(log_path) > 0:
        old, chunks = read_log(log_path)
        if old != test:
            raise SystemExit("sprt.py: %s holds another test (its first line); give a new log" % log_path)
    else:
        chunks = []
    matchlog.write_lines(log_path, [test] + chunks)
    while True:
        t = totals(chunks)
        state, value = verdict(test, t)
        if state != "continue":
            return state, t
        games = min(test["chunk"], test["games"] - t["games"])
        first = (chunks[-1]["first_opening"] + (chunks[-1]["games"] + 1) // 2) % test["opening_count"] \
            if chunks else 0
        c = play(first, games)
        chunks.append(c)
        matchlog.append_line(log_path, c)
        t = totals(chunks)
        progress("chunk %d: +%d =%d -%d in %d games, %.0f s; %s" % (
            len(chunks), c["wins"], c["draws"], c["losses"], c["games"], c["seconds"],
            status_line(test, t, *verdict(test, t))))
        if c["illegal"] + c["time_losses"] + c["crashes"]:
            progress("sprt.py: faults in chunk %d; stopped (see orvmatch's output)" % len(chunks))
            return "faults", t


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--log", required=True, help="the test's JSON-lines file; resumed when it exists")
    ap.add_argument("--orvmatch", help="orvmatch to run")
    ap.add_argument("--sprt", help="ELO0,ELO1[,ALPHA,BETA] (error rates default 0.05,0.05)")
    ap.add_argument("--games", type=int, default=20000, help="the most games (default %(default)s)")
    ap.add_argument("--chunk", type=int, default=280, help="games an orvmatch run (default %(default)s)")
    ap.add_argument("--min-games", type=int, default=0, help="no verdict before this many games")
    ap.add_argument("--openings", default=DEFAULT_OPENINGS)
    ap.add_argument("--match-output", help="append orvmatch's output to this file")
    ap.add_argument("--report", action="store_true", help="print the log's totals and verdict only")
    ap.add_argument("orvmatch_args", nargs=argparse.REMAINDER, help="after --: orvmatch's engines and options")
    a = ap.parse_args()

    if a.report:
        test, chunks = read_log(a.log)
        t = totals(chunks)
        print("%d chunks; %s" % (len(chunks), status_line(test, t, *verdict(test, t))))
        return 0
    if not a.orvmatch or not a.sprt:
        ap.error("--orvmatch and --sprt are needed to play")
    args = a.orvmatch_args[1:] if a.orvmatch_args[:1] == ["--"] else a.orvmatch_args
    if any(x in OWN for x in args):
        ap.error("the test sets %s itself" % ", ".join(OWN))
    try:
        v = [float(x) for x in a.sprt.split(",")]
    except ValueError:
        ap.error("bad --sprt")
    if len(v) == 2:
        v += [0.05, 0.05]
    if len(v) != 4 or not v[0] < v[1] or not (0 < v[2] < 0.5 and 0 < v[3] < 0.5):
        ap.error("bad --sprt: ELO0 < ELO1, error rates in (0, 0.5)")
    if a.games < 1 or a.chunk < 2:
        ap.error("--games at least 1, --chunk at least 2")
    openings = matchlog.read_openings(a.openings)
    test = {"kind": "test", "elo0": v[0], "elo1": v[1], "alpha": v[2], "beta": v[3], "games": a.games,
            "chunk": a.chunk, "min_games": a.min_games, "openings": os.path.basename(a.openings),
            "opening_count": len(openings), "orvmatch_args": args}
    play = lambda first, games: play_chunk(a.orvmatch, test, openings, first, games, a.match_output)  # noqa: E731
    state, t = run(test, a.log, play, progress=lambda line: print(line, flush=True))
    print(status_line(test, t, *verdict(test, t)))
    return 1 if state == "faults" else 0


if __name__ == "__main__":
    sys.exit(main())
