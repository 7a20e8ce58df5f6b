#!/usr/bin/python3
"""The SPSA tuner (tools/imbalance/spsa.py) on a toy objective whose optimum is
known, played by a fake match instead of orvmatch: its steps find the optimum,
every point it plays or moves to stays within the ranges and passes the check,
a stopped run resumes to the same steps as one that never stopped, and the
plot is written. With ORVTOOL set (as CTest sets it), the check through
`orvtool imbalancecheck` passes the tuner's start and fails a table beyond the
limits; with a stand-in orvmatch, the games are asked for as the tuning build
takes them.

  spsa_test.py [-v]     (ORVTOOL=BUILD/tools/orvtool for the orvtool cases)
"""
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

import numpy as np

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "imbalance"))
import spsa  # noqa: E402

NAMES = ["a", "b", "c"]
LO, HI = [-100, -50, 0], [100, 50, 400]
OPTIMUM = np.array([40.0, -10.0, 150.0])
WIDTH = np.array([20.0, 5.0, 50.0])  # where the expected score falls off


def strength(theta):
    return -np.sum(((np.asarray(theta, dtype=float) - OPTIMUM) / WIDTH) ** 2)


class FakePlay:
    """Game pairs scored from the toy strengths: the better side wins more
    often, draws in between; every call is kept."""

    def __init__(self, optimum=OPTIMUM):
        self.optimum = np.asarray(optimum, dtype=float)
        self.calls = []

    def __call__(self, k, plus, minus, pairs, rng):
        self.calls.append((k, np.array(plus), np.array(minus)))
        f = lambda t: -np.sum(((np.asarray(t, dtype=float) - self.optimum) / WIDTH) ** 2)
        p = 1.0 / (1.0 + np.exp(-(f(plus) - f(minus))))
        wins = draws = losses = 0
        for u in rng.random(2 * pairs):
            if u < 0.6 * p:
                wins += 1
            elif u > 1 - 0.6 * (1 - p):
                losses += 1
            else:
                draws += 1
        return wins, draws, losses


def distance(theta, optimum=OPTIMUM):
    return float(np.sqrt(np.sum(((np.asarray(theta) - optimum) / WIDTH) ** 2)))


def settings(steps=300, seed=1, start=(0, 0, 0), r=0.01):
    return spsa.Settings.make(NAMES, start, LO, HI, steps_planned=steps, pairs=8, r=r, seed=seed)


def quiet(line):
    pass


def without_time(records):
    return [{k: v for k, v in r.items() if k != "time"} for r in records]


class Steps(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.dir.name, "run.jsonl")

    def tearDown(self):
        self.dir.cleanup()

    def test_finds_the_optimum_from_afar(self):
        for seed in (1, 2, 3):
            with self.subTest(seed=seed):
                log = os.path.join(self.dir.name, "run%d.jsonl" % seed)
                steps = spsa.run(settings(seed=seed), log, 300, FakePlay(), lambda v: True, progress=quiet)
                self.assertEqual(len(steps), 300)
                self.assertGreater(distance([0, 0, 0]), 4)
                self.assertLess(distance(steps[-1]["theta_next"]), 0.5)

    def test_a_step_follows_the_side_that_scored(self):
        # theta + wins every game: every parameter moves along delta by
        # a_k * pairs * 2 / (2 c_k), and theta - losing moves it the same way.
        def plus_wins(k, plus, minus, pairs, rng):
            return 2 * pairs, 0, 0
        s = settings()
        record = spsa.one_step(s, 1, np.array([10.0, 0.0, 200.0]), plus_wins, lambda v: True)
        a_k, c_k = s.gains(1)
        moved = np.array(record["theta_next"]) - np.array(record["theta"])
        expected = a_k * 16 / (2 * c_k * np.array(record["delta"]))
        np.testing.assert_allclose(moved, expected)
        self.assertEqual(record["plus"], list(spsa.integer_point(np.array([10, 0, 200]) + c_k * record["delta"],
                                                                 LO, HI)))
        # The gains: c at the planned end is the range's twentieth, and the
        # step per pair won there about r perturbations.
        a_n, c_n = s.gains(s.steps_planned)
        np.testing.assert_allclose(c_n, [10, 5, 20])
        np.testing.assert_allclose(a_n / (2 * c_n) / c_n, [s.r] * 3)

    def test_a_halved_perturbation_does_not_enlarge_the_step(self):
        # Near a limit the perturbation is halved (twice here); the step stays
        # the one of the full perturbation, so the run cannot race into the limit.
        def plus_wins(k, plus, minus, pairs, rng):
            return 2 * pairs, 0, 0
        s = settings()
        record = spsa.one_step(s, 1, np.array([10.0, 0.0, 200.0]), plus_wins, lambda v: abs(v[0] - 10) <= 5)
        a_k, c_k = s.gains(1)
        self.assertEqual((record["perturbation_halved"], record["step_halved"]), (2, 0))
        moved = np.array(record["theta_next"]) - np.array(record["theta"])
        np.testing.assert_allclose(moved, a_k * 16 / (2 * c_k * np.array(record["delta"])))

    def test_a_parameter_kept_still_by_its_range_is_not_moved(self):
        # c at its top: the perturbation is clipped on one side only, and a
        # point that rounds to the same value on both sides learns nothing.
        s = spsa.Settings.make(NAMES, [100, 0, 0], LO, [100, 50, 400], steps_planned=10, pairs=2, r=0.01,
                               c=[1.0, 2.0, 3.0])
        s.lo[0] = s.hi[0] = 100.0
        record = spsa.one_step(s, 1, np.array([100.0, 0.0, 0.0]), lambda *a: (4, 0, 0), lambda v: True)
        self.assertEqual(record["plus"][0], record["minus"][0])
        self.assertEqual(record["theta_next"][0], 100.0)


