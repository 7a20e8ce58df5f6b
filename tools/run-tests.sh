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
