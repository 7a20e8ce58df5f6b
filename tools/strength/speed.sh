#!/bin/bash
# One-thread speed of two builds side by side: speed.sh OLD_DIR NEW_DIR [ROUNDS]
# Each folder holds orvalen, orvane and orvtool. Every round runs the old
# build, then the new one (so load on the machine falls on both alike):
#   - "orvtool bench" and "orvtool --orvane bench": the nps line;
#   - each program on one thread, "go movetime 4000" on the initial position
#     and two middlegames: the nps of the last info line, averaged over the three.
# Prints every figure, then the means and the new/old ratios.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_DIR NEW_DIR [ROUNDS]" >&2
    exit 2
fi
OLD=$1
NEW=$2
ROUNDS=${3:-3}
MOVETIME=4000
POSITIONS=(
    "startpos"
    "fen r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 9"
    "fen r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 12"
)

for dir in "$OLD" "$NEW"; do
    for program in orvalen orvane orvtool; do
        if [ ! -x "$dir/$program" ]; then
            echo "$dir/$program: missing" >&2
            exit 2
        fi
    done
done

# bench_nps DIR [ARGS...]: the nps line of orvtool bench.
bench_nps() {
    local dir=$1
    shift
    "$dir/orvtool" "$@" bench 2>/dev/null | awk '/^nps /{print $2}'
}

# search_nps PROGRAM POSITION: nps of the last info line of one timed search.
search_nps() {
    local program=$1 position=$2 line nps=0
    coproc ENGINE { "$program" 2>/dev/null; }
    printf 'uci\nsetoption name Number of Threads value 1\nisready\n' >&"${ENGINE[1]}"
    printf 'position %s\ngo movetime %d\n' "$position" "$MOVETIME" >&"${ENGINE[1]}"
    while IFS= read -r line <&"${ENGINE[0]}"; do
        case $line in
            info*" nps "*) nps=$(echo "$line" | awk '{for (i = 1; i < NF; i++) if ($i == "nps") print $(i + 1)}') ;;
            bestmove*) break ;;
        esac
    done
    printf 'quit\n' >&"${ENGINE[1]}"
    wait "$ENGINE_PID" 2>/dev/null
    echo "$nps"
}

# movetime_nps PROGRAM: the mean over the three positions.
movetime_nps() {
    local sum=0 p
    for p in "${POSITIONS[@]}"; do
        sum=$((sum + $(search_nps "$1" "$p")))
    done
    echo $((sum / ${#POSITIONS[@]}))
}

FIGURES=("bench orvalen" "bench orvane" "movetime orvalen" "movetime orvane")
declare -A TOTAL
measure() {  # measure FIGURE DIR
    case $1 in
        "bench orvalen") bench_nps "$2" ;;
        "bench orvane") bench_nps "$2" --orvane ;;
        "movetime orvalen") movetime_nps "$2/orvalen" ;;
        "movetime orvane") movetime_nps "$2/orvane" ;;
    esac
}

printf '%-6s %-17s %10s %10s %7s\n' round figure old new ratio
for round in $(seq "$ROUNDS"); do
    for figure in "${FIGURES[@]}"; do
        old=$(measure "$figure" "$OLD")
        new=$(measure "$figure" "$NEW")
        TOTAL["$figure old"]=$((${TOTAL["$figure old"]:-0} + old))
        TOTAL["$figure new"]=$((${TOTAL["$figure new"]:-0} + new))
        printf '%-6s %-17s %10d %10d %7.3f\n' "$round" "$figure" "$old" "$new" "$(echo "$new / $old" | bc -l)"
    done
done
echo
for figure in "${FIGURES[@]}"; do
    old=$((${TOTAL["$figure old"]} / ROUNDS))
    new=$((${TOTAL["$figure new"]} / ROUNDS))
    printf '%-6s %-17s %10d %10d %7.3f\n' mean "$figure" "$old" "$new" "$(echo "$new / $old" | bc -l)"
done
