#!/usr/bin/env bash
# Runs one golden case and compares every file it writes with the kept copies, byte for byte.
#
#   golden/check.sh BIN_DIR CASE_DIR           compare (a CTest test per case)
#   golden/check.sh BIN_DIR CASE_DIR --update  keep the outputs of this run as the new copies
#
# A case folder holds its input files (decks, and an accwork0 where a chain starts from one),
# a file 'programs' naming the programs to run in order, one a line with its arguments if any,
# and expected/ with every file the run is to leave behind that was not an input, plus
# console.txt, what the programs printed.
# Files of more than 256 KiB (a whole accwork0, a large report) are kept compressed, <name>.gz
# (gzip -n, so the same file always gives the same bytes), and compared and diffed as text.
# A case may instead take its inputs and programs from an example: a file 'example' holds the
# example's folder name under examples/.
set -euo pipefail
bin=$(cd "$1" && pwd)
case_dir=$(cd "$2" && pwd)
mode=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source_dir=$case_dir
if [ -f "$case_dir/example" ]; then
  source_dir=$(cd "$case_dir/../../examples/$(tr -d '[:space:]' < "$case_dir/example")" && pwd)
fi
find "$source_dir" -maxdepth 1 -type f ! -name programs ! -name example ! -name 'check-*.txt' -exec cp {} "$work"/ \;
inputs=$(cd "$work" && ls -1A)
: > "$work/.console"
while read -r program arguments; do
  [ -n "$program" ] || continue
  # shellcheck disable=SC2086  # a program's arguments are the words after its name
  (cd "$work" && "$bin/$program" $arguments >> .console 2>&1 < /dev/null) || echo "exit status $? from $program" >> "$work/.console"
done < "$source_dir/programs"
mv "$work/.console" "$work/console.txt"
outputs=$(cd "$work" && ls -1A | grep -v -x -F "$inputs" || true)
if [ "$mode" = "--update" ]; then
  rm -rf "$case_dir/expected"
  mkdir -p "$case_dir/expected"
  keep() {
    if [ "$(stat -c %s "$work/$1")" -gt 262144 ]; then
      gzip -n -9 -c "$work/$1" > "$case_dir/expected/$1.gz"
    else
      cp "$work/$1" "$case_dir/expected/"
    fi
  }
  for f in $outputs; do keep "$f"; done
  # an input that a program rewrote (accwork0 in a chain) is kept too
  for f in $inputs; do cmp -s "$work/$f" "$source_dir/$f" || keep "$f"; done
  echo "kept $(ls "$case_dir/expected" | wc -l) files for $(basename "$case_dir")"
  exit 0
fi
status=0
for f in $(cd "$case_dir/expected" && ls -1); do
  if [ "${f%.gz}" != "$f" ]; then
    name=${f%.gz}
    if ! cmp -s <(gzip -dc "$case_dir/expected/$f") "$work/$name"; then
      echo "$(basename "$case_dir"): $name differs from the kept copy"
      diff <(gzip -dc "$case_dir/expected/$f" | tr -d '\r') <(tr -d '\r' < "$work/$name" 2>/dev/null) | head -n 20 || true
      status=1
    fi
    continue
  fi
  if ! cmp -s "$work/$f" "$case_dir/expected/$f"; then
    echo "$(basename "$case_dir"): $f differs from the kept copy"
    diff <(tr -d '\r' < "$case_dir/expected/$f") <(tr -d '\r' < "$work/$f" 2>/dev/null) | head -n 20 || true
    status=1
  fi
done
for f in $outputs; do
  [ -f "$case_dir/expected/$f" ] || [ -f "$case_dir/expected/$f.gz" ] || { echo "$(basename "$case_dir"): unexpected output file $f"; status=1; }
done
exit $status
