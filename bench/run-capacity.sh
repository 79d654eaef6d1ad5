#!/usr/bin/env bash
# Runs the capacity-scale decks of bench/decks/, times every program of each chain as a whole
# process and checks that the files the chain writes still have their kept SHA-256 sums.
# Outside CI: a deck takes from a few seconds to about a minute.
#
#   bench/run-capacity.sh [options] BIN_DIR [DECK ...]
#
#   BIN_DIR          the programs to time (build/bin)
#   DECK             folder names under bench/decks/ (default: all of them)
#   --vs BASE_DIR    also time the programs of BASE_DIR, run in turn with BIN_DIR's, and print
#                    the ratio base / new of each figure pair by pair (the median of the ratios)
#   --vs-precision 64  also time BIN_DIR's programs in 64 bits (FLOOR_PRECISION=64 for the whole
#                    chain), in turn with the 32-bit runs, and print the ratio 64-bit / 32-bit
#                    (the 64-bit outputs are timed only: the kept sums are the 32-bit ones)
#   --runs N         timed runs of each chain (default 1); the median is printed
#   --threads N      run every program on the processors 0 .. N - 1 only (taskset)
#   --cpus LIST      run every program on the processors of LIST only (taskset -c LIST), e.g.
#                    4-5 on a machine whose first processors are busy
#   --update         keep this run's sums as bench/decks/DECK/expected.sha256 and time nothing
#
# A deck folder holds the decks and a file 'programs' naming the programs to run in order; the
# files a chain leaves behind that were not among its inputs, and any input it rewrote, are
# summed (what the programs print on the console is not: it is no result file).  Peak memory
# is the largest resident size of the process, as /usr/bin/time measures it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
decks_dir=$here/decks
base=""
base_precision=32
runs=1
threads=""
cpus=""
update=0
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --vs) base=$(cd "$2" && pwd); shift 2 ;;
    --vs-precision) base_precision=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --update) update=1; shift ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) args+=("$1"); shift ;;
  esac
done
[ ${#args[@]} -ge 1 ] || { echo "usage: $0 [--vs BASE_DIR | --vs-precision 64] [--runs N] [--threads N | --cpus LIST] [--update] BIN_DIR [DECK ...]" >&2; exit 2; }
bin=$(cd "${args[0]}" && pwd)
case $base_precision in
  32) ;;
  64) [ -z "$base" ] || { echo "$0: --vs and --vs-precision exclude each other" >&2; exit 2; }
      base=$bin ;;
  *) echo "$0: --vs-precision takes 64" >&2; exit 2 ;;
