#!/usr/bin/env bash
# Places Orvane on the referee's calibrated scale: games against Debian's stockfish
# with "UCI_LimitStrength" true at several "UCI_Elo" levels, at the clock those levels
# are calibrated at (60 s + 0.6 s), from the wide openings with both colours.
#
#   tools/strength/calibrate.sh [LEVEL ...]        (default: 2000 2100 2200)
#
# Environment: GAMES per level (default 100), JOBS games at once (default nproc - 1:
# one search thread per engine, no pondering), TC (default 60+0.6), BUILD (build
# folder, default build), OUT (folder for the PGNs and results, default
# strength-results), ENGINE (default BUILD/shell/orvane).
#
# Each level gives an estimate of Orvane's rating, the level plus the match's Elo
# difference, with its 95 % error bar; the last line combines them (weighted by the
# inverse of each variance), which is the level at which Orvane would score 50 %.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
levels=("$@")
[ ${#levels[@]} -eq 0 ] && levels=(2000 2100 2200)
games=${GAMES:-100}
jobs=${JOBS:-$(($(nproc) - 1))}
[ "$jobs" -lt 1 ] && jobs=1
tc=${TC:-60+0.6}
out=${OUT:-$root/strength-results}
engine=${ENGINE:-$build/shell/orvane}
referee=/usr/games/stockfish

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target orvmatch orvane >/dev/null
[ -x "$referee" ] || { echo "calibrate.sh: $referee is missing (Debian package stockfish)"; exit 1; }
mkdir -p "$out"

summary=$out/summary.txt
: >"$summary"
for level in "${levels[@]}"; do
  log=$out/level-$level.txt
  # Each engine runs in the results folder, where it may write its logs.
  (cd "$out" && "$build/tools/match/orvmatch" --engine1 "$engine" --engine2 "$referee" \
    --option1 "Number of Threads=1" --option1 "Hash=64" \
    --option2 "Threads=1" --option2 "Hash=64" --option2 "UCI_LimitStrength=true" --option2 "UCI_Elo=$level" \
    --games "$games" --concurrency "$jobs" --tc "$tc" --openings "$root/tools/match/openings-wide.txt" \
    --pgn "$out/level-$level.pgn" --no-fail) >"$log"
  line=$(grep '^elo:' "$log" | tail -1)
  faults=$(grep '^faults:' "$log" | tail -1)
  echo "level $level: $line; $faults" | tee -a "$summary"
done

# "level L: elo: +D +/- E (95%), score S% (+w =d -l), N games; faults: ..."
awk '
  /^level / {
    level = $2 + 0; sub(/:$/, "", level)
    # A level won or lost in every game bounds the rating but gives no estimate.
    if ($4 ~ /inf/ || $6 ~ /inf/) { printf "level %d: every game won or lost, no estimate\n", level; next }
    d = $4 + 0; e = $6 + 0
    if (e <= 0) next
    w = 1 / (e * e); sw += w; swx += w * (level + d)
    printf "estimate from %d: %.0f +/- %.0f\n", level, level + d, e
  }
  END {
    if (sw == 0) { print "no estimate"; exit 1 }
    printf "calibrated: %.0f +/- %.0f (95%%) at the referee'"'"'s scale\n", swx / sw, 1 / sqrt(sw)
  }' "$summary" | tee -a "$summary"
