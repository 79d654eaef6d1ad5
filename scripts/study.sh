#!/usr/bin/env bash
# Builds the programs and runs the example study: every folder of examples/ that holds a
# file named 'programs' is copied into a scratch directory, and the programs it lists run
# there one after another (they meet only through the files of that directory).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
scratch=${STUDY_DIR:-$top/scratch/study}
bash "$top/scripts/install-needs.sh" --tests
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"
rm -rf "$scratch"
mkdir -p "$scratch"
found=0
for example in "$top"/examples/*/; do
  [ -f "$example/programs" ] || continue
  found=1
  name=$(basename "$example")
  work="$scratch/$name"
  mkdir -p "$work"
  cp "$example"/*.txt "$work"/ 2>/dev/null || true
  echo "== $name"
  while read -r program; do
    [ -n "$program" ] || continue
    echo "   running $program"
    (cd "$work" && "$build/bin/$program")
  done < "$example/programs"
  echo "   files in $work:"
  (cd "$work" && ls -1 | sed 's/^/     /')
done
if [ "$found" = 0 ]; then
  echo "No example decks yet: the programs are built in $build/bin."
else
  echo "The study ran in $scratch; each example's reports are in its folder there."
fi
if [ "$found" = 1 ]; then
  if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
    "$top/tools/floorplot/floorplot" "$scratch"/*/
  else
    echo "Pictures skipped: /usr/bin/python3 has no matplotlib (apt-get install python3-matplotlib)."
  fi
fi
