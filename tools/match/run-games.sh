#!/usr/bin/env bash
# Plays the game sets of continuous integration and fails on any illegal move,
# time loss or crash. Builds the Release tree first when needed.
#
# Usage: tools/match/run-games.sh [self] [stockfish] [chess960] [timing]   (default: all four)
#   self       Orvane against Orvalen, 20 games at 2 s + 0.05 s
#   stockfish  Orvane against /usr/games/stockfish at "Skill Level" 0, 10 games at 2 s + 0.05 s
#   chess960   the same, 10 Chess960 games (5 start positions, both colours)
#   timing     Orvane against Orvalen, 2 games at 10 s + 0.1 s, every move timed; a move
#              that takes more than the engine's third time limit plus 50 ms fails the set
# Environment: BUILD (build directory, default build), ENGINE1 / ENGINE2 (commands
# replacing Orvane / Orvalen, e.g. to try the sets with other engines).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$root/build}
case "$build" in /*) ;; *) build=$root/$build ;; esac
sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(self stockfish chess960 timing)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" -j"$(nproc)" --target orvmatch orvane orvalen

match=$build/tools/match/orvmatch
engine1=${ENGINE1:-$build/shell/orvane}
engine2=${ENGINE2:-$build/shell/orvalen}
openings=$root/tools/match/openings.txt
stockfish=/usr/games/stockfish
# The engines may write logs and learning files into their working directory.
games_dir=$build/games
mkdir -p "$games_dir"
cd "$games_dir"

# Reads "--verbose" output; fails on a move slower than the third time limit of
# the engine's time budget plus 50 ms. The limit is taken at its largest (the
# 25 % bonus after a new game, 32 moves to go), from the clock the move began with.
check_move_times() {
  awk -v inc="$1" '
    $1 == "ply" {
      used = $4 / 1000; t = $7 / 1000
      avail = 0.95 * t - 5; if (avail < t / 5) avail = t / 5; if (avail < 0) avail = 0
      total = avail + 31 * inc; alloc = total / 32 * 1.25
      base = total / 6.6; if (base < alloc) base = alloc
      limit = avail * 0.125; if (base < limit) limit = base
      if (used > limit + 0.05) {
        over++
        printf "slow move: ply %d %s took %.0f ms, limit %.0f ms + 50 ms\n", $2, $3, used * 1000, limit * 1000
      }
    }
    { print }
    END { printf "moves over the third time limit + 50 ms: %d\n", over; exit over > 0 }'
}

status=0
for set in "${sets[@]}"; do
  echo "== $set"
  case "$set" in
    self)
      "$match" --engine1 "$engine1" --engine2 "$engine2" --games 20 --tc 2+0.05 \
        --openings "$openings" --pgn "$games_dir/self.pgn" || status=1 ;;
    stockfish)
      "$match" --engine1 "$engine1" --engine2 "$stockfish" --option2 "Skill Level=0" --games 10 \
        --tc 2+0.05 --openings "$openings" --pgn "$games_dir/stockfish.pgn" || status=1 ;;
    chess960)
      "$match" --engine1 "$engine1" --engine2 "$stockfish" --option2 "Skill Level=0" --games 10 \
        --tc 2+0.05 --chess960 --pgn "$games_dir/chess960.pgn" || status=1 ;;
    timing)
      "$match" --engine1 "$engine1" --engine2 "$engine2" --games 2 --tc 10+0.1 --verbose \
        --openings "$openings" --pgn "$games_dir/timing.pgn" | check_move_times 0.1 || status=1 ;;
    *)
      echo "unknown set: $set" >&2
      exit 2 ;;
  esac
done
exit $status
