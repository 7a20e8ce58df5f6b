#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: once in an optimised
# build, once with AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded
# search under ThreadSanitizer; between them, short matches of the optimised programs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh test
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" </dev/null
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
# Games in the optimised build: no illegal move, time loss or crash, and no move
# slower than the engine's own third time limit.
BUILD=build bash tools/match/run-games.sh </dev/null
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_SANITIZE=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs" </dev/null
# The threaded search once more under ThreadSanitizer: only its own tests.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORV_TSAN=ON
cmake --build build-tsan -j"$jobs" --target play_threads_test
ctest --test-dir build-tsan --output-on-failure -j"$jobs" -R '^Threaded\.' </dev/null
