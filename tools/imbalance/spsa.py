#!/usr/bin/python3
"""Tunes the imbalance table's model in play by simultaneous perturbation (SPSA).

  spsa.py --engine BUILD-tune/shell/orvane --orvtool BUILD/tools/orvtool \\
          --log RUN.jsonl [--start tools/imbalance/spsa-start.txt] [--steps N]
          [--pairs P] [--tc 5+0.05 | --movetime MS] [--concurrency C]
          [--openings tools/match/openings-wide.txt] [--plot PATHS.png]

Each step k draws a random sign vector delta, plays P game pairs (each pair
one opening, both colours) between Orvane with theta + c_k * delta and Orvane
with theta - c_k * delta at "Material Imbalance" 100, and moves theta along
delta toward the side that scored:
  theta_i += a_k,i * (W - L) / (2 * c_k,i * delta_i),
with W and L the wins and losses of theta + (so W - L is its points less
theta -'s), a_k,i = a_i / (A + k)^0.602 and c_k,i = c_i / k^0.101. The
perturbation is set from the parameter's scale: at the planned last step N it
moves the correction by --perturb-cp centipawns (5) in the configurations
where the parameter's term counts most (its largest term over every
configuration, from `orvtool imbalanceconfigs`), held to at least 1 and at
most a twentieth of the parameter's range; at the first step it is N^0.101
times that (about twice, for N = 2000). a_i follows from c_i and the step size
r wanted at the end (a_i = 2 * r * c_i^2 * (A + N)^0.602, so that there one
pair won moves a parameter by about r times its perturbation), A = N / 10.

The engines get integer values. Every table that is played or becomes theta
passes the limits of `orvtool imbalancecheck` (at "Material Imbalance" 100 and
200, the weights the built table is held to) within the parameters' ranges:
theta +- c_k * delta is rounded and clipped to the ranges, and where a table
fails the sweep the perturbation is halved until both pass; a new theta that
fails is pulled back along the step toward the old one (halving) until it
passes. A step that had to be shrunk says so in its record.

The run's settings are the first line of the log (JSON lines), every step a
line written as soon as its games are in; started again with the same log the
run resumes after its last complete step (the draws of each step come from the
seed and the step number, so a resumed run makes the same steps as one that
never stopped). --plot draws the parameters' paths from the log as a PNG, and
with --steps 0 only plots.

Uses numpy and matplotlib (Debian: python3-numpy, python3-matplotlib).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "match"))
import matchlog  # noqa: E402

ALPHA = 0.602
GAMMA = 0.101
HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_START = os.path.join(HERE, "spsa-start.txt")
DEFAULT_OPENINGS = os.path.join(HERE, "..", "match", "openings-wide.txt")


# --- The model's parameters and value files ---------------------------------

def read_params(orvtool):
    """[(name, built, lo, hi)] from `orvtool imbalanceparams`."""
    out = subprocess.run([orvtool, "imbalanceparams"], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines()[1:]:
        name, built, lo, hi = line.split()
        rows.append((name, int(built), int(lo), int(hi)))
    if not rows:
        raise SystemExit("spsa.py: %s imbalanceparams lists no parameter" % orvtool)
    return rows


def read_values(path):
    """{name: number} from "NAME VALUE" lines; '#' starts a comment."""
    values = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            if len(line) != 2:
                raise SystemExit("%s:%d: not \"NAME VALUE\"" % (path, number))
            values[line[0]] = float(line[1])
    return values


def write_values(path, names, values, comment=None):
    with open(path, "w") as f:
        if comment:
            for line in comment.splitlines():
                f.write("# %s\n" % line)
        for name, v in zip(names, values):
            f.write("%s %d\n" % (name, int(v)))


def integer_point(theta, lo, hi):
    """The values the engines get: rounded (halves away from zero) and clipped."""
    theta = np.asarray(theta, dtype=float)
    rounded = np.sign(theta) * np.floor(np.abs(theta) + 0.5)
    return np.clip(rounded, lo, hi).astype(int)


class OrvtoolCheck:
    """The table of a parameter vector passes `orvtool imbalancecheck --model`
    at every weight given; answers are remembered."""

    def __init__(self, orvtool, names, weights=(100, 200)):
        self.orvtool, self.names, self.weights = orvtool, names, weights
        self.known = {}
        self.calls = 0

    def __call__(self, values):
        key = tuple(int(v) for v in values)
        if key in self.known:
            return self.known[key]
        self.calls += 1
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
            path = f.name
        try:
            write_values(path, self.names, key)
            ok = True
            for weight in self.weights:
                r = subprocess.run([self.orvtool, "imbalancecheck", str(weight), "--model", path],
                                   capture_output=True, text=True)
                if r.returncode not in (0, 1):
                    raise SystemExit("spsa.py: imbalancecheck failed: %s" % (r.stderr.strip() or r.stdout[-200:]))
                if r.returncode == 1:
                    ok = False
                    break
        finally:
            os.unlink(path)
        self.known[key] = ok
        return ok


def pull_back(anchor, candidate, lo, hi, check, halvings=8):
    """The point toward `candidate` from `anchor` (whose integer point passes)
    whose integer point passes: the candidate itself, or the step to it halved
    until it passes (the anchor at worst). Returns (point, times halved)."""
    anchor = np.clip(np.asarray(anchor, dtype=float), lo, hi)
    step = np.clip(np.asarray(candidate, dtype=float), lo, hi) - anchor
    for halved in range(halvings + 1):
        point = anchor + step / (2 ** halved)
        if check(integer_point(point, lo, hi)):
            return point, halved
    return anchor, halvings + 1


def term_scales(orvtool, names):
    """Per parameter, the most one unit of it moves the correction at
    "Material Imbalance" 100, in centipawns, over every configuration."""
    text = subprocess.run([orvtool, "imbalanceconfigs"], check=True, capture_output=True, text=True).stdout
    lines = text.splitlines()
    header = lines[0].split(",")
    at = {name: i for i, name in enumerate(header)}
    wanted = [at["num"], at["den"]] + [at["mc_" + n] for n in names]
    data = np.array([[float(row.split(",")[i]) for i in wanted] for row in lines[1:]])
    scale = np.where(data[:, 1] > 0, data[:, 0] / np.maximum(data[:, 1], 1) / 2.0, 0.0)
    return np.max(np.abs(data[:, 2:] * scale[:, None]), axis=0)


def perturbations(scales, lo, hi, perturb_cp):
    """The perturbation at the planned end: perturb_cp where the term counts
    most, at least 1, at most a twentieth of the range."""
    out = []
    for s, l, h in zip(scales, lo, hi):
        c = perturb_cp / s if s > 0 else (h - l) / 20.0
        out.append(float(min(max(c, 1.0), max((h - l) / 20.0, 1.0))))
    return out


# --- The run ------------------------------------------------------------------

class Settings:
    """What a run is: kept as the first line of its log."""

    FIELDS = ("names", "start", "lo", "hi", "c", "a", "A", "steps_planned", "r", "seed", "pairs")

    def __init__(self, **kw):
        for k in self.FIELDS:
            setattr(self, k, kw[k])

    @classmethod
    def make(cls, names, start, lo, hi, steps_planned, pairs, r=0.002, seed=1, c=None, A=None):
        lo = [float(x) for x in lo]
        hi = [float(x) for x in hi]
        if c is None:
            c = [max(1.0, (h - l) / 20.0) for l, h in zip(lo, hi)]
        A = steps_planned / 10.0 if A is None else A
        # c is the perturbation at the last planned step N. There a pair won
        # moves a parameter by a_N / (2 c_N) = r * c_N, which gives a.
        a = [2.0 * r * ci * ci * (A + steps_planned) ** ALPHA for ci in c]
        # The c of c_k = c / k^gamma.
        c_start = [ci * steps_planned ** GAMMA for ci in c]
        return cls(names=list(names), start=[float(x) for x in start], lo=lo, hi=hi, c=c_start, a=a, A=A,
                   steps_planned=steps_planned, r=r, seed=seed, pairs=pairs)

    def to_json(self):
        d = {k: getattr(self, k) for k in self.FIELDS}
        d["kind"] = "settings"
        return d

    def gains(self, k):
        c_k = np.array(self.c) / k ** GAMMA
        a_k = np.array(self.a) / (self.A + k) ** ALPHA
        return a_k, c_k


def read_log(path):
    """(settings, steps) of a log; a last line cut short by a stop is dropped."""
    settings, steps = None, []
    for number, d in matchlog.read_lines(path, "spsa.py"):
        if d.get("kind") == "settings":
            settings = Settings(**{k: d[k] for k in Settings.FIELDS})
        elif d.get("kind") == "step":
            if settings is None:
                raise SystemExit("%s:%d: a step before the settings" % (path, number))
            if d["k"] != len(steps) + 1:
                raise SystemExit("%s:%d: step %d where %d was due" % (path, number, d["k"], len(steps) + 1))
            steps.append(d)
    if settings is None:
        raise SystemExit("%s: no settings line" % path)
    return settings, steps


def one_step(settings, k, theta, play, check):
    """Plays step k from theta; returns its record (theta_next included)."""
    lo, hi = np.array(settings.lo), np.array(settings.hi)
    rng = np.random.default_rng([settings.seed, k])
    delta = rng.choice([-1.0, 1.0], size=len(theta))
    a_k, c_k = settings.gains(k)
    # The perturbation halved until both tables pass (theta's own passes).
    shrink = 0
    while True:
        scale = 0.5 ** shrink
        plus = integer_point(theta + scale * c_k * delta, lo, hi)
        minus = integer_point(theta - scale * c_k * delta, lo, hi)
        if check(plus) and check(minus):
            break
        shrink += 1
        if shrink > 8:
            plus = minus = integer_point(theta, lo, hi)
            break
    wins, draws, losses = play(k, plus, minus, settings.pairs, rng)
    diff = wins - losses
    # A parameter that rounding or its range kept the same on both sides was
    # not tested, and is not moved on the other parameters' noise. The score
    # is divided by the full perturbation, not the halved one it was played
    # with: a halved one measures half the difference with all the noise, and
    # dividing by it would make the steps grow as a limit comes near, until
    # the run ran into the limit.
    gradient = np.where(plus != minus, diff / (2.0 * c_k * delta), 0.0)
    candidate = theta + a_k * gradient
    new_theta, pulled = pull_back(theta, candidate, lo, hi, check)
    return {
        "kind": "step", "k": k, "theta": list(map(float, theta)), "delta": list(map(int, delta)),
        "c_k": list(map(float, c_k)), "a_k": list(map(float, a_k)), "plus": list(map(int, plus)),
        "minus": list(map(int, minus)), "perturbation_halved": shrink, "wins": int(wins), "draws": int(draws),
        "losses": int(losses), "theta_next": list(map(float, new_theta)), "step_halved": pulled,
        "time": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
    }


def run(settings, log_path, steps, play, check, progress=print):
    """Plays until `steps` steps are in the log (resuming after its last one);
    returns the log's steps."""
    if os.path.exists(log_path) and os.path.getsize(log_path) > 0:
        kept, done = read_log(log_path)
        if kept.names != settings.names:
            raise SystemExit("%s: a run of other parameters (%s)" % (log_path, ", ".join(kept.names)))
        settings = kept  # a resumed run keeps its own settings
        matchlog.write_lines(log_path, [settings.to_json()] + done)
        progress("resuming %s after step %d of %d" % (log_path, len(done), steps))
    else:
        done = []
        matchlog.append_line(log_path, settings.to_json())
        c_1 = settings.gains(1)[1]
        progress("new run %s: %d steps planned, %d game pairs a step; perturbations at step 1: %s" % (
            log_path, settings.steps_planned, settings.pairs,
            " ".join("%s %.1f" % (n, c) for n, c in zip(settings.names, c_1))))
    lo, hi = np.array(settings.lo), np.array(settings.hi)
    theta = np.array(done[-1]["theta_next"] if done else settings.start, dtype=float)
    if not done and not check(integer_point(theta, lo, hi)):
        raise SystemExit("spsa.py: the start's table fails imbalancecheck")
    for k in range(len(done) + 1, steps + 1):
        started = time.time()
        record = one_step(settings, k, theta, play, check)
        matchlog.append_line(log_path, record)
        done.append(record)
        theta = np.array(record["theta_next"])
        progress(progress_line(settings, record, time.time() - started))
    return done


