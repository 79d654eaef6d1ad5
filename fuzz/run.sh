#!/usr/bin/env bash
# Fuzzes every target (or those named) for a fixed time each with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer, starting from the kept corpus.
#   fuzz/run.sh [SECONDS] [TARGET ...]
# FORKS=n runs n fuzzing processes per target (default 1); PARALLEL=1 fuzzes all the targets
# at once instead of one after the other (mind the cores: targets x FORKS processes).
# New inputs that reach new code go to build-fuzz/corpus/<target>/; crash, timeout and
# out-of-memory inputs to build-fuzz/artifacts/<target>/.  Copy the interesting ones into
# fuzz/corpus/<target>/ to keep them as regression cases.  The targets change their working
# directory, so every path handed to them is absolute.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
forks=${FORKS:-1}
build=$top/build-fuzz
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLOOR_FUZZ=ON \
  -DFLOOR_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$top"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

fuzz_one() {
  local target=$1
  local dict=()
  [ "$target" != accwork ] && dict=(-dict="$top/fuzz/decks.dict")
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" \
     -fork="$forks" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
     -rss_limit_mb=2048 -timeout=10 -max_len=65536 "${dict[@]}" \
     -artifact_prefix="$build/artifacts/$target/" "$build/corpus/$target" "$top/fuzz/corpus/$target" 2>&1 \
     | grep -E "^#[0-9]+:|DONE|ERROR|SUMMARY|crash-|timeout-|oom-" | tail -n 3 | sed "s/^/$target: /" || true)
  echo "== $target: $seconds s, artifacts: $(ls "$build/artifacts/$target" | wc -l)"
}

if [ "${PARALLEL:-0}" = 1 ]; then
  for target in "${targets[@]}"; do fuzz_one "$target" & done
  wait
else
  for target in "${targets[@]}"; do fuzz_one "$target"; done
fi
