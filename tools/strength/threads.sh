#!/usr/bin/env bash
# One row of the thread table: Orvane with THREADS search threads (and the given
# options) against Orvane with one thread at the same clock, and the seconds both
# settings take to reach fixed depths over the bench positions.
#
#   tools/strength/threads.sh [--match-only | --bench-only] THREADS [NAME=VALUE ...]
#   e.g. tools/strength/threads.sh 4
#        tools/strength/threads.sh 4 "Threads Per Depth=4" "Skip Moves=true"
#        tools/strength/threads.sh --bench-only 1
#
# The games are played from the wide openings with both colours. The engines do not
# ponder, so only one side thinks at a time: JOBS games at once default to
# (processors - 1) / THREADS, so that no search thread waits for a core.
#
# Environment: TC clock (default 20+0.2), GAMES (default 200), JOBS, HASH MB per
# engine (default 64), DEPTHS for the bench (default "9 12"), BUILD (default build),
# OUT results folder (default strength-results), RESULTS the table file (default
# OUT/threads.txt).
#
# Appends to the table:
#   | threads | settings | games | +w =d -l | score | elo (95%) | faults | s to depth 9 | s to depth 12 |
# A --bench-only row has no games; a --match-only row no depth times.
set -euo pipefail
usage() { echo "usage: tools/strength/threads.sh [--match-only | --bench-only] THREADS [NAME=VALUE ...]" >&2; exit 2; }
play=true
bench=true
case "${1:-}" in
  --match-only) bench=false; shift ;;
  --bench-only) play=false; shift ;;
esac
[ $# -ge 1 ] || usage
threads=$1
shift
[[ "$threads" =~ ^[1-9][0-9]*$ ]] || usage
settings=("$@")
for s in "${settings[@]}"; do [[ "$s" == *=* ]] || usage; done

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
out=${OUT:-$root/strength-results}
case "$out" in /*) ;; *) out=$root/$out ;; esac
results=${RESULTS:-$out/threads.txt}
tc=${TC:-20+0.2}
games=${GAMES:-200}
jobs=${JOBS:-$((($(nproc) - 1) / threads))}
[ "$jobs" -lt 1 ] && jobs=1
hash=${HASH:-64}
depths=${DEPTHS:-9 12}

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j3 --target orvmatch orvane orvtool >/dev/null
engine=$build/shell/orvane

label=defaults
if [ ${#settings[@]} -gt 0 ]; then
  label=${settings[0]}
  for s in "${settings[@]:1}"; do label+=", $s"; done
fi
mkdir -p "$out/threads"
slug=$(tr -c 'A-Za-z0-9\n' '-' <<<"$threads-$label" | tr -s '-')

games_cell="" counts="" score="" elo="" faults=""
if $play; then
  log=$out/threads/$slug.log
  options=(--option "Hash=$hash" --option1 "Number of Threads=$threads" --option2 "Number of Threads=1")
  for s in "${settings[@]}"; do options+=(--option1 "$s"); done
  rm -f "$out/threads/$slug.pgn"
  (cd "$out" && "$build/tools/match/orvmatch" --engine1 "$engine" --engine2 "$engine" \
    --name1 "$threads threads" --name2 "1 thread" "${options[@]}" --tc "$tc" --games "$games" \
    --concurrency "$jobs" --openings "$root/tools/match/openings-wide.txt" --pgn "$out/threads/$slug.pgn" \
    --no-fail) >"$log"
  # "elo: +D +/- E (95%), score S% (+w =d -l), N games" and
  # "faults: illegal moves I, time losses T, crashes C"
  read -r games_cell counts score elo faults < <(awk '
    /^elo: / {
      elo = $2 "_+/-_" $4; score = $7; sub(/,$/, "", score)
      counts = $8 "_" $9 "_" $10; gsub(/[(),]/, "", counts); games = $11
    }
    /^faults: / { faults = $4 + $7 + $9 }
    END { if (games == "") exit 1; print games, counts, score, elo, faults }' "$log") ||
    { echo "threads.sh: the match gave no result, see $log" >&2; exit 1; }
  counts=${counts//_/ }
  elo=${elo//_/ }
fi

times=()
for d in $depths; do
  if $bench; then
    args=(--orvane bench "$threads" "$d")
    for s in "${settings[@]}"; do args+=(--option "$s"); done
    times+=("$("$build/tools/orvtool" "${args[@]}" | sed -n 's/^seconds //p')")
  else
    times+=("")
  fi
done

if [ ! -s "$results" ]; then
  header="| threads | settings | games | +w =d -l | score | elo (95%) | faults |"
  rule="|---|---|---|---|---|---|---|"
  for d in $depths; do header+=" s to depth $d |"; rule+="---|"; done
  printf '%s\n%s\n' "$header" "$rule" >"$results"
fi
row="| $threads | $label | $games_cell | $counts | $score | $elo | $faults |"
for t in "${times[@]}"; do row+=" $t |"; done
echo "$row" | tee -a "$results"
