#!/usr/bin/env bash
# Makes the data set for fitting Orvane's material-imbalance table to the
# referee's judgement, in five resumable stages:
#   1. openings: material-unbalanced start positions (make-unbalanced.py)
#   2. games: Orvane (classic material, one thread, 16 MB hash) against the
#      referee at several UCI_Elo levels and against itself, at a fast clock,
#      from the wide openings and (every third round of batches) from the
#      unbalanced positions; one PGN per batch, renamed when complete
#   3. candidates: about PER_GAME positions a game (orvsample)
#   4. labels: the referee at NODES nodes, JOBS processes at once (orvlabel),
#      one file per chunk of CHUNK candidates
#   5. the data: our evaluation terms added (orvtool evalterms), one gzipped
#      CSV with a fold column (game mod 5), and summary.txt with the figures
# A stage whose output is already there is skipped, so an interrupted run
# picks up where it stopped; remove a stage's output to redo it.
#
#   tools/imbalance/make-data.sh [OUTDIR]
#
# OUTDIR defaults to $HOME/orv-imbalance-data, outside the tree (the data is
# some hundred megabytes). Settings from the environment, with their defaults:
# BUILD (build), JOBS (14), GAMES (10000), BATCH (50), TC (1+0.01),
# ELOS ("1400 1800 2200 2600"), NODES (25000), PER_GAME (44), CHUNK (5000),
# SEED (1), REFEREE (/usr/games/stockfish).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$root" && realpath "${BUILD:-build}")
out=${1:-$HOME/orv-imbalance-data}
mkdir -p "$out"
out=$(realpath "$out")
export JOBS=${JOBS:-14} GAMES=${GAMES:-10000} BATCH=${BATCH:-50} TC=${TC:-1+0.01}
ELOS=${ELOS:-1400 1800 2200 2600}
export NODES=${NODES:-25000} PER_GAME=${PER_GAME:-44} CHUNK=${CHUNK:-5000} SEED=${SEED:-1}
export REFEREE=${REFEREE:-/usr/games/stockfish}
export ORVANE=$build/shell/orvane ORVMATCH=$build/tools/match/orvmatch ORVLABEL=$build/tools/imbalance/orvlabel
orvtool=$build/tools/orvtool
orvsample=$build/tools/imbalance/orvsample
data="python3 $root/tools/imbalance/data.py"
for tool in "$ORVANE" "$ORVMATCH" "$ORVLABEL" "$orvtool" "$orvsample" "$REFEREE"; do
  [ -x "$tool" ] || { echo "make-data: $tool is missing (build first)" >&2; exit 2; }
done
opponents=""
for elo in $ELOS; do opponents+="sf$elo,"; done
opponents+="self"
every=3  # every third round of batches from unbalanced starts
times=$out/times.txt

stage() {  # NAME START_SECONDS
  local t=$((SECONDS - $2))
  printf '%-12s %5d s\n' "$1" "$t" | tee -a "$times"
}

echo "make-data: $out, $GAMES games in batches of $BATCH at $TC, $JOBS jobs" | tee -a "$times"

# 1. Unbalanced start positions.
t0=$SECONDS
unbalanced=$out/openings-unbalanced.txt
if [ ! -f "$unbalanced" ]; then
  count=$($data unbalanced-count --games "$GAMES" --batch "$BATCH" --opponents $(($(wc -w <<<"$ELOS") + 1)) --every $every)
  (cd "$root" && python3 tools/imbalance/make-unbalanced.py --count "$count" --seed "$SEED" --jobs "$JOBS" \
    --orvtool "$orvtool" --referee "$REFEREE" --wide tools/match/openings-wide.txt) >"$unbalanced.part" \
    2>"$out/openings.log"
  mv "$unbalanced.part" "$unbalanced"
fi
[ -f "$out/plan.txt" ] || $data plan --games "$GAMES" --batch "$BATCH" --opponents "$opponents" --every $every \
  --wide "$root/tools/match/openings-wide.txt" --unbalanced "$unbalanced" --out "$out"
