#!/usr/bin/env bash
# Builds the release programs and starts Orvalen, ready for UCI on stdin/stdout.
# Everything the set-up prints goes to standard error; standard output carries
# the engine's banner lines, as at every start, and then UCI.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  bash tools/install-deps.sh build
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORV_TESTS=OFF
  cmake --build build -j"$(nproc)" --target orvalen
} 1>&2
exec ./build/shell/orvalen
