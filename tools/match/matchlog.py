"""What the scripts that drive orvmatch over long runs share: their logs of JSON
lines, which a stop may cut short and which resume, the openings files, and one
orvmatch run on a chosen list of openings.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

SUMMARY = re.compile(r"^engine1 .*: \+(\d+) =(\d+) -(\d+), illegal moves (\d+), time losses (\d+), crashes (\d+)"
                     r"(?:, move time max (\d+) ms)?")


def read_lines(path, tool):
    """The records of a log as (line number, dict); a last line cut short by a
    stop is dropped, any other line that is not JSON is an error."""
    with open(path) as f:
        lines = f.read().split("\n")
    records = []
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        try:
            records.append((number, json.loads(line)))
        except ValueError:
            if number >= len(lines) - 1:
                print("%s: %s: the last line is incomplete and is played again" % (tool, path), file=sys.stderr)
                break
            raise SystemExit("%s:%d: not a JSON line" % (path, number))
    return records


def write_lines(path, records):
    """Writes the log anew, whole lines only, so that appending stays parseable."""
    with open(path, "w") as f:
        for d in records:
            f.write(json.dumps(d) + "\n")


def append_line(path, d):
    with open(path, "a") as f:
        f.write(json.dumps(d) + "\n")
        f.flush()
        os.fsync(f.fileno())


def read_openings(path):
    lines = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                lines.append(line)
    if not lines:
        raise SystemExit("%s: no opening" % path)
    return lines


def run_orvmatch(command, openings, tool, out=None, header=""):
    """Runs orvmatch's `command` on these opening lines (each with both colours),
    appends its output to `out` under `header`; returns the first engine's
    results: wins, draws, losses, illegal, time_losses, crashes, move_time_max
    (None when not printed). Exits when orvmatch fails."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        for line in openings:
            f.write(line + "\n")
        path = f.name
    try:
        r = subprocess.run(command + ["--openings", path], capture_output=True, text=True)
    finally:
        os.unlink(path)
    if out:
        with open(out, "a") as f:
            f.write("%s\n%s" % (header, r.stdout))
    found = [m for m in map(SUMMARY.match, r.stdout.splitlines()) if m]
    if r.returncode not in (0, 1) or not found:
        raise SystemExit("%s: orvmatch failed (exit %d): %s" % (tool, r.returncode, (r.stderr or r.stdout)[-500:]))
    g = found[0].groups()
    names = ("wins", "draws", "losses", "illegal", "time_losses", "crashes")
    results = dict(zip(names, map(int, g[:6])))
    results["move_time_max"] = int(g[6]) if g[6] else None
    results["exit"] = r.returncode
    return results
