#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: once in an optimised
# build, once with AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded
# tests under ThreadSanitizer; between them, short matches of the optimised programs.
# ORV_PGO=OFF in the environment tests the optimised build without the profile
# (CMake option ORV_PGO), which builds faster.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh test
jobs=$(nproc)
# Every build tested here is configured with its tests on (the start script
# caches them off in build/), and every ctest call fails when it finds none.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORV_TESTS=ON -DORV_PGO="${ORV_PGO:-ON}"
cmake --build build -j"$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs" </dev/null
# The install rule: the programs and the bitbase library in a fresh prefix,
# the installed Orvalen answering uci and loading the installed library.
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix" >/dev/null
cp /usr/share/gaviotatb/gtb4/*.gtb.cp4 "$prefix/lib/orv/egbb/" 2>/dev/null || true
reply=$(printf 'uci\nsetoption name Use Bitbases value true\nsetoption name Bitbases Path value %s/lib/orv/egbb/\nquit\n' \
  "$prefix" | "$prefix/bin/orvalen")
grep -qx uciok <<<"$reply" && grep -qx 'EgbbProbe IS Loaded!' <<<"$reply" \
  && [ -x "$prefix/bin/orvane" ] && [ -x "$prefix/bin/orvtool" ] \
  || { echo "install check failed: $reply" | tail -5; exit 1; }
rm -rf "$prefix"
echo "install check: passed"
# The measurement build (ORV_MEASURE): with its defaults the plain build's bench
# signature, and each of its "Measure ..." switches changes the tree.
JOBS="$jobs" bash tools/strength/measure-check.sh </dev/null
# The tuning build (ORV_TUNE): with its defaults the plain build's bench signatures
# and table, each "Tune ..." option rebuilding the table as the generator does.
JOBS="$jobs" bash tools/strength/tune-check.sh </dev/null
# Games in the optimised build: no illegal move, time loss or crash, and no move
# slower than the engine's own third time limit.
BUILD=build bash tools/match/run-games.sh </dev/null
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TESTS=ON -DORV_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --no-tests=error --output-on-failure -j"$jobs" </dev/null
# Every test that starts several threads once more under ThreadSanitizer: the
# threaded search, two searches sharing the tables, concurrent bitbase probes,
# games played at once by the match harness, learning series played at once and
# the learning files' locks between programs.
# Only their programs are built, and ctest lists each test it runs; a renamed
# test that no longer matches fails here.
tsan_groups=('Threaded\.' 'SearchTest\.TwoThreadsShareTableAndHistory$' 'EgbbTest\.ConcurrentProbesGiveTheSameAnswers$'
  'OrvmatchFaults\.CountedOverGamesPlayedAtOnce$' 'OrvmatchGames\.GamesAtOnceStayWholeAndAddUp$'
  'OrvmatchSprt\.StopsOnceTheResultIsClear$' 'OrvmatchChess960\.RealEnginesPlayWithoutFaults$'
  'OrvseriesRun\.OpponentFaultsLoseAndEachSeriesHasItsFolder$'
  'LearnFileLock\.')
tsan_tests="^($(IFS='|'; echo "${tsan_groups[*]}"))"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TESTS=ON -DORV_TSAN=ON
cmake --build build-tsan -j"$jobs" --target play_threads_test search_test egbb_test match_program_test match_series_test learn_unit_test
for group in "${tsan_groups[@]}"; do
  ctest --test-dir build-tsan -N -R "^$group" | grep 'Test *#' >/dev/null \
    || { echo "ThreadSanitizer step: no test matches $group"; exit 1; }
done
ctest --test-dir build-tsan --no-tests=error --output-on-failure -j"$jobs" -R "$tsan_tests" </dev/null