class Projection(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.dir.name, "run.jsonl")

    def tearDown(self):
        self.dir.cleanup()

    def test_every_point_stays_in_the_ranges_and_passes_the_check(self):
        # The optimum lies beyond the check (a + c <= 120) and b's beyond its range.
        optimum = np.array([80.0, 70.0, 120.0])
        asked = []

        def check(v):
            asked.append(tuple(v))
            return v[0] + v[2] <= 120

        play = FakePlay(optimum)
        steps = spsa.run(settings(), self.log, 200, play, check, progress=quiet)
        for k, plus, minus in play.calls:
            for point in (plus, minus):
                self.assertTrue(np.all(point >= LO) and np.all(point <= HI), (k, point))
                self.assertTrue(check(point), (k, point))
        for record in steps:
            point = spsa.integer_point(record["theta_next"], LO, HI)
            self.assertTrue(check(point), record["k"])
            self.assertTrue(all(l <= t <= h for l, t, h in zip(LO, record["theta_next"], HI)))
        last = np.array(steps[-1]["theta_next"])
        self.assertGreater(last[0] + last[2], 100)  # it pressed against the check...
        self.assertAlmostEqual(last[1], HI[1], delta=3)  # ... and b against its range
        self.assertTrue(any(r["perturbation_halved"] or r["step_halved"] for r in steps))

    def test_pull_back_halves_toward_the_anchor(self):
        check = lambda v: v[0] <= 30
        point, halved = spsa.pull_back(np.array([0.0]), np.array([100.0]), [-100], [100], check)
        self.assertEqual((list(point), halved), ([25.0], 2))
        point, halved = spsa.pull_back(np.array([0.0]), np.array([500.0]), [-100], [100], lambda v: True)
        self.assertEqual((list(point), halved), ([100.0], 0))  # clipped to the range, no halving

    def test_a_start_that_fails_the_check_is_refused(self):
        with self.assertRaises(SystemExit):
            spsa.run(settings(), self.log, 3, FakePlay(), lambda v: False, progress=quiet)


