#!/usr/bin/env bash
# Mutant check: does the test suite notice a plausible fault?
#
# Each line of the table (tools/mutants.txt by default) names a one-line change:
# a file, a piece of text that must occur exactly once in it, and its
# replacement. One at a time, each change is made in a scratch copy of the tree
# (never in the work tree), the copy is rebuilt incrementally (Release without
# the profile-guided step, see --lto) and the fast tests run; the change is then
# undone. Per change it prints
#   noticed            a test failed, crashed or ran past its timeout
#   survived           every test passed: a fault like this would go unnoticed
#   pattern not found  the text no longer occurs (or occurs more than once)
#   build failed       the changed tree did not compile
# then the survivors and the figure noticed / tried (tried: applied and built).
#
# The fast tests are the Release ctest suite without the match harness tests
# (names Orvmatch*, MatchGameTest.*, MatchStats.*): they check orvmatch against
# stand-in engines, not the engines, and take a fair share of the suite's time.
# --exclude changes that. The in-process tests run first, then those that start
# the programs (Programs/*, Threaded.*, LearnProgram.*, BookProgram.*,
# EvalTool.*); each step stops at its first failure, so a change that a unit
# test notices costs seconds. A test running longer than --timeout seconds (default
# 120; the slowest test takes about 10 s) fails, so a change that makes the
# engine hang counts as noticed; the whole suite of one change is bounded too.
#
# Changes marked equivalent in the table (a fifth field "equivalent: REASON")
# cannot change behaviour; their pattern is still checked, and they are run only
# with --equivalent, to see that the mark still holds.
#
# Usage: tools/mutants.sh [OPTIONS] [SELECT ...]
#   SELECT           table line number N, a range N-M, or a name (shell pattern);
#                    without any, every change of the table
#   -j, --jobs N     parallel build and test jobs (default 3)
#   --table FILE     the table (default: mutants.txt beside this script)
#   --scratch DIR    scratch folder for the copy, its build and the logs
#                    (default ${TMPDIR:-/tmp}/orv-mutants-<id of the tree>)
#   --timeout S      per-test timeout in seconds (default 120)
#   --exclude REGEX  ctest -E expression of tests left out ('' for none)
#   --equivalent     also run the changes marked equivalent
#   --no-baseline    skip the run of the unchanged tree (it must pass)
#   --list           only check the patterns against the tree; build nothing
#   --lto            build the copy with link-time optimisation, as a plain
#                    Release build is; without it (the default) the code is the
#                    same but a change relinks in seconds, not half a minute
#
# Exit status: 0 when every tried change was noticed and every pattern found,
# 1 otherwise, 2 when the check could not start (bad table, failing baseline).
# Logs of each change stay in SCRATCH/logs.
set -uo pipefail
# The whole script is one block, read before it runs, so that editing the file
# during a long run cannot change what the run does.
{
run_pid=""
failing=""

repo=$(cd "$(dirname "$0")/.." && pwd)
table="$repo/tools/mutants.txt"
jobs=3
test_timeout=120
exclude='Orvmatch|^MatchGameTest\.|^MatchStats\.'
# Tests that start the programs; they run after the in-process ones.
program_tests='^Programs/|^Threaded\.|^LearnProgram\.|^BookProgram\.|^EvalTool\.'
scratch=""
run_equivalent=0
baseline=1
list_only=0
lto=OFF
selects=()

usage() { sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit "${1:-0}"; }

while [ $# -gt 0 ]; do
  case "$1" in
    -j|--jobs) jobs=${2:?}; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --table) table=${2:?}; shift 2 ;;
    --scratch) scratch=${2:?}; shift 2 ;;
    --timeout) test_timeout=${2:?}; shift 2 ;;
    --exclude) exclude=${2?}; shift 2 ;;
    --equivalent) run_equivalent=1; shift ;;
    --no-baseline) baseline=0; shift ;;
    --list) list_only=1; shift ;;
    --lto) lto=ON; shift ;;
    -h|--help) usage 0 ;;
    -*) echo "mutants.sh: unknown option $1" >&2; usage 2 ;;
    *) selects+=("$1"); shift ;;
  esac
