#!/usr/bin/env bash
# A study of 60 variants of the heavy impact example (examples/heavy-impact: lower slab 150 to
# 250 mm in 6 steps, floating slab 40 to 85 mm in 10) run locally with --jobs 15 and on a Dask
# cluster of 15 one-thread workers on this machine (floorstudy worker --nworkers 15
# --nthreads 1), in turn, each run into a fresh output folder; prints each run's time, the
# Dask run's time over the local run's before it, the median of those ratios, and whether the
# two tables are the same.
#
#   bench/study-dask.sh [--tools DIR] [--rounds N] [--workers N] [BUILD_DIR]
#
#   BUILD_DIR      the build whose bin/ runs the chains (default build)
#   --tools DIR    the tools/ folder whose floorstudy runs the study and the workers (default
#                  this tree's), for a before and after
#   --rounds N     local and Dask runs, in turn, N of each (default 3)
#   --workers N    the local jobs and the Dask workers (default 15)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
tools=$top/tools
rounds=3
workers=15
build=""
while [ $# -gt 0 ]; do
  case $1 in
    --tools) tools=$(cd "$2" && pwd); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
build=$(cd "${build:-$top/build}" && pwd)
scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

study=$scratch/study
mkdir -p "$study/base"
cp "$top/examples/heavy-impact/respn-d.txt" "$top/examples/heavy-impact/sound-d.txt" "$study/base/"
cat > "$study/study.toml" <<'EOF'
[study]
base = "base"
chain = ["platetrans", "roomspl --histories", "floorrate --no-plots"]
output = "out"

[[vary]]
name = "lower_mm"                 # record 3 of respn-d.txt: lower slab thickness (mm)
file = "respn-d.txt"
line = 3
columns = [31, 40]
values = [150.0, 170.0, 190.0, 210.0, 230.0, 250.0]

[[vary]]
name = "floating_mm"              # record 4: the floating slab's thickness (mm)
file = "respn-d.txt"
line = 4
columns = [31, 40]
values = [40.0, 45.0, 50.0, 55.0, 60.0, 65.0, 70.0, 75.0, 80.0, 85.0]
EOF

# The scheduler on the loopback, and the workers.
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
address=tcp://127.0.0.1:$port
/usr/bin/python3 -m distributed.cli.dask_scheduler --host 127.0.0.1 --port "$port" \
  --no-dashboard > "$scratch/scheduler.log" 2>&1 &
pids+=($!)
FLOORSTUDY_BIN="$build/bin" "$tools/floorstudy/floorstudy" worker "$address" \
  --nworkers "$workers" --nthreads 1 --no-dashboard > "$scratch/workers.log" 2>&1 &
pids+=($!)
/usr/bin/python3 - "$address" "$workers" <<'EOF'
import sys
import distributed
with distributed.Client(sys.argv[1], timeout=60) as client:
    client.wait_for_workers(int(sys.argv[2]), timeout=120)
EOF

# One run into a fresh output folder; prints its time in seconds.
run() {
  local output=$1; shift
  rm -rf "$study/out" "$study/$output"
  local start end
  start=$(date +%s.%N)
  FLOORSTUDY_BIN="$build/bin" "$tools/floorstudy/floorstudy" run "$study/study.toml" "$@" \
    > "$scratch/$output.log" 2>&1
  end=$(date +%s.%N)
  mv "$study/out" "$study/$output"
  echo "$end - $start" | bc
}

ratios=()
for round in $(seq 1 "$rounds"); do
  local_s=$(run local --jobs "$workers")
  dask_s=$(run dask --dask "$address")
  ratio=$(echo "scale=4; $dask_s / $local_s" | bc)
  ratios+=("$ratio")
  printf 'round %d: --jobs %d %6.2f s, Dask %6.2f s, Dask/local %.3f\n' "$round" "$workers" \
    "$local_s" "$dask_s" "$ratio"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
printf 'Dask/local, median of %d pairs: %.3f\n' "$rounds" "$median"
grep -h "variants per core-hour" "$scratch/local.log" "$scratch/dask.log" || true
for table in results.csv results.json; do
  if cmp -s "$study/local/$table" "$study/dask/$table"; then
    echo "$table: the same from both runs"
  else
    echo "$table: the runs differ"
  fi
done
