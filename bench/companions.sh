#!/usr/bin/env bash
# The companions' own speed: floorrate (with and without --no-plots) on a run of the heavy
# impact example, and floorplot --html of that run and of a run of the platemodes slab.  The
# examples are run once by the programs of a build; every timed command then works on a fresh
# copy of its folder.  With --vs, this tree's command and the other tree's run in turn, and
# each line gives the medians and the median of the pairs' ratios (this / other); the sizes
# are those of this tree's last page.
#
#   bench/companions.sh [--vs OTHER_TOOLS_DIR] [-n RUNS] [BUILD_DIR]
#
#   BUILD_DIR          the build whose bin/ runs the examples (default build)
#   --vs DIR           also times the commands of another tree's tools/, for a before and after
#   -n RUNS            timed runs of each command (default 5), after one run not counted
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
other=""
runs=5
build=""
while [ $# -gt 0 ]; do
  case $1 in
    --vs) other=$(cd "$2" && pwd); shift 2 ;;
    -n) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "${build:-$top/build}" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The two examples, run once.
mkdir -p "$scratch/impact" "$scratch/slab"
cp "$top/examples/heavy-impact/"*-d.txt "$scratch/impact/"
cp "$top/examples/platemodes-slab/"*-d.txt "$scratch/slab/"
(cd "$scratch/impact" && "$build/bin/platetrans" && "$build/bin/roomspl" --histories) \
  > /dev/null 2>&1
(cd "$scratch/slab" && "$build/bin/platemodes") > /dev/null 2>&1
cp -a "$scratch/impact" "$scratch/rated"
"$top/tools/floorrate/floorrate" "$scratch/rated" > /dev/null

# A command of a tools/ folder: its launcher, or a Python script of an older tree.
companion() {
  local tools=$1 name=$2; shift 2
  local script=$tools/$name/$name
  if head -n 1 "$script" | grep -q python; then
    /usr/bin/python3 "$script" "$@"
  else
    "$script" "$@"
  fi
}

# Seconds of one run of a companion on a fresh copy of folder $2 (as $scratch/work).
timed() {
  local tools=$1 folder=$2 name=$3; shift 3
  rm -rf "$scratch/work" && cp -a "$scratch/$folder" "$scratch/work"
  local start end
  start=$(date +%s.%N)
  MPLBACKEND=Agg companion "$tools" "$name" "$@" "$scratch/work" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One case: its label, the folder, the command and its options.
measure() {
  local label=$1 folder=$2; shift 2
  local mine=() theirs=() ratios=() a b
  timed "$top/tools" "$folder" "$@" > /dev/null
  [ -z "$other" ] || timed "$other" "$folder" "$@" > /dev/null
  for _ in $(seq 1 "$runs"); do
    a=$(timed "$top/tools" "$folder" "$@")
    mine+=("$a")
    if [ -n "$other" ]; then
      b=$(timed "$other" "$folder" "$@")
      theirs+=("$b")
      ratios+=("$(echo "scale=4; $a / $b" | bc)")
    fi
  done
  local line
  line=$(printf '%-34s this %6.2f s' "$label" "$(printf '%s\n' "${mine[@]}" | median)")
  if [ -n "$other" ]; then
    line+=$(printf ', other %6.2f s, this/other %.3f' \
      "$(printf '%s\n' "${theirs[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | median)")
  fi
  timed "$top/tools" "$folder" "$@" > /dev/null
  if [ -f "$scratch/work/report.html" ]; then
    line+=$(printf '; report.html %.2f MB, plots/ %.2f MB' \
      "$(echo "scale=3; $(stat -c %s "$scratch/work/report.html") / 1000000" | bc)" \
      "$(echo "scale=3; $(du -sb "$scratch/work/plots" | cut -f1) / 1000000" | bc)")
  fi
  echo "$line"
}

measure "floorrate --no-plots, heavy impact" impact floorrate --no-plots
measure "floorrate, heavy impact" impact floorrate
measure "floorplot --html, heavy impact" rated floorplot --html
measure "floorplot --html, platemodes slab" slab floorplot --html
