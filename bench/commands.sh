#!/usr/bin/env bash
# The command layer's readers through the dispatcher (JSON in, JSON out), warm cache:
# a page of 5000 children of a folder with 100,000 subfolders, sorted by name and by size,
# and the summary of a scan of about one million files (the scan benchmark's generated home).
# Environment: BENCH_DIR (data, reused when present), RUNS (timed calls per reader, default 21).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

scripts/setup.sh --bench

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-commands}
RUNS=${RUNS:-21}
build=$repo/build/bench-commands
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -DHALVEX_SHELL=OFF >/dev/null
cmake --build "$build" --target commands_bench scan_gen_tree -j4 >/dev/null

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(realpath "$BENCH_DIR")

# 100,000 subfolders, each holding one file of a different size (sizes repeat every 9973).
wide=$BENCH_DIR/wide
if [[ ! -f $BENCH_DIR/wide.done ]]; then
  rm -rf "$wide"
  python3 - "$wide" <<'PY'
import os, sys
root = sys.argv[1]
os.makedirs(root)
for i in range(100_000):
    folder = os.path.join(root, f"project-{i}")
    os.mkdir(folder)
    with open(os.path.join(folder, "data.bin"), "wb") as f:
        f.write(b"x" * ((i * 7919) % 9973 * 37))
PY
  touch "$BENCH_DIR/wide.done"
fi

large=$BENCH_DIR/home
if [[ ! -f $BENCH_DIR/home.done ]]; then
  rm -rf "$large"
  "$build/bench/scan/scan_gen_tree" "$large"
  touch "$BENCH_DIR/home.done"
fi

db=$BENCH_DIR/halvex.db
rm -f "$db" "$db-wal" "$db-shm"
result=$("$build/bench/commands/commands_bench" "$wide" "$large" "$db" "$RUNS")
rm -f "$db" "$db-wal" "$db-shm"
echo "$result"

field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$result"; }
echo "RESULT children_name_ms=$(field children_name_ms) children_size_ms=$(field children_size_ms)" \
  "summary_ms=$(field summary_ms)"
