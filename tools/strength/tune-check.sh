#!/usr/bin/env bash
# Checks the tuning build (CMake option ORV_TUNE): Orvane announces a "Tune ..."
# spin option for every parameter of the imbalance model, with the built value
# as default and the parameter's range; with the defaults its bench signature,
# at "Material Imbalance" 0 and 100, and its searches are those of the plain
# build (the rebuilt table is the compiled one); a changed option changes the
# search and the table follows it back; the plain programs announce none of the
# options; and the tuning build's own tests pass. Builds BUILD (default build)
# and BUILD-tune (without link-time optimisation, for speed) as needed.
#
#   tools/strength/tune-check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
tune=${build}-tune
jobs=${JOBS:-3}

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target orvtool orvane orvalen >/dev/null
cmake -S "$root" -B "$tune" -DCMAKE_BUILD_TYPE=Release -DORV_TUNE=ON -DORV_LTO=OFF -DORV_TESTS=ON >/dev/null
cmake --build "$tune" -j"$jobs" --target orvtool orvane orvalen imbalance_tune_test >/dev/null

fail() { echo "tune-check: $*"; exit 1; }
nodes() { "$1/tools/orvtool" "${@:2}" bench | sed -n 's/^bench nodes //p'; }

for program in orvane orvalen; do
  printf 'uci\nquit\n' | "$build/shell/$program" | grep -q '^option name Tune ' \
    && fail "the plain $program announces a Tune option"
done
printf 'uci\nquit\n' | "$tune/shell/orvalen" | grep -q '^option name Tune ' \
  && fail "Orvalen of the tuning build announces a Tune option (it has no table)"

# Every parameter, as orvtool lists it, is an option with its value and range.
announced=$(printf 'uci\nquit\n' | "$tune/shell/orvane" | grep '^option name Tune ' || true)
count=0
while read -r name built lo hi; do
  [ "$name" = name ] && continue
  count=$((count + 1))
  grep -qx "option name Tune $name type spin default $built min $lo max $hi" <<<"$announced" \
    || fail "no option \"Tune $name\" with default $built, min $lo, max $hi"
done < <("$build/tools/orvtool" imbalanceparams)
[ "$count" -gt 0 ] && [ "$(grep -c . <<<"$announced")" -eq "$count" ] \
  || fail "the tuning build announces $(grep -c . <<<"$announced") Tune options for $count parameters"

plain=$(nodes "$build") same=$(nodes "$tune")
[ -n "$plain" ] && [ "$plain" = "$same" ] || fail "bench: plain build $plain nodes, tuning build $same"
plain100=$(nodes "$build" --orvane --option "Material Imbalance=100")
same100=$(nodes "$tune" --orvane --option "Material Imbalance=100")
[ -n "$plain100" ] && [ "$plain100" = "$same100" ] \
  || fail "bench at \"Material Imbalance\" 100: plain build $plain100 nodes, tuning build $same100"
echo "bench signature of both builds: $plain nodes, at \"Material Imbalance\" 100: $plain100 nodes"

# Orvane itself over UCI: the nodes of one search to a fixed depth at
# "Material Imbalance" 100 after the given setoption lines.
search_nodes() {
  local program=$1 line last=""
  shift
  coproc ENGINE { "$program"; }
  {
    echo "setoption name Number of Threads value 1"
    echo "setoption name Material Imbalance value 100"
    for line in "$@"; do echo "$line"; done
    echo "isready"
    echo "position startpos moves e2e4 d7d5 e4d5 d8d5 b1c3 d5a5 d2d4 c7c6"
    echo "go depth 9"
  } >&"${ENGINE[1]}"
  while read -r line <&"${ENGINE[0]}"; do
    case "$line" in
      bestmove*) break ;;
      info*" nodes "*) last=$line ;;
    esac
  done
  echo quit >&"${ENGINE[1]}"
  wait "$ENGINE_PID" || true
  sed -n 's/.* nodes \([0-9]*\).*/\1/p' <<<"$last"
}
base=$(search_nodes "$build/shell/orvane")
tuned=$(search_nodes "$tune/shell/orvane")
[ -n "$base" ] && [ "$base" = "$tuned" ] || fail "depth-9 search: plain Orvane $base nodes, tuning build $tuned"
# The bishop pair's value a hundred units away from the built one, within its range.
read -r pair pair_hi < <("$build/tools/orvtool" imbalanceparams | awk '$1 == "pair_base" { print $2, $4 }')
other=$((pair + 100 <= pair_hi ? pair + 100 : pair - 100))
moved=$(search_nodes "$tune/shell/orvane" "setoption name Tune pair_base value $other")
[ -n "$moved" ] && [ "$moved" != "$base" ] || fail "\"Tune pair_base\" $other leaves the depth-9 search at $base nodes"
back=$(search_nodes "$tune/shell/orvane" "setoption name Tune pair_base value $other" \
  "setoption name Tune pair_base value $pair")
[ "$back" = "$base" ] || fail "\"Tune pair_base\" $other and back to $pair: $back nodes, not $base"
echo "depth-9 search at \"Material Imbalance\" 100: $base nodes in both builds, $moved with \"Tune pair_base\" $other"

"$tune/tests/imbalance/imbalance_tune_test" --gtest_brief=1 >/dev/null || fail "imbalance_tune_test failed"
echo "tune-check: passed ($count options)"