esac
decks=("${args[@]:1}")
if [ ${#decks[@]} -eq 0 ]; then
  for d in "$decks_dir"/*/; do decks+=("$(basename "$d")"); done
fi
[ -x /usr/bin/time ] || { echo "$0: /usr/bin/time is needed (Debian package 'time')" >&2; exit 2; }
pin=()
if [ -n "$threads" ]; then pin=(taskset -c "0-$((threads - 1))"); fi
if [ -n "$cpus" ]; then pin=(taskset -c "$cpus"); fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run_chain BIN DECK DIR TIMES [PRECISION]: runs the chain in DIR in the given precision (32 by
# default), one line "program wall user sys peak_kB" per program appended to TIMES; the exit
# status of a failing program stops the chain.
run_chain() {
  local programs=$1 deck=$2 dir=$3 times=$4 precision=${5:-32}
  rm -rf "$dir"
  mkdir -p "$dir"
  find "$decks_dir/$deck" -maxdepth 1 -type f ! -name programs ! -name expected.sha256 -exec cp {} "$dir"/ \;
  local program
  while read -r program; do
    [ -n "$program" ] || continue
    if ! (cd "$dir" && FLOOR_PRECISION=$precision "${pin[@]}" /usr/bin/time -o .time -f "%e %U %S %M" \
          "$programs/$program" >> .console 2>&1 < /dev/null); then
      echo "$deck: $program failed in $programs:" >&2
      tail -n 5 "$dir/.console" >&2
      return 1
    fi
    echo "$program $(tail -n 1 "$dir/.time")" >> "$times"
    rm -f "$dir/.time"
  done < "$decks_dir/$deck/programs"
  rm -f "$dir/.console"
}

# sums DECK DIR: the sums of the files the chain wrote or rewrote, sorted by name.
sums() {
  local deck=$1 dir=$2 f
  (cd "$dir" && for f in $(ls -1); do
     if [ -f "$decks_dir/$deck/$f" ] && cmp -s "$f" "$decks_dir/$deck/$f"; then continue; fi
     sha256sum "$f"
   done)
}

# check DECK DIR LABEL [base]: compares the chain's sums with the kept ones.  A build being
# checked fails on a difference; a base build is only timed (it may come from before a
# deliberate change of output), so its difference is shown and the status is left alone.
check() {
  local deck=$1 dir=$2 label=$3 role=${4:-}
  if diff <(sums "$deck" "$dir") "$decks_dir/$deck/expected.sha256" > "$scratch/diff" 2>&1; then
    echo "$deck: outputs of $label match the kept sums"
  elif [ "$role" = base ]; then
    echo "$deck: outputs of $label (timed only) differ from the kept sums"
  else
    echo "$deck: outputs of $label DIFFER from the kept sums:"
    sed 's/^/    /' "$scratch/diff"
    status=1
  fi
}

# median of the numbers on standard input
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

status=0
for deck in "${decks[@]}"; do
  [ -f "$decks_dir/$deck/programs" ] || { echo "$deck: no such deck under $decks_dir" >&2; exit 2; }
  if [ $update -eq 1 ]; then
    run_chain "$bin" "$deck" "$scratch/new" /dev/null
    sums "$deck" "$scratch/new" > "$decks_dir/$deck/expected.sha256"
    echo "$deck: kept $(wc -l < "$decks_dir/$deck/expected.sha256") sums"
    continue
  fi
  : > "$scratch/new.times"
  : > "$scratch/base.times"
  for ((r = 1; r <= runs; ++r)); do
    run_chain "$bin" "$deck" "$scratch/new" "$scratch/new.times" || { status=1; continue 2; }
    if [ -n "$base" ]; then
      run_chain "$base" "$deck" "$scratch/base" "$scratch/base.times" "$base_precision" || { status=1; continue 2; }
    fi
  done
  check "$deck" "$scratch/new" "$bin"
  if [ "$base_precision" = 64 ]; then
    echo "$deck: outputs of $bin in 64 bits timed only"
  elif [ -n "$base" ]; then
    check "$deck" "$scratch/base" "$base" base
  fi
  while read -r program; do
    [ -n "$program" ] || continue
    new_wall=$(awk -v p="$program" '$1 == p { print $2 }' "$scratch/new.times" | median)
    new_cpu=$(awk -v p="$program" '$1 == p { print $3 + $4 }' "$scratch/new.times" | median)
    new_peak=$(awk -v p="$program" '$1 == p { print $5 }' "$scratch/new.times" | median)
    if [ -z "$base" ]; then
      printf '%-22s %-11s wall %8.2f s  cpu %8.2f s  peak %8.1f MB\n' "$deck" "$program" "$new_wall" "$new_cpu" \
        "$(awk -v k="$new_peak" 'BEGIN { print k / 1024 }')"
      continue
    fi
    base_wall=$(awk -v p="$program" '$1 == p { print $2 }' "$scratch/base.times" | median)
    base_peak=$(awk -v p="$program" '$1 == p { print $5 }' "$scratch/base.times" | median)
    # The ratio of each pair of runs, then their median.
    ratio=$(paste <(awk -v p="$program" '$1 == p { print $2 }' "$scratch/base.times") \
                  <(awk -v p="$program" '$1 == p { print $2 }' "$scratch/new.times") |
            awk '{ if ($2 > 0) print $1 / $2; else print 0 }' | median)
    if [ "$base_precision" = 64 ]; then
      format='%-22s %-11s 64-bit %8.2f s  32-bit %8.2f s  64/32 %6.2f  peak 64-bit %7.1f MB 32-bit %7.1f MB\n'
    else
      format='%-22s %-11s base %8.2f s  new %8.2f s  base/new %6.2f  peak base %7.1f MB new %7.1f MB\n'
    fi
    printf "$format" "$deck" "$program" "$base_wall" "$new_wall" "$ratio" \
      "$(awk -v k="$base_peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$new_peak" 'BEGIN { print k / 1024 }')"
  done < "$decks_dir/$deck/programs"
done
exit $status