def progress_line(settings, record, seconds):
    games = record["wins"] + record["draws"] + record["losses"]
    moved = np.array(record["theta_next"]) - np.array(record["theta"])
    biggest = int(np.argmax(np.abs(moved)))
    def times(n):
        return "once" if n == 1 else "twice" if n == 2 else "%d times" % n
    notes = []
    if record["perturbation_halved"]:
        notes.append("perturbation halved " + times(record["perturbation_halved"]))
    if record["step_halved"]:
        notes.append("step halved " + times(record["step_halved"]))
    if moved[biggest] == 0:
        move = "theta unchanged"
    else:
        move = "largest move %s %+.2f -> %.2f" % (settings.names[biggest], moved[biggest],
                                                 record["theta_next"][biggest])
    return ("step %d: +%d =%d -%d in %d games (theta+ %+d), %.0f s; %s%s" %
            (record["k"], record["wins"], record["draws"], record["losses"], games,
             record["wins"] - record["losses"], seconds, move, "; " + ", ".join(notes) if notes else ""))


def plot(log_path, png_path):
    """The parameters' paths, each relative to its range, and the running score."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    settings, steps = read_log(log_path)
    lo, hi = np.array(settings.lo), np.array(settings.hi)
    path = np.array([settings.start] + [s["theta_next"] for s in steps])
    ks = np.arange(len(path))
    fig, axes = plt.subplots(2, 1, figsize=(11, 9), sharex=True, gridspec_kw={"height_ratios": [3, 1]})
    ax = axes[0]
    colours = plt.get_cmap("tab20")
    for i, name in enumerate(settings.names):
        ax.plot(ks, path[:, i] - path[0, i], color=colours(i % 20), linestyle="-" if i < 20 else "--",
                label="%s (%g -> %.1f)" % (name, path[0, i], path[-1, i] + 0.0))
    ax.set_ylabel("change from the start (table units)")
    ax.set_title("SPSA paths of the imbalance model: %d steps, %d game pairs a step" %
                 (len(steps), settings.pairs))
    ax.legend(fontsize=7, ncol=2, loc="best")
    ax.grid(alpha=0.3)
    diff = np.cumsum([s["wins"] - s["losses"] for s in steps]) if steps else np.array([])
    axes[1].plot(np.arange(1, len(steps) + 1), diff)
    axes[1].set_ylabel("sum of W - L\nof theta +")
    axes[1].set_xlabel("step")
    axes[1].grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(png_path, dpi=90)
    plt.close(fig)


# --- Games through orvmatch ------------------------------------------------------

class OrvmatchPlay:
    """Game pairs between the two parameter vectors through orvmatch: each
    pair one opening drawn for the step, both colours."""

    def __init__(self, orvmatch, engine, names, openings, clock, concurrency, extra=(), pgn=None, out=None):
        self.orvmatch, self.engine, self.names = orvmatch, engine, names
        self.openings, self.clock, self.concurrency = openings, clock, concurrency
        self.extra, self.pgn, self.out = list(extra), pgn, out

    def command(self, plus, minus, pairs):
        cmd = [self.orvmatch, "--engine1", self.engine, "--engine2", self.engine, "--name1", "theta+",
               "--name2", "theta-", "--option", "Number of Threads=1", "--option", "Material Imbalance=100",
               "--games", str(2 * pairs), "--concurrency", str(min(self.concurrency, 2 * pairs))] + self.clock
        for name, v in zip(self.names, plus):
            cmd += ["--option1", "Tune %s=%d" % (name, v)]
        for name, v in zip(self.names, minus):
            cmd += ["--option2", "Tune %s=%d" % (name, v)]
        if self.pgn:
            cmd += ["--pgn", self.pgn]
        return cmd + self.extra

    def __call__(self, k, plus, minus, pairs, rng):
        chosen = rng.choice(len(self.openings), size=pairs, replace=pairs > len(self.openings))
        r = matchlog.run_orvmatch(self.command(plus, minus, pairs), [self.openings[i] for i in chosen], "spsa.py",
                                  self.out, "# step %d" % k)
        faults = (r["illegal"], r["time_losses"], r["crashes"])
        if r["exit"] == 1 or sum(faults):
            # A fault is no strength signal: the step is not recorded.
            raise SystemExit("spsa.py: step %d: illegal moves %d, time losses %d, crashes %d; stopped before "
                             "recording it (see orvmatch's output%s)" %
                             ((k,) + faults + (" in " + self.out if self.out else "",)))
        return r["wins"], r["draws"], r["losses"]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--log", required=True, help="the run's JSON-lines file; resumed when it exists")
    ap.add_argument("--engine", help="Orvane of the tuning build (ORV_TUNE)")
    ap.add_argument("--orvtool", help="orvtool, for the parameters and the sweep")
    ap.add_argument("--orvmatch", help="orvmatch (default: beside orvtool, match/orvmatch)")
    ap.add_argument("--start", default=DEFAULT_START, help="NAME VALUE lines (default %(default)s)")
    ap.add_argument("--steps", type=int, default=2000, help="play until the log holds this many steps")
    ap.add_argument("--planned", type=int, help="the run's planned steps N for the gains (default --steps)")
    ap.add_argument("--pairs", type=int, default=7, help="game pairs a step (default %(default)s)")
    ap.add_argument("--r", type=float, default=0.002, help="step size at the end, in perturbations per pair won")
    ap.add_argument("--perturb-cp", type=float, default=5.0,
                    help="centipawns a perturbation moves the correction at the end, where its term counts most")
    ap.add_argument("--c", action="append", default=[], metavar="NAME=C",
                    help="a parameter's perturbation at the end, in table units, instead")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--tc", default=None, help="BASE+INC seconds (default 5+0.05)")
    ap.add_argument("--movetime", type=int, help="milliseconds a move instead of a clock")
    ap.add_argument("--concurrency", type=int, default=2)
    ap.add_argument("--openings", default=DEFAULT_OPENINGS)
    ap.add_argument("--pgn", help="append the games to this PGN file")
    ap.add_argument("--match-output", help="append orvmatch's output to this file")
    ap.add_argument("--orvmatch-arg", action="append", default=[], help="passed on to orvmatch (repeatable)")
    ap.add_argument("--plot", help="write the parameters' paths to this PNG at the end")
    a = ap.parse_args()

    if a.steps > 0:
        if not a.engine or not a.orvtool:
            ap.error("--engine and --orvtool are needed to play")
        params = read_params(a.orvtool)
        names = [p[0] for p in params]
        lo, hi = [p[2] for p in params], [p[3] for p in params]
        start_values = read_values(a.start)
        unknown = set(start_values) - set(names)
        if unknown:
            raise SystemExit("%s: not parameters of the model: %s" % (a.start, ", ".join(sorted(unknown))))
        start = [start_values.get(n, p[1]) for n, p in zip(names, params)]
        c = None
        if not (os.path.exists(a.log) and os.path.getsize(a.log) > 0):  # a resumed run keeps its own
            c = perturbations(term_scales(a.orvtool, names), lo, hi, a.perturb_cp)
            for item in a.c:
                name, _, value = item.partition("=")
                if name not in names:
                    raise SystemExit("--c: no parameter %s" % name)
                c[names.index(name)] = float(value)
        settings = Settings.make(names, start, lo, hi, a.planned or a.steps, a.pairs, r=a.r, seed=a.seed, c=c)
        if a.tc and a.movetime:
            ap.error("--tc and --movetime exclude each other")
        clock = ["--movetime", str(a.movetime)] if a.movetime else ["--tc", a.tc or "5+0.05"]
        orvmatch = a.orvmatch or os.path.join(os.path.dirname(os.path.abspath(a.orvtool)), "match", "orvmatch")
        play = OrvmatchPlay(orvmatch, a.engine, names, matchlog.read_openings(a.openings), clock, a.concurrency,
                            a.orvmatch_arg, a.pgn, a.match_output)
        check = OrvtoolCheck(a.orvtool, names)
        steps = run(settings, a.log, a.steps, play, check, progress=lambda line: print(line, flush=True))
        last = steps[-1]["theta_next"] if steps else settings.start
        print("theta after %d steps: %s" % (len(steps), " ".join(
            "%s=%d" % (n, v) for n, v in zip(names, integer_point(last, settings.lo, settings.hi)))))
    if a.plot:
        plot(a.log, a.plot)
        print("paths written to %s" % a.plot)


if __name__ == "__main__":
    main()
