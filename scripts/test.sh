#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}
bash scripts/install-needs.sh --tests
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLOOR_WERROR=ON -DFLOOR_TESTS=ON
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
