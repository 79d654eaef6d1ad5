#!/usr/bin/env bash
# Fuzzes every target (or those named) for a fixed time each with libFuzzer, under
# AddressSanitizer and UndefinedBehaviorSanitizer, starting from the kept corpus.
#   fuzz/run.sh [SECONDS] [TARGET ...]
# New inputs that reach new code go to build-fuzz/corpus/<target>/; copy the interesting ones
# into fuzz/corpus/<target>/ to keep them as regression cases.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=$top/build-fuzz
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLOOR_FUZZ=ON \
  -DFLOOR_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$top"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
for target in "${targets[@]}"; do
  cmake --build "$build" -j "$(nproc)" --target "fuzz_$target" >/dev/null
  mkdir -p "$build/corpus/$target"
  echo "== $target: $seconds s"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/fuzz_$target" -max_total_time="$seconds" \
     -rss_limit_mb=2048 -timeout=10 -max_len=65536 "$build/corpus/$target" "$top/fuzz/corpus/$target" 2>&1 \
     | grep -E "^#[0-9]+[[:space:]]+DONE|ERROR|SUMMARY|crash-|timeout-|oom-" || true)
done
