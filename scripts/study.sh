#!/usr/bin/env bash
# Builds the programs and runs the example study: every folder of examples/ that holds a
# file named 'programs' is copied into a scratch directory, and the commands it lists run
# there one after another (they meet only through the files of that directory).  Each line
# of 'programs' is a program of the suite or a companion command of tools/ (floorrate,
# floorplot), with its arguments: "roomspl --histories".  Every folder that holds a
# study.toml is a study of many variants: floorstudy runs it in its own scratch copy and
# draws its overview page.  Every folder that holds a floor.toml is a model, run by floormodel.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
scratch=${STUDY_DIR:-$top/scratch/study}
bash "$top/scripts/install-needs.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLOOR_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
build=$(cd "$build" && pwd)   # the commands run inside the example folders
rm -rf "$scratch"
mkdir -p "$scratch"
found=0
chains=()
for example in "$top"/examples/*/; do
  [ -f "$example/programs" ] || continue
  found=1
  name=$(basename "$example")
  work="$scratch/$name"
  chains+=("$work")
  mkdir -p "$work"
  cp "$example"/*.txt "$work"/ 2>/dev/null || true
  echo "== $name"
  while read -r program arguments; do
    [ -n "$program" ] || continue
    echo "   running $program${arguments:+ $arguments}"
    if [ -x "$build/bin/$program" ]; then
      # shellcheck disable=SC2086  # the arguments are words of the programs file
      (cd "$work" && "$build/bin/$program" $arguments)
    elif [ -f "$top/tools/$program/$program" ]; then
      # shellcheck disable=SC2086
      (cd "$work" && "$top/tools/$program/$program" $arguments)
    else
      echo "   $program: neither a program of $build/bin nor a command of tools/" >&2
      exit 1
    fi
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
  # The commands of tools/ start a Python that has what they need, or say which is missing.
  "$top/tools/floorplot/floorplot" "${chains[@]}" || echo "Pictures skipped (see the line above)."
fi

# Studies of many variants.  A chain step whose companion command is not in this tree yet
# is left out, with a note, and its columns stay out of the table.
for example in "$top"/examples/*/; do
  [ -f "$example/study.toml" ] || continue
  name=$(basename "$example")
  work="$scratch/$name"
  rm -rf "$work"
  cp -r "$example" "$work"
  skip=()
  for companion in floorrate; do
    if grep -q "\"$companion" "$work/study.toml" && [ ! -x "$top/tools/$companion/$companion" ] &&
       ! command -v "$companion" >/dev/null; then
      echo "   note: $companion is not in this tree; the study runs without it"
      skip+=(--skip "$companion")
    fi
  done
  echo "== $name (study)"
  FLOORSTUDY_BIN="$build/bin" "$top/tools/floorstudy/floorstudy" run \
    "$work/study.toml" "${skip[@]}" || echo "   some variants failed: see the status column"
  FLOORSTUDY_BIN="$build/bin" "$top/tools/floorstudy/floorstudy" report \
    "$work/study.toml" "${skip[@]}" || echo "   the report was not written (see the line above)"
done

# Models: every folder that holds a floor.toml is a floor described in SI terms; floormodel
# writes its decks, runs its chains and prints its answers (answers.json beside them).
for example in "$top"/examples/*/; do
  [ -f "$example/floor.toml" ] || continue
  name=$(basename "$example")
  echo "== $name (model)"
  FLOORSTUDY_BIN="$build/bin" "$top/tools/floormodel/floormodel" run "$example/floor.toml" \
    "$scratch/$name" || echo "   some chains failed: see the lines above"
done