done
case "$jobs" in ''|*[!0-9]*|0) echo "mutants.sh: bad jobs count '$jobs'" >&2; exit 2 ;; esac
case "$test_timeout" in ''|*[!0-9]*|0) echo "mutants.sh: bad timeout '$test_timeout'" >&2; exit 2 ;; esac
[ -f "$table" ] || { echo "mutants.sh: no table $table" >&2; exit 2; }
if [ -z "$scratch" ]; then
  scratch="${TMPDIR:-/tmp}/orv-mutants-$(printf %s "$repo" | cksum | cut -d' ' -f1)"
fi
case "$scratch/" in
  "$repo"/*) echo "mutants.sh: the scratch folder must lie outside the tree" >&2; exit 2 ;;
esac
src="$scratch/src"
build="$scratch/build"
logs="$scratch/logs"

# ---- The table ----

trim() { local s="$1"; s="${s#"${s%%[![:space:]]*}"}"; s="${s%"${s##*[![:space:]]}"}"; printf '%s' "$s"; }

# Fields of table line `line_no`, split at "@@": name, file, find, replace, note.
m_line=() m_name=() m_file=() m_find=() m_repl=() m_equiv=()
line_no=0
bad_table=0
while IFS= read -r text || [ -n "$text" ]; do
  line_no=$((line_no + 1))
  case "$(trim "$text")" in ''|'#'*) continue ;; esac
  rest="$text"
  fields=()
  while [[ "$rest" == *@@* ]]; do
    fields+=("$(trim "${rest%%@@*}")")
    rest="${rest#*@@}"
  done
  fields+=("$(trim "$rest")")
  if [ "${#fields[@]}" -lt 4 ] || [ "${#fields[@]}" -gt 5 ] || [ -z "${fields[0]}" ] || [ -z "${fields[2]}" ]; then
    echo "mutants.sh: $table:$line_no: want NAME @@ FILE @@ FIND @@ REPLACE [@@ equivalent: REASON]" >&2
    bad_table=1
    continue
  fi
  note="${fields[4]:-}"
  if [ -n "$note" ] && [[ "$note" != equivalent:* ]]; then
    echo "mutants.sh: $table:$line_no: the fifth field must read 'equivalent: REASON'" >&2
    bad_table=1
    continue
  fi
  m_line+=("$line_no") m_name+=("${fields[0]}") m_file+=("${fields[1]}") m_find+=("${fields[2]}")
  m_repl+=("${fields[3]}") m_equiv+=("$(trim "${note#equivalent:}")")
done <"$table"
[ "$bad_table" = 0 ] || exit 2

selected() {
  local i=$1 s
  [ "${#selects[@]}" -eq 0 ] && return 0
  for s in "${selects[@]}"; do
    if [[ "$s" =~ ^[0-9]+$ ]]; then
      [ "${m_line[$i]}" -eq "$s" ] && return 0
    elif [[ "$s" =~ ^([0-9]+)-([0-9]+)$ ]]; then
      [ "${m_line[$i]}" -ge "${BASH_REMATCH[1]}" ] && [ "${m_line[$i]}" -le "${BASH_REMATCH[2]}" ] && return 0
    else
      # shellcheck disable=SC2053
      [[ "${m_name[$i]}" == $s ]] && return 0
    fi
  done
  return 1
}

# Occurrences of FIND in FILE (literal text, not a pattern).
count_occurrences() {
  FIND="$2" awk 'BEGIN { f = ENVIRON["FIND"]; n = 0 }
    { s = $0; while ((p = index(s, f)) > 0) { n++; s = substr(s, p + length(f)) } }
    END { print n }' "$1"
}

# Writes FILE with its one occurrence of FIND replaced by REPLACE to stdout.
replace_once() {
  FIND="$2" REPL="$3" awk 'BEGIN { f = ENVIRON["FIND"]; r = ENVIRON["REPL"] }
    { p = index($0, f); if (p > 0) $0 = substr($0, 1, p - 1) r substr($0, p + length(f)); print }' "$1"
}

# ---- The scratch copy ----

# Copies the tree's files (tracked and untracked, not ignored) into the
# scratch copy; a file is rewritten only when its content differs, so that the
# incremental build rebuilds only what changed.
sync_copy() {
  mkdir -p "$src" "$logs"
  local list="$scratch/files.txt" f
  git -C "$repo" ls-files -co --exclude-standard | sort >"$list"
  while IFS= read -r f; do
    [ -f "$repo/$f" ] || continue
    if ! cmp -s "$repo/$f" "$src/$f"; then
      mkdir -p "$(dirname "$src/$f")"
      cat "$repo/$f" >"$src/$f.mutants-new" && mv "$src/$f.mutants-new" "$src/$f"
      chmod --reference="$repo/$f" "$src/$f"
    fi
  done <"$list"
  (cd "$src" && find . -type f | sed 's|^\./||' | sort) | comm -23 - "$list" | while IFS= read -r f; do
    rm -f "$src/$f"
  done
}

# The file being changed and its saved original, for the reset (also on exit).
current_file=""
saved="$scratch/original.saved"
reset_file() {
  if [ -n "$current_file" ]; then
    # A fresh write (new time stamp), so that the next build recompiles it.
    cat "$saved" >"$src/$current_file"
    if ! cmp -s "$saved" "$src/$current_file"; then
      echo "mutants.sh: could not reset $src/$current_file" >&2
      exit 2
    fi
    current_file=""
  fi
}

# Ends what a test run left behind: processes of the run's session and any
# program of the scratch build still running, each by its process id.
sweep() {
  local session=$1 pid exe sid
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$pid" = "$$" ] && continue
    sid=$(awk '{ sub(/^.*\) /, ""); print $4 }' "/proc/$pid/stat" 2>/dev/null) || continue
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
    if { [ -n "$session" ] && [ "$sid" = "$session" ]; } || [[ "$exe" == "$build"/* ]]; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
}

cleanup() {
  if [ -n "$run_pid" ]; then kill -TERM "$run_pid" 2>/dev/null; sweep "$run_pid"; fi
  reset_file
}
trap cleanup EXIT
trap 'exit 130' INT TERM

build_tree() {
  cmake --build "$build" -j"$jobs" >"$1" 2>&1
}

# Runs the fast tests; status 0 when all pass. The names of failing tests go
# to $failing. The run has a session of its own, so that what it leaves running
# can be found and ended.
run_pid=""
run_tests() {
  local log=$1 status stage
  # The suite of one change may take a few times its usual half minute.
  local suite_timeout=$((test_timeout * 6))
  failing=""
  : >"$log"
  # In-process tests first: most changes fail one of them within seconds, and
  # the run stops at the first failure.
  for stage in 1 2; do
    local args=(--test-dir "$build" -j"$jobs" --timeout "$test_timeout" --stop-on-failure)
    if [ "$stage" = 1 ]; then
      args+=(-E "$program_tests${exclude:+|$exclude}")
    else
      args+=(-R "$program_tests")
      [ -n "$exclude" ] && args+=(-E "$exclude")
    fi
    setsid timeout -k 10 "$suite_timeout" ctest "${args[@]}" </dev/null >>"$log" 2>&1 &
    run_pid=$!
    wait "$run_pid"
    status=$?
    sweep "$run_pid"
    run_pid=""
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      failing="(the whole suite ran past ${suite_timeout} s) "
      return 1
    fi
    if [ "$status" -ne 0 ]; then
      failing=$(grep -E '\*\*\*(Failed|Timeout|Exception)|\*\*\*Not Run' "$log" |
        sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .*\*\*\*([A-Za-z]+( Run)?).*/\1 (\2)/' | sort -u | head -3 | tr '\n' ' ')
      [ -n "$failing" ] || failing="(ctest status $status) "
      return 1
    fi
  done
  return 0
}

