#!/usr/bin/env bash
# Saving a scan that yields the full 50,000 history entries, and comparing two such scans:
# both must stay well under a second. No peer tool does this; the figures stand alone. Then one
# mark with 20,000 stored (mark_ms) and with none (mark_empty_ms): mark_ms stays within twice
# mark_empty_ms.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --bench >/dev/null

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-store}
RUNS=${RUNS:-9}
mkdir -p "$BENCH_DIR"

cmake -S . -B build/bench-store -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF >/dev/null
cmake --build build/bench-store --target bench_store >/dev/null

# The database is the benchmark's output: start from an empty file every run.
db="$BENCH_DIR/halvex.db"
rm -f "$db" "$db-wal" "$db-shm" "$db"-marks* "$db"-no-marks*
line=$(build/bench-store/bench/store/bench_store "$db" "$RUNS")
echo "store: $line (median of $RUNS runs, warm)"
echo "RESULT $line"
