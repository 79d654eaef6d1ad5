#!/usr/bin/env bash
# Runs one example chain and compares what `PROGRAM --check` lists before each program with the
# kept text, and that the check leaves the directory as it found it.
#
#   golden/check-listing.sh BIN_DIR EXAMPLE_DIR           compare (a CTest test per example)
#   golden/check-listing.sh BIN_DIR EXAMPLE_DIR --update  keep this run's listings as check-P.txt
#
# An example folder holds its decks and a file 'programs' naming the programs in order, each
# with its arguments (a companion command of tools/, such as floorrate, is run but not
# checked: it reads no deck of its own).  Before each program P runs, `P --check` runs in the same directory; its standard output is compared
# with check-P.txt of the folder when that file exists (with --update it is written).  Its exit
# status must be 0 exactly when the listing ends "the deck would run", and the directory must
# hold the same files with the same contents afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
example=$(cd "$2" && pwd)
mode=${3:-}
work=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$work" "$out"' EXIT
find "$example" -maxdepth 1 -type f ! -name programs ! -name 'check-*.txt' -exec cp {} "$work"/ \;
name=$(basename "$example")
status=0
snapshot() { (cd "$work" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }
while read -r program arguments; do
  [ -n "$program" ] || continue
  if [ ! -x "$bin/$program" ]; then
    # shellcheck disable=SC2086  # the arguments are words of the programs file
    if [ -f "$top/tools/$program/$program" ]; then
      (cd "$work" && "$top/tools/$program/$program" $arguments > /dev/null 2>&1 < /dev/null) ||
        { echo "$name: $program failed"; status=1; }
    else
      echo "$name: $program is neither a program of $bin nor a command of tools/"
      status=1
    fi
    continue
  fi
  before=$(snapshot)
  set +e
  (cd "$work" && "$bin/$program" --check > "$out/$program.txt" 2> /dev/null < /dev/null)
  code=$?
  set -e
  listing="$out/$program.txt"
  after=$(snapshot)
  if [ "$before" != "$after" ]; then
    echo "$name: $program --check changed the directory"
    status=1
  fi
  last=$(tail -n 1 "$listing")
  if { [ "$code" -eq 0 ] && [ "$last" != "the deck would run" ]; } ||
     { [ "$code" -ne 0 ] && [ "$last" = "the deck would run" ]; }; then
    echo "$name: $program --check exit status $code does not match its last line: $last"
    status=1
  fi
  kept="$example/check-$program.txt"
  if [ "$mode" = "--update" ]; then
    cp "$listing" "$kept"
    echo "kept check-$program.txt for $name"
  elif [ -f "$kept" ] && ! cmp -s "$listing" "$kept"; then
    echo "$name: $program --check differs from check-$program.txt"
    diff "$kept" "$listing" | head -n 20 || true
    status=1
  fi
  rm -f "$listing"
  # shellcheck disable=SC2086
  (cd "$work" && "$bin/$program" $arguments > /dev/null 2>&1 < /dev/null) || { echo "$name: $program failed"; status=1; }
done < "$example/programs"
exit $status