# ---- The run ----

if [ "$list_only" = 1 ]; then
  src="$repo"
else
  sync_copy
fi

chosen=()
for i in "${!m_name[@]}"; do selected "$i" && chosen+=("$i"); done
[ "${#chosen[@]}" -gt 0 ] || { echo "mutants.sh: no change of the table is selected" >&2; exit 2; }

if [ "$list_only" = 0 ]; then
  echo "mutants.sh: scratch copy $src, ${#chosen[@]} changes, $jobs jobs"
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORV_LTO="$lto" -DORV_PGO=OFF >"$logs/configure.log" 2>&1 ||
    { echo "mutants.sh: configuring failed, see $logs/configure.log" >&2; exit 2; }
  build_tree "$logs/baseline.build.log" || { echo "mutants.sh: the unchanged tree does not build, see $logs/baseline.build.log" >&2; exit 2; }
  if [ "$baseline" = 1 ]; then
    if ! run_tests "$logs/baseline.test.log"; then
      echo "mutants.sh: the unchanged tree fails its tests: $failing(see $logs/baseline.test.log)" >&2
      exit 2
    fi
    echo "baseline: unchanged tree passes"
  fi
fi

noticed=0 tried=0 missing=0 broken=0 equivalent_skipped=0
survivors=()
for i in "${chosen[@]}"; do
  line=${m_line[$i]} name=${m_name[$i]} file=${m_file[$i]}
  label=$(printf '%4d %-34s' "$line" "$name")
  if [ ! -f "$src/$file" ]; then
    echo "$label pattern not found (no file $file)"
    missing=$((missing + 1))
    continue
  fi
  n=$(count_occurrences "$src/$file" "${m_find[$i]}")
  if [ "$n" -ne 1 ]; then
    if [ "$n" -eq 0 ]; then echo "$label pattern not found in $file"; else echo "$label pattern not found: it occurs $n times in $file"; fi
    missing=$((missing + 1))
    continue
  fi
  if [ -n "${m_equiv[$i]}" ] && { [ "$run_equivalent" = 0 ] || [ "$list_only" = 1 ]; }; then
    echo "$label equivalent, not run (${m_equiv[$i]})"
    equivalent_skipped=$((equivalent_skipped + 1))
    continue
  fi
  if [ "$list_only" = 1 ]; then
    echo "$label pattern found"
    continue
  fi

  slug="$line-$(printf %s "$name" | tr -c 'A-Za-z0-9_.-' '_')"
  cp "$src/$file" "$saved"
  current_file=$file
  replace_once "$saved" "${m_find[$i]}" "${m_repl[$i]}" >"$src/$file"
  if build_tree "$logs/$slug.build.log"; then
    # Changes marked equivalent stay out of the figure either way.
    if run_tests "$logs/$slug.test.log"; then
      if [ -n "${m_equiv[$i]}" ]; then
        echo "$label survived (marked equivalent: ${m_equiv[$i]})"
      else
        tried=$((tried + 1))
        echo "$label survived"
        survivors+=("$label  $file: ${m_find[$i]}  =>  ${m_repl[$i]}")
      fi
    elif [ -n "${m_equiv[$i]}" ]; then
      echo "$label noticed by $failing-- marked equivalent, but a test noticed it"
    else
      tried=$((tried + 1))
      noticed=$((noticed + 1))
      echo "$label noticed by $failing"
    fi
  else
    echo "$label build failed (see $logs/$slug.build.log)"
    broken=$((broken + 1))
  fi
  reset_file
done

[ "$list_only" = 1 ] && { [ "$missing" -eq 0 ]; exit $?; }
# Leave the copy's build matching its sources.
build_tree "$logs/final.build.log" || true
echo
if [ "${#survivors[@]}" -gt 0 ]; then
  echo "survivors:"
  printf '%s\n' "${survivors[@]}"
else
  echo "survivors: none"
fi
echo "noticed $noticed / tried $tried" \
  "($missing pattern not found, $broken build failed, $equivalent_skipped equivalent not run)"
[ "${#survivors[@]}" -eq 0 ] && [ "$missing" -eq 0 ] && [ "$broken" -eq 0 ]
exit
}
