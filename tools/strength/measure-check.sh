#!/usr/bin/env bash
# Checks the measurement build (CMake option ORV_MEASURE): with its defaults it
# searches exactly the tree of the plain build (the same bench signature), each of
# its "Measure ..." options switched off changes the tree, and the plain programs
# announce none of them. Builds BUILD (default build) and BUILD-measure as needed.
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
names=()
while IFS= read -r name; do names+=("$name"); done < <(printf 'uci\nquit\n' | "$measure/shell/orvane" |
  sed -n 's/^option name \(Measure .*\) type check default true$/\1/p')
[ ${#names[@]} -gt 0 ] || fail "the measurement build announces no Measure option"
[ "$(printf 'uci\nquit\n' | "$measure/shell/orvalen" | grep -c '^option name Measure ')" -eq ${#names[@]} ] \
  || fail "Orvalen and Orvane of the measurement build announce different Measure options"

plain=$(nodes "$build")
same=$(nodes "$measure")
[ -n "$plain" ] && [ "$plain" = "$same" ] || fail "bench: plain build $plain nodes, measurement build $same"
echo "bench signature of both builds: $plain nodes"

# A shallower bench is enough to see each rule at work.
base=$(nodes "$measure" 1 7)
for name in "${names[@]}"; do
  off=$(nodes "$measure" 1 7 --option "$name=false")
  [ -n "$off" ] && [ "$off" != "$base" ] || fail "\"$name\" false leaves the depth-7 bench at $base nodes"
  echo "\"$name\" false: depth-7 bench $off nodes (defaults $base)"
done
echo "measure-check: passed (${#names[@]} options)"
