#!/usr/bin/env bash
# One row of the feature table: Orvane with its defaults against Orvane with one
# option set to a value, at a fixed time per move, one search thread each, from the
# wide openings with both colours, stopped by a sequential test once the result is
# clear or after GAMES games.
#
#   tools/strength/feature.sh "OPTION" VALUE
#   e.g. tools/strength/feature.sh "Razor Depth" 0
#        tools/strength/feature.sh "Measure Null Move" false
#
# An option whose name starts with "Measure " exists only in the measurement build
# (CMake option ORV_MEASURE), which is then built in BUILD-measure and plays both
# sides; every other option is played by the plain build.
#
# The test is on the first engine, the defaults: H0 "elo = ELO0" against H1 "elo =
# ELO1", so "H1 accepted" says the feature at its default gains at least ELO1 over the
# option's value, "H0 accepted" that it gains no more than ELO0.
#
# Environment: MOVETIME ms per move (default 100), GAMES most games (default 1000),
# JOBS games at once (default nproc - 1), ELO0 (default -15), ELO1 (default 15), ALPHA
# and BETA (default 0.05 each), MIN_GAMES played before any verdict (default 100: a
# few games guess the spread of the results badly, and the test could stop by chance),
# MARGIN ms a move may run over (default 0), HASH MB
# (default 16), BUILD (default build), OUT results folder (default strength-results),
# RESULTS the table file (default OUT/features.txt), OPENINGS the start positions
# (default tools/match/openings-wide.txt).
#
# Prints the row and appends it to the table:
#   | feature | value | games | +w =d -l | score | elo (95%) | sprt | faults |
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: tools/strength/feature.sh \"OPTION\" VALUE" >&2; exit 2; }
name=$1
value=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
out=${OUT:-$root/strength-results}
case "$out" in /*) ;; *) out=$root/$out ;; esac
results=${RESULTS:-$out/features.txt}
movetime=${MOVETIME:-100}
games=${GAMES:-1000}
jobs=${JOBS:-$(($(nproc) - 1))}
[ "$jobs" -lt 1 ] && jobs=1
elo0=${ELO0:--15}
elo1=${ELO1:-15}
alpha=${ALPHA:-0.05}
beta=${BETA:-0.05}
min_games=${MIN_GAMES:-100}
margin=${MARGIN:-0}
hash=${HASH:-16}
openings=${OPENINGS:-$root/tools/match/openings-wide.txt}
case "$openings" in /*) ;; *) openings=$PWD/$openings ;; esac
[ -f "$openings" ] || { echo "feature.sh: no openings file $openings" >&2; exit 2; }
build_jobs=$(( jobs < 3 ? jobs : 3 ))

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$build_jobs" --target orvmatch orvane >/dev/null
engine_build=$build
case "$name" in
  "Measure "*)
    engine_build=$build-measure
    cmake -S "$root" -B "$engine_build" -DCMAKE_BUILD_TYPE=Release -DORV_MEASURE=ON -DORV_TESTS=OFF >/dev/null
    cmake --build "$engine_build" -j"$build_jobs" --target orvane >/dev/null ;;
esac
engine=$engine_build/shell/orvane

# A misspelt option would be ignored by the engine and the match would be one of
# the defaults against themselves.
declaration=$(printf 'uci\nquit\n' | "$engine" | grep -iF "option name $name type " | head -1 || true)
[ -n "$declaration" ] || { echo "feature.sh: $engine announces no option \"$name\"" >&2; exit 2; }
default=$(sed -n 's/.* type [a-z]* default \([^ ]*\).*/\1/p' <<<"$declaration")
if [ "${default,,}" = "${value,,}" ]; then
  echo "feature.sh: \"$name\" is $value by default: the match would change nothing" >&2
  exit 2
fi

mkdir -p "$out/features"
slug=$(tr -c 'A-Za-z0-9\n' '-' <<<"$name=$value" | tr -s '-')
log=$out/features/$slug.log
pgn=$out/features/$slug.pgn
# A rerun replaces the games of the last one.
rm -f "$pgn"
# The engines run in the results folder, where they may write their logs.
(cd "$out" && "$build/tools/match/orvmatch" --engine1 "$engine" --engine2 "$engine" \
  --name1 "defaults" --name2 "$name=$value" --option "Number of Threads=1" --option "Hash=$hash" \
  --option2 "$name=$value" --movetime "$movetime" --margin "$margin" \
  --sprt "$elo0,$elo1,$alpha,$beta" --sprt-min-games "$min_games" --games "$games" --concurrency "$jobs" \
  --openings "$openings" --pgn "$pgn" --no-fail) >"$log"

# "elo: +D +/- E (95%), score S% (+w =d -l), N games"
# "sprt: VERDICT, llr L (LOW, HIGH)"
# "faults: illegal moves I, time losses T, crashes C"
row=$(awk -v feature="$name" -v value="$value" '
  /^elo: / {
    elo = $2 " +/- " $4; score = $7; sub(/,$/, "", score)
    counts = $8 " " $9 " " $10; gsub(/[(),]/, "", counts); games = $11
  }
  /^sprt: / { sprt = substr($0, 7) }
  /^faults: / { faults = $4 + $7 + $9 }
  END {
    if (games == "") exit 1
    printf "| %s | %s | %s | %s | %s | %s | %s | %d |\n", feature, value, games, counts, score, elo, sprt, faults
  }' "$log") || { echo "feature.sh: the match gave no result, see $log" >&2; exit 1; }

if [ ! -s "$results" ]; then
  {
    echo "| feature | value | games | +w =d -l | score | elo (95%) | sprt | faults |"
    echo "|---|---|---|---|---|---|---|---|"
  } >"$results"
fi
echo "$row" | tee -a "$results"
