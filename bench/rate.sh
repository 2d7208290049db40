#!/usr/bin/env bash
# Rating a scan of one million folders with the built-in rules and a few hundred marks:
# a few hash lookups per folder, no path built unless a sibling test needs one. No peer
# tool rates folders; the figures stand alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --bench >/dev/null

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-rate}
FOLDERS=${FOLDERS:-1000000}
RUNS=${RUNS:-7}

cmake -S . -B build/bench-rate -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF >/dev/null
cmake --build build/bench-rate --target bench_rate >/dev/null

# The tree lives in memory; its root is a real folder holding a Cargo.toml, so the sibling
# tests of the "target" folders directly below it read the disk and pass.
root="$BENCH_DIR/workspace"
mkdir -p "$root"
touch "$root/Cargo.toml"

line=$(build/bench-rate/bench/rate/bench_rate "$root" "$FOLDERS" "$RUNS")
echo "rate: $line (median of $RUNS runs, warm)"
echo "RESULT $line"
