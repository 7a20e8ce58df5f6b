#!/usr/bin/env bash
# Plays the games the imbalance model is fitted to and runs the fit:
# Orvane (classic bonuses, one thread) against the Debian stockfish referee at
# three strengths, and against itself, at 1 s + 0.01 s from the wide openings.
#   tools/match/imbalance-data.sh [FOLDER] [EXTRA.pgn ...]
# FOLDER (default imbalance-data) receives one PGN per opponent; orvfit then
# reads them and any EXTRA files. GAMES (100 per opponent) and JOBS (nproc - 1
# games at once) may be set in the environment; BUILD names the build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build}
out=${1:-imbalance-data}
shift || true
games=${GAMES:-100}
jobs=${JOBS:-$(($(nproc) - 1))}
mkdir -p "$out"
common=(--games "$games" --concurrency "$jobs" --tc 1+0.01 --openings tools/match/openings-wide.txt --no-fail
  --option1 "Number of Threads=1" --option1 "Hash=16")
for elo in 1500 2000 2500; do
  rm -f "$out/stockfish-$elo.pgn"
  "$build/tools/match/orvmatch" --engine1 "$build/shell/orvane" --engine2 /usr/games/stockfish \
    --option2 "Threads=1" --option2 "Hash=16" --option2 "UCI_LimitStrength=true" --option2 "UCI_Elo=$elo" \
    --pgn "$out/stockfish-$elo.pgn" "${common[@]}" | tail -3
done
rm -f "$out/self.pgn"
"$build/tools/match/orvmatch" --engine1 "$build/shell/orvane" --engine2 "$build/shell/orvane" \
  --option2 "Number of Threads=1" --option2 "Hash=16" --pgn "$out/self.pgn" "${common[@]}" | tail -3
"$build/tools/match/orvfit" "$out"/*.pgn "$@"