class Resume(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_a_stopped_run_resumes_to_the_same_steps(self):
        whole = spsa.run(settings(steps=40), self.path("whole.jsonl"), 40, FakePlay(), lambda v: True,
                         progress=quiet)
        log = self.path("parts.jsonl")
        spsa.run(settings(steps=40), log, 12, FakePlay(), lambda v: True, progress=quiet)
        # A stop while the next step's line was written: half a line.
        with open(log, "a") as f:
            f.write('{"kind": "step", "k": 13, "theta": [1.0,')
        # Resumed with other settings given: the log's own stand.
        play = FakePlay()
        lines = []
        parts = spsa.run(settings(steps=40, r=0.5, seed=9), log, 40, play, lambda v: True, progress=lines.append)
        self.assertEqual([k for k, _, _ in play.calls], list(range(13, 41)))
        self.assertEqual(len(lines), 29)
        self.assertTrue(lines[0].startswith("resuming %s after step 12 of 40" % log), lines[0])
        self.assertTrue(lines[1].startswith("step 13: +"), lines[1])
        self.assertEqual(without_time(parts), without_time(whole))
        settings_read, steps_read = spsa.read_log(log)
        self.assertEqual(without_time(steps_read), without_time(whole))
        self.assertEqual(settings_read.seed, 1)
        # Run again when done: nothing is played.
        play = FakePlay()
        spsa.run(settings(steps=40), log, 40, play, lambda v: True, progress=quiet)
        self.assertEqual(play.calls, [])

    def test_a_log_of_other_parameters_or_out_of_order_is_refused(self):
        log = self.path("other.jsonl")
        spsa.run(settings(steps=5), log, 2, FakePlay(), lambda v: True, progress=quiet)
        other = spsa.Settings.make(["x", "y", "z"], [0, 0, 0], LO, HI, steps_planned=5, pairs=2)
        with self.assertRaises(SystemExit):
            spsa.run(other, log, 3, FakePlay(), lambda v: True, progress=quiet)
        with open(log) as f:
            lines = f.read().splitlines()
        with open(log, "w") as f:
            f.write("\n".join([lines[0], lines[2], lines[1]]) + "\n")
        with self.assertRaises(SystemExit):
            spsa.read_log(log)

    def test_plot_writes_a_png(self):
        log = self.path("plot.jsonl")
        spsa.run(settings(steps=20), log, 20, FakePlay(), lambda v: True, progress=quiet)
        png = self.path("paths.png")
        spsa.plot(log, png)
        with open(png, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        self.assertGreater(os.path.getsize(png), 10000)


class Orvmatch(unittest.TestCase):
    """The games as orvmatch is asked for them, with a stand-in that answers
    a summary and keeps its arguments."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.args = os.path.join(self.dir.name, "args.json")
        self.fake = os.path.join(self.dir.name, "orvmatch")
        self.write_fake(0, "+3 =4 -1, illegal moves 0, time losses 0, crashes 0")

    def tearDown(self):
        self.dir.cleanup()

    def write_fake(self, code, summary):
        with open(self.fake, "w") as f:
            f.write("#!/usr/bin/python3\nimport json, sys\n"
                    "opening = open(sys.argv[sys.argv.index('--openings') + 1]).read()\n"
                    "json.dump({'argv': sys.argv[1:], 'openings': opening}, open(%r, 'w'))\n"
                    "print('game 1/8: ...')\nprint('summary: 8 games at 5+0.05 s')\n"
                    "print('engine1 theta+: %s, move time max 1 ms mean 1.0 ms over 9 moves')\n"
                    "print('engine2 theta-: +1 =4 -3, illegal moves 0, time losses 0, crashes 0, move time max 1')\n"
                    "sys.exit(%d)\n" % (self.args, summary, code))
        os.chmod(self.fake, os.stat(self.fake).st_mode | stat.S_IEXEC)

    def play(self):
        return spsa.OrvmatchPlay(self.fake, "/x/orvane", ["pair_base", "trade"], ["e2e4 e7e5", "d2d4", "c2c4"],
                                 ["--tc", "5+0.05"], 2)

    def test_games_are_asked_for_with_the_tuning_options(self):
        result = self.play()(1, np.array([110, 70]), np.array([100, 90]), 4, np.random.default_rng(1))
        self.assertEqual(result, (3, 4, 1))
        with open(self.args) as f:
            got = json.load(f)
        argv = got["argv"]

        def values(flag):
            return [argv[i + 1] for i, a in enumerate(argv) if a == flag]
        self.assertEqual(values("--option1"), ["Tune pair_base=110", "Tune trade=70"])
        self.assertEqual(values("--option2"), ["Tune pair_base=100", "Tune trade=90"])
        self.assertIn("Material Imbalance=100", values("--option"))
        self.assertIn("Number of Threads=1", values("--option"))
        self.assertEqual(values("--games"), ["8"])  # four pairs, each opening with both colours
        self.assertEqual(values("--engine1"), ["/x/orvane"])
        self.assertEqual(values("--engine2"), ["/x/orvane"])
        self.assertEqual(values("--tc"), ["5+0.05"])
        self.assertEqual(len(got["openings"].splitlines()), 4)

    def test_a_fault_stops_the_run_before_the_step_is_kept(self):
        self.write_fake(1, "+3 =4 -1, illegal moves 0, time losses 1, crashes 0")
        with self.assertRaises(SystemExit):
            self.play()(1, np.array([110, 70]), np.array([100, 90]), 4, np.random.default_rng(1))


@unittest.skipUnless(os.environ.get("ORVTOOL"), "ORVTOOL names orvtool")
class Check(unittest.TestCase):
    def test_the_start_passes_and_a_table_beyond_the_limits_fails(self):
        orvtool = os.environ["ORVTOOL"]
        params = spsa.read_params(orvtool)
        names = [p[0] for p in params]
        check = spsa.OrvtoolCheck(orvtool, names)
        self.assertTrue(check([p[1] for p in params]))  # the built values
        start = spsa.read_values(spsa.DEFAULT_START)
        self.assertEqual(set(start), set(names))
        values = [start[n] for n in names]
        for (name, _, lo, hi), v in zip(params, values):
            self.assertTrue(lo <= v <= hi, name)
        self.assertTrue(check(values))
        # A bishop pair at its top and no bare-king bonus break the limits.
        bad = dict(zip(names, values), pair_base=300, bare_king=0)
        self.assertFalse(check([bad[n] for n in names]))
        self.assertEqual(check.calls, 3)
        self.assertFalse(check([bad[n] for n in names]))  # remembered
        self.assertEqual(check.calls, 3)

    def test_a_model_file_that_does_not_read_is_refused(self):
        orvtool = os.environ["ORVTOOL"]
        cases = [
            ("pair_base 999\n", 2),        # beyond its range
            ("pair_base 1.5\n", 2),        # not a whole number
            ("no_such_term 3\n", 2),
            ("pair_base 100 7\n", 2),      # a field too many
            ("# only a comment\n\n", 0),  # the built values
            ("pair_base 120  # a comment\n", 0),
        ]
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "model.txt")
            for text, code in cases:
                with self.subTest(text=text):
                    with open(path, "w") as f:
                        f.write(text)
                    r = subprocess.run([orvtool, "imbalancecheck", "--model", path], capture_output=True, text=True)
                    self.assertEqual(r.returncode, code, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
