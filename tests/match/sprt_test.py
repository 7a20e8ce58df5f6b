#!/usr/bin/python3
"""The chunked sequential test (tools/match/sprt.py): with a fake match it stops
at the verdict or the game cap, walks the openings in order, stops on a fault,
and a stopped test resumes to the same chunks as one that never stopped. With
ORVMATCH, FAKE_ENGINE and ORVANE set (as CTest sets them), it drives the real orvmatch,
and its log-likelihood ratio is the one orvmatch prints for the same games.

  sprt_test.py [-v]
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "match"))
import sprt  # noqa: E402


def make_test(**kw):
    t = {"kind": "test", "elo0": 0.0, "elo1": 5.0, "alpha": 0.05, "beta": 0.05, "games": 2000, "chunk": 100,
         "min_games": 0, "openings": "x.txt", "opening_count": 130, "orvmatch_args": ["--engine1", "a"]}
    t.update(kw)
    return t


class FakePlay:
    """Chunk results from the first opening alone, so a replay gives the same."""

    def __init__(self, win_share, stop_after=None, fault_at=None):
        self.win_share, self.stop_after, self.fault_at = win_share, stop_after, fault_at
        self.calls = []

    def __call__(self, first, games):
        if self.stop_after is not None and len(self.calls) == self.stop_after:
            raise KeyboardInterrupt
        self.calls.append((first, games))
        wins = int(games * self.win_share) + first % 3
        draws = (games - wins) // 2
        faulty = self.fault_at == len(self.calls)
        return {"kind": "chunk", "first_opening": first, "games": games, "wins": wins, "draws": draws,
                "losses": games - wins - draws, "illegal": 0, "time_losses": int(faulty), "crashes": 0,
                "move_time_max": 40 + first, "seconds": 1.0}


def quiet(line):
    pass


class ChunkedTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.dir.name, "t.jsonl")

    def tearDown(self):
        self.dir.cleanup()

    def test_verdicts_cap_and_openings(self):
        cases = [  # win share, cap, chunk, the state wanted
            (0.45, 4000, 100, "H1"),
            (0.25, 4000, 100, "H0"),
            (0.331, 250, 100, "stopped"),  # near even: the cap comes first, the last chunk short
        ]
        for share, cap, chunk, wanted in cases:
            with self.subTest(share=share):
                if os.path.exists(self.log):
                    os.unlink(self.log)
                play = FakePlay(share)
                test = make_test(games=cap, chunk=chunk)
                state, t = sprt.run(test, self.log, play, progress=quiet)
                self.assertEqual(state, wanted)
                firsts = [f for f, _ in play.calls]
                want = [(i * chunk // 2) % 130 for i in range(len(firsts))]
                self.assertEqual(firsts, want)  # each chunk takes up the openings where the last stopped
                self.assertEqual(t["games"], sum(g for _, g in play.calls))
                if wanted == "stopped":
                    self.assertEqual([g for _, g in play.calls], [100, 100, 50])
                else:
                    # The verdict came with the last chunk, not before it.
                    _, before = sprt.verdict(test, sprt.totals(sprt.read_log(self.log)[1][:-1]))
                    lower, upper = sprt.bounds(0.05, 0.05)
                    self.assertTrue(lower < before < upper)

    def test_resume_after_a_stop_and_a_torn_line(self):
        whole = FakePlay(0.34)
        test = make_test(games=900)
        sprt.run(test, self.log, whole, progress=quiet)
        os.unlink(self.log)

        first = FakePlay(0.34, stop_after=3)
        with self.assertRaises(KeyboardInterrupt):
            sprt.run(test, self.log, first, progress=quiet)
        with open(self.log, "a") as f:
            f.write('{"kind": "chunk", "first_op')  # a line cut short by the stop
        second = FakePlay(0.34)
        state, t = sprt.run(test, self.log, second, progress=quiet)
        self.assertEqual(first.calls + second.calls, whole.calls)
        self.assertEqual(len(first.calls), 3)
        _, chunks = sprt.read_log(self.log)
        self.assertEqual(len(chunks), len(whole.calls))
        self.assertEqual(t["move_time_max"], max(40 + f for f, _ in whole.calls))

        with self.assertRaises(SystemExit):  # another test on the same log
            sprt.run(make_test(games=900, elo1=10.0), self.log, FakePlay(0.34), progress=quiet)

    def test_a_fault_stops_the_test(self):
        play = FakePlay(0.34, fault_at=2)
        state, t = sprt.run(make_test(), self.log, play, progress=quiet)
        self.assertEqual((state, len(play.calls), t["time_losses"]), ("faults", 2, 1))


@unittest.skipUnless(os.environ.get("ORVMATCH") and os.environ.get("FAKE_ENGINE") and os.environ.get("ORVANE"),
                     "ORVMATCH, FAKE_ENGINE, ORVANE not set")
class WithOrvmatch(unittest.TestCase):
    def test_chunks_through_orvmatch_and_the_same_llr(self):
        orvmatch, fake = os.environ["ORVMATCH"], os.environ["FAKE_ENGINE"]
        engines = ["--engine1", fake + " random seed 3", "--engine2", fake + " random seed 5", "--tc", "1+0.01",
                   "--concurrency", "2"]
        with tempfile.TemporaryDirectory() as d:
            openings = os.path.join(d, "o.txt")
            with open(openings, "w") as f:
                f.write("# three lines\ne2e4\nd2d4\ng1f3\n")
            log, out = os.path.join(d, "t.jsonl"), os.path.join(d, "out.txt")
            r = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "match", "sprt.py"), "--orvmatch",
                                orvmatch, "--log", log, "--sprt=-1,1", "--games", "10", "--chunk", "4",
                                "--openings", openings, "--match-output", out, "--"] + engines,
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr + r.stdout)
            _, chunks = sprt.read_log(log)
            self.assertEqual([(c["first_opening"], c["games"]) for c in chunks], [(0, 4), (2, 4), (1, 2)])
            with open(out) as f:
                played = re.findall(r"opening line (\d+)", f.read())
            self.assertEqual(len(played), 10)

            # The ratio of the same results as orvmatch computes it: Orvane against random moves,
            # so that the games are not all drawn.
            r = subprocess.run([orvmatch, "--engine1", os.environ["ORVANE"], "--engine2", fake + " random seed 5",
                                "--movetime", "20", "--margin", "200", "--concurrency", "2", "--games", "12",
                                "--openings", openings, "--sprt", "0,5"], capture_output=True, text=True)
            wdl = re.search(r"^engine1 .*: \+(\d+) =(\d+) -(\d+)", r.stdout, re.M)
            printed = re.search(r"^sprt: .*llr ([-+][0-9.]+)", r.stdout, re.M)
            self.assertTrue(wdl and printed, r.stdout)
            w, dr, lo = map(int, wdl.groups())
            self.assertGreater(w, 0)
            self.assertAlmostEqual(sprt.llr(w, dr, lo, 0, 5), float(printed.group(1)), delta=0.006)


class Ratio(unittest.TestCase):
    def test_worked_cases(self):
        # Worked by hand (as in the harness's own tests): +W =D -L, bounds, the ratio.
        cases = [(4, 4, 0, 0, 100, 3.2265149), (0, 1, 2, 0, 100, -3.0508615), (120, 150, 110, -15, 15, 1.4273490),
                 (0, 10, 0, 0, 15, 0.0), (7, 0, 0, 0, 15, 2.6933040)]
        for w, d, l, e0, e1, want in cases:
            self.assertAlmostEqual(sprt.llr(w, d, l, e0, e1), want, places=6)


if __name__ == "__main__":
    unittest.main()
