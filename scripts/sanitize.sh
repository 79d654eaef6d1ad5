#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test
# in that build: a memory fault or an undefined operation anywhere fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SANITIZE_BUILD_DIR:-build-sanitize}
jobs=${JOBS:-$(nproc)}
bash scripts/install-needs.sh --tests
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLOOR_WERROR=ON -DFLOOR_SANITIZE=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The pictures, ratings and studies are Python, which no sanitizer sees, and the float
# functions' comparison with MPFR runs uninstrumented libraries on millions of arguments: those
# tests run in the plain build.  So does the validation (label validation): its hundreds of
# runs, capacity grids among them, are the programs' results, the same bits in either build.
ctest --test-dir "$build" --output-on-failure -j "$jobs" -E 'floorplot|floorrate|floorstudy|^Floatmath/' -LE validation
