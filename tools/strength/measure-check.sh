#!/usr/bin/env bash
# Checks the measurement build (CMake option ORV_MEASURE): with its defaults it
# searches exactly the tree of the plain build (the same bench signature), each of
# its "Measure ..." options switched off (default true) and each "Measure Alt ..."
# option switched on (default false) changes the tree, and the plain programs
# announce none of them. A switch that the bench positions never reach is shown
# at work on a position of its own instead (its evaluation changes). Builds BUILD
# (default build) and BUILD-measure as needed.
#
#   tools/strength/measure-check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
measure=${build}-measure
jobs=${JOBS:-3}

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target orvtool orvane orvalen >/dev/null
cmake -S "$root" -B "$measure" -DCMAKE_BUILD_TYPE=Release -DORV_MEASURE=ON -DORV_TESTS=OFF >/dev/null
cmake --build "$measure" -j"$jobs" --target orvtool orvane orvalen >/dev/null

fail() { echo "measure-check: $*"; exit 1; }
nodes() { "$1/tools/orvtool" bench "${@:2}" | sed -n 's/^bench nodes //p'; }

for program in orvane orvalen; do
  printf 'uci\nquit\n' | "$build/shell/$program" | grep -q '^option name Measure ' \
    && fail "the plain $program announces a Measure option"
done
# Each switch with the value that changes its rule: "NAME=VALUE".
switches=()
while IFS= read -r row; do switches+=("$row"); done < <(printf 'uci\nquit\n' | "$measure/shell/orvane" |
  sed -n 's/^option name \(Measure .*\) type check default true$/\1=false/p
          s/^option name \(Measure .*\) type check default false$/\1=true/p')
[ ${#switches[@]} -gt 0 ] || fail "the measurement build announces no Measure option"
[ "$(printf 'uci\nquit\n' | "$measure/shell/orvane" | grep -c '^option name Measure ')" -eq ${#switches[@]} ] \
  || fail "the measurement build announces a Measure option that is not a check option"
[ "$(printf 'uci\nquit\n' | "$measure/shell/orvalen" | grep -c '^option name Measure ')" -eq ${#switches[@]} ] \
  || fail "Orvalen and Orvane of the measurement build announce different Measure options"

# Switches the bench positions never reach, each with a position whose
# evaluation it changes and, optionally after "|", one it must leave alone.
declare -A positions=(
  # Rook against a pawn on its 6th rank, held by its king, the rook's king far
  # away; a knight's pawn on a7 with the defender in the corner stays drawish.
  ["Measure Alt Draw Rules"]="R6K/8/8/8/3k4/2p5/8/8 b - - 0 1|8/Pk6/8/8/4N3/8/8/4K3 w - - 0 1"
)
evaluation() { "$measure/tools/orvtool" eval "$@" | sed -n 1p; }

plain=$(nodes "$build")
same=$(nodes "$measure")
[ -n "$plain" ] && [ "$plain" = "$same" ] || fail "bench: plain build $plain nodes, measurement build $same"
echo "bench signature of both builds: $plain nodes"

# A shallower bench is enough to see each rule at work.
base=$(nodes "$measure" 1 7)
for switch in "${switches[@]}"; do
  name=${switch%=*} value=${switch##*=}
  if [ -n "${positions[$name]+set}" ]; then
    IFS='|' read -r changed kept <<<"${positions[$name]}"
    before=$(evaluation "$changed") after=$(evaluation "$changed" --option "$switch")
    [ -n "$before" ] && [ -n "$after" ] && [ "$before" != "$after" ] \
      || fail "\"$name\" $value leaves the evaluation of $changed at $before"
    echo "\"$name\" $value: evaluation $after (defaults $before) of $changed"
    if [ -n "$kept" ]; then
      before=$(evaluation "$kept") after=$(evaluation "$kept" --option "$switch")
      [ -n "$before" ] && [ "$before" = "$after" ] \
        || fail "\"$name\" $value changes the evaluation of $kept from $before to $after"
      echo "\"$name\" $value: evaluation $after kept of $kept"
    fi
    continue
  fi
  changed=$(nodes "$measure" 1 7 --option "$switch")
  [ -n "$changed" ] && [ "$changed" != "$base" ] || fail "\"$name\" $value leaves the depth-7 bench at $base nodes"
  echo "\"$name\" $value: depth-7 bench $changed nodes (defaults $base)"
done
echo "measure-check: passed (${#switches[@]} options)"
