#!/usr/bin/env bash
# The parallel walk against gdu -n -p -s, du -s and a bare parallel getdents+fstatat walk
# (8 threads, no tree), on a generated developer's home of about one million files in about
# 120,000 folders, all with a warm cache; then the size of the built tree and our peak memory.
# Environment: BENCH_DIR (data, reused when present), RUNS (timed runs per tool, default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

scripts/setup.sh --bench

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-scan}
RUNS=${RUNS:-7}
build=$repo/build/bench-scan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -DHALVEX_SHELL=OFF >/dev/null
cmake --build "$build" --target scan_bench scan_bare_walk scan_gen_tree -j4 >/dev/null
bin=$build/bench/scan

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(realpath "$BENCH_DIR")
tree=$BENCH_DIR/home
out=$BENCH_DIR/out
mkdir -p "$out"
if [[ ! -f $BENCH_DIR/home.done ]]; then
  rm -rf "$tree"
  "$bin/scan_gen_tree" "$tree"
  touch "$BENCH_DIR/home.done"
fi

# Warm the cache and check that our walk and the bare one see the same tree.
ours=$("$bin/scan_bench" "$tree" 1)
bare=$("$bin/scan_bare_walk" "$tree")
echo "ours: $ours"
echo "bare: $bare"
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
for k in folders files bytes; do
  if [[ $(field "$k" "$ours") != $(field "$k" "$bare") ]]; then
    echo "scan: $k differ between our walk and the bare walk" >&2
    exit 1
  fi
done

hyperfine -N --warmup 2 --runs "$RUNS" --export-json "$out/scan.json" \
  "$bin/scan_bench $tree" \
  "gdu -n -p -s $tree" \
  "du -s $tree" \
  "$bin/scan_bare_walk $tree" >&2

median() {  # median of the n-th command in a hyperfine JSON export
  grep -o '"median": *[0-9.eE+-]*' "$1" | sed -n "${2}p" | sed 's/.*: *//'
}
scan_s=$(median "$out/scan.json" 1)
gdu_s=$(median "$out/scan.json" 2)
du_s=$(median "$out/scan.json" 3)
bare_s=$(median "$out/scan.json" 4)

folders=$(field folders "$ours")
tree_bytes=$(($(field node_bytes "$ours") + $(field name_bytes "$ours")))
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
bytes_per_folder=$(ratio "$tree_bytes" "$folders")
names_per_folder=$(ratio "$(field name_bytes "$ours")" "$folders")
peak_rss_mb=$(awk -v k="$(field peak_rss_kb "$ours")" 'BEGIN { printf "%.1f", k / 1024 }')
fmt() { awk -v a="$1" 'BEGIN { printf "%.3f", a }'; }

echo "tree: $folders folders, $tree_bytes bytes ($names_per_folder of them names per folder)"
echo "RESULT scan_s=$(fmt "$scan_s") gdu_s=$(fmt "$gdu_s") du_s=$(fmt "$du_s") bare_s=$(fmt "$bare_s")" \
  "vs_gdu=$(ratio "$scan_s" "$gdu_s") vs_bare=$(ratio "$scan_s" "$bare_s") bytes_per_folder=$bytes_per_folder" \
  "peak_rss_mb=$peak_rss_mb"