stage openings $t0

# 2. Games, one orvmatch a batch, JOBS at once.
run_batch() {  # ID OPPONENT KIND
  local dir=$OUT/games pgn=$OUT/games/batch-$1.pgn engine2 options2=()
  [ -f "$pgn" ] && return 0
  rm -f "$pgn.part"
  if [ "$2" = self ]; then
    engine2=$ORVANE
    options2=(--option2 "Number of Threads=1" --option2 "Hash=16")
  else
    engine2=$REFEREE
    options2=(--option2 "Threads=1" --option2 "Hash=16" --option2 "UCI_LimitStrength=true"
      --option2 "UCI_Elo=${2#sf}")
  fi
  "$ORVMATCH" --engine1 "$ORVANE" --name1 orvane --engine2 "$engine2" --name2 "$2" "${options2[@]}" \
    --option1 "Number of Threads=1" --option1 "Hash=16" --games "$BATCH" --tc "$TC" --no-fail \
    --openings "$dir/batch-$1.openings" --pgn "$pgn.part" >"$dir/batch-$1.log" 2>&1 || true
  if [ -f "$pgn.part" ] && [ "$(grep -c '^\[Event ' "$pgn.part")" -eq "$BATCH" ]; then
    mv "$pgn.part" "$pgn"
  fi
}
export -f run_batch
export OUT=$out
t0=$SECONDS
xargs -P "$JOBS" -L 1 bash -c 'run_batch "$@"' _ <"$out/plan.txt"
missing=0
while read -r id _; do [ -f "$out/games/batch-$id.pgn" ] || missing=$((missing + 1)); done <"$out/plan.txt"
stage games $t0
if [ "$missing" -gt 0 ]; then
  echo "make-data: $missing batches incomplete (see $out/games/*.log); run again to resume" >&2
  exit 1
fi

# 3. Candidate positions.
t0=$SECONDS
candidates=$out/candidates.csv
if [ ! -f "$candidates" ]; then
  pgns=()
  while read -r id _; do pgns+=("$out/games/batch-$id.pgn"); done <"$out/plan.txt"
  "$orvsample" --per-game "$PER_GAME" --seed "$SEED" "${pgns[@]}" >"$candidates.part" 2>"$out/candidates.log"
  mv "$candidates.part" "$candidates"
fi
cat "$out/candidates.log"
stage candidates $t0

# 4. The referee's labels, a chunk at a time.
t0=$SECONDS
mkdir -p "$out/chunks" "$out/labels"
if [ ! -f "$out/chunks/done" ]; then
  rm -f "$out"/chunks/c*
  tail -n +2 "$candidates" | split -l "$CHUNK" -d -a 4 - "$out/chunks/c"
  touch "$out/chunks/done"
fi
label_chunk() {  # CHUNK_FILE
  local name
  name=$(basename "$1")
  [ -f "$OUT/labels/$name.csv" ] && return 0
  "$ORVLABEL" --nodes "$NODES" --referee "$REFEREE" "$1" "$OUT/labels/$name.csv" 2>>"$OUT/labels/$name.log" || true
}
export -f label_chunk
find "$out/chunks" -name 'c[0-9]*' | sort | xargs -P "$JOBS" -n 1 bash -c 'label_chunk "$1"' _
missing=0
for c in "$out"/chunks/c[0-9]*; do [ -f "$out/labels/$(basename "$c").csv" ] || missing=$((missing + 1)); done
stage labels $t0
if [ "$missing" -gt 0 ]; then
  echo "make-data: $missing label chunks incomplete (see $out/labels/*.log); run again to resume" >&2
  exit 1
fi

# 5. Our evaluation terms, the fold, the one CSV.
t0=$SECONDS
$data assemble --dir "$out" --orvtool "$orvtool" --out "$out/imbalance-data.csv.gz"
stage assemble $t0
