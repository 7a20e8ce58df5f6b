#!/usr/bin/env bash
# Starts an engine in a folder of its own, for matches with several games at
# once: a learning engine keeps its files in its working folder, and two
# processes sharing one folder would overwrite each other's files.
#   learn-slot.sh ROOT ENGINE [ARG ...]
# takes the first of ROOT/slot-0, ROOT/slot-1, ... that no running engine
# holds (a lock held for the engine's whole life), so that a slot's engines,
# one after another, learn in the same folder through the whole match.
set -euo pipefail
root=$1
shift
engine=$(realpath "$1")
shift
mkdir -p "$root"
for n in $(seq 0 63); do
  dir="$root/slot-$n"
  mkdir -p "$dir"
  exec 9>"$dir/lock"
  if flock -n 9; then
    cd "$dir"
    exec "$engine" "$@"
  fi
  exec 9>&-
done
echo "learn-slot.sh: every slot under $root is taken" >&2
exit 1
