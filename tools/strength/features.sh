#!/usr/bin/env bash
# Runs the rows of the feature table (tools/strength/features.txt, or LIST) in
# order, each by tools/strength/feature.sh, which appends its result to the table
# file (default strength-results/features.txt).
#
#   tools/strength/features.sh [--list] [PATTERN]
#
# PATTERN (an extended regular expression, case ignored) keeps the rows whose
# OPTION=VALUE text it matches, e.g. "^Measure" or "Futility|Razor"; --list only
# prints the rows that would run. The environment of feature.sh applies to every row.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
list=${LIST:-$root/tools/strength/features.txt}
only_list=false
if [ "${1:-}" = "--list" ]; then
  only_list=true
  shift
fi
pattern=${1:-}
[ $# -le 1 ] || { echo "usage: tools/strength/features.sh [--list] [PATTERN]" >&2; exit 2; }

rows=()
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  [[ "$line" == *=* ]] || { echo "features.sh: no OPTION=VALUE in \"$line\"" >&2; exit 2; }
  if [ -n "$pattern" ] && ! grep -qiE -- "$pattern" <<<"$line"; then continue; fi
  rows+=("$line")
done <"$list"
[ ${#rows[@]} -gt 0 ] || { echo "features.sh: no row of $list matches \"$pattern\"" >&2; exit 2; }

for row in "${rows[@]}"; do
  if $only_list; then
    echo "$row"
  else
    bash "$root/tools/strength/feature.sh" "${row%%=*}" "${row#*=}"
  fi
done
