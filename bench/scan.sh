#!/usr/bin/env bash
# The parallel walk against gdu -n -p -s, du -s and the strongest bare walk we can write
# (bench/scan/bare_walk.cpp: per-thread folder stacks shared with idle threads, openat
# relative to the parent, getdents64, fstatat per entry, no tree), on a generated
# developer's home of about one million files in about 120,000 folders with files of real
# data, hard links and sparse files added:
#   warm cache, 8 threads for the bare walk                      vs_bare, vs_gdu
#   pinned with taskset to 2 and 4 cores (bare walk: 2, 4 threads) vs_bare_2c, vs_bare_4c
#   cold cache (dropped before each run; bare walk: 64 threads)    vs_bare_cold
#   a tree of about four million files, timed beside the one-million tree  ms_per_mfile_4m, growth_4m
#   (and the bare walk's own growth on the same pair, bare_growth_4m)
# then the size of the built tree, our peak memory, and whether our total equals du's
# allocated total less the folders' own blocks (du_equal).
# Environment: BENCH_DIR (data, reused when present), RUNS (timed runs per tool, default 7),
# COLD_RUNS (default 7), BIG=0 skips the four-million-file tree.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

scripts/setup.sh --bench

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-scan}
RUNS=${RUNS:-7}
COLD_RUNS=${COLD_RUNS:-7}
BIG=${BIG:-1}
build=$repo/build/bench-scan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -DHALVEX_SHELL=OFF >/dev/null
cmake --build "$build" --target scan_bench scan_bare_walk scan_gen_tree -j4 >/dev/null
bin=$build/bench/scan

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(realpath "$BENCH_DIR")
tree=$BENCH_DIR/home
big=$BENCH_DIR/home4m
out=$BENCH_DIR/out
mkdir -p "$out"
if [[ ! -f $BENCH_DIR/home.done ]]; then
  rm -rf "$tree"
  "$bin/scan_gen_tree" "$tree"
  touch "$BENCH_DIR/home.done"
fi
if [[ ! -f $BENCH_DIR/shared.done ]]; then
  rm -rf "$tree/shared"
  "$bin/scan_gen_tree" --shared "$tree"
  touch "$BENCH_DIR/shared.done"
fi
if [[ $BIG == 1 && ! -f $BENCH_DIR/home4m.done ]]; then
  rm -rf "$big"
  "$bin/scan_gen_tree" "$big" 32
  touch "$BENCH_DIR/home4m.done"
fi

field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
fmt() { awk -v a="$1" 'BEGIN { printf "%.3f", a }'; }
median() {  # median of the n-th command in a hyperfine JSON export
  grep -o '"median": *[0-9.eE+-]*' "$1" | sed -n "${2}p" | sed 's/.*: *//'
}

# Warm the cache and check that our walk and the bare one see the same tree.
ours=$("$bin/scan_bench" "$tree" 1)
bare=$("$bin/scan_bare_walk" "$tree")
echo "ours: $ours"
echo "bare: $bare"
for k in folders files bytes; do
  if [[ $(field "$k" "$ours") != $(field "$k" "$bare") ]]; then
    echo "scan: $k differ between our walk and the bare walk" >&2
    exit 1
  fi
done

# Our total against du's: du counts the folders' own blocks too, we count files only.
du_bytes=$(du -s -B1 "$tree" | cut -f1)
folder_blocks=$(find "$tree" -type d -printf '%b\n' | awk '{ s += $1 } END { printf "%.0f", s * 512 }')
du_files=$((du_bytes - folder_blocks))
if [[ $du_files == "$(field bytes "$ours")" ]]; then du_equal=yes; else du_equal=no; fi
echo "du: $du_bytes bytes, $folder_blocks of them folders' own, so $du_files in files; ours $(field bytes "$ours")"

# Ours and the bare walk right after each other: this machine's speed drifts over the minute
# that the slow peers take, and a ratio of runs made a minute apart shows the drift.
hyperfine -N --warmup 2 --runs "$RUNS" --export-json "$out/scan.json" \
  "$bin/scan_bench $tree" \
  "$bin/scan_bare_walk $tree 8" >&2
hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$out/scan-peers.json" \
  "gdu -n -p -s $tree" \
  "du -s $tree" >&2
scan_s=$(median "$out/scan.json" 1)
bare_s=$(median "$out/scan.json" 2)
gdu_s=$(median "$out/scan-peers.json" 1)
du_s=$(median "$out/scan-peers.json" 2)

# Few cores: both pinned to the same processors, the bare walk with one thread for each.
cores=$(nproc)
for n in 2 4; do
  if ((cores < n)); then
    echo "scan: fewer than $n processors here, vs_bare_${n}c skipped" >&2
    declare "pinned_$n=skipped"
    continue
  fi
  hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$out/scan-${n}c.json" \
    "taskset -c 0-$((n - 1)) $bin/scan_bench $tree" \
    "taskset -c 0-$((n - 1)) $bin/scan_bare_walk $tree $n" >&2
  declare "pinned_$n=$(ratio "$(median "$out/scan-${n}c.json" 1)" "$(median "$out/scan-${n}c.json" 2)")"
done

# Growth: four times the files should cost about four times the time. Both trees are timed
# in one call, one right after the other, so that the ratio compares like with like (the page
# cache and the machine's other work shift between calls minutes apart).
mfiles=$(awk -v f="$(field files "$ours")" 'BEGIN { print f / 1e6 }')
ms_per_mfile=$(awk -v s="$scan_s" -v m="$mfiles" 'BEGIN { printf "%.0f", s * 1000 / m }')
ms_per_mfile_4m=skipped growth_4m=skipped bare_growth_4m=skipped peak_rss_mb_4m=skipped
if [[ $BIG == 1 ]]; then
  big_line=$("$bin/scan_bench" "$big" 1)
  echo "ours (4m): $big_line"
  hyperfine -N --warmup 2 --runs "$RUNS" --export-json "$out/scan-4m.json" \
    "$bin/scan_bench $tree" \
    "$bin/scan_bench $big" \
    "$bin/scan_bare_walk $tree 8" \
    "$bin/scan_bare_walk $big 8" >&2
  small_s=$(median "$out/scan-4m.json" 1)
  big_s=$(median "$out/scan-4m.json" 2)
  big_mfiles=$(awk -v f="$(field files "$big_line")" 'BEGIN { print f / 1e6 }')
  ms_per_mfile_4m=$(awk -v s="$big_s" -v m="$big_mfiles" 'BEGIN { printf "%.0f", s * 1000 / m }')
  growth_4m=$(ratio "$big_s" "$small_s")
  bare_growth_4m=$(ratio "$(median "$out/scan-4m.json" 4)" "$(median "$out/scan-4m.json" 3)")
  vs_bare_4m=$(ratio "$big_s" "$(median "$out/scan-4m.json" 4)")
  peak_rss_mb_4m=$(awk -v k="$(field peak_rss_kb "$big_line")" 'BEGIN { printf "%.1f", k / 1024 }')
  echo "4m: $(field files "$big_line") files, ${big_s}s, $growth_4m x the 1m tree (the bare walk $bare_growth_4m x), $vs_bare_4m x the bare walk"
fi

# Cold cache: every run starts from disk; the bare walk keeps 64 reads in flight. The two
# alternate run by run, since a cold run's time drifts with the host's own disk cache.
if sh -c 'sync && echo 3 > /proc/sys/vm/drop_caches' 2>/dev/null; then
  cold_time() {  # seconds for one run of the command, caches dropped first
    sh -c 'sync && echo 3 > /proc/sys/vm/drop_caches'
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
  }
  median_of_lines() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  : >"$out/cold-ours.txt"
  : >"$out/cold-bare.txt"
  for ((i = 0; i < COLD_RUNS; i++)); do
    cold_time "$bin/scan_bench" "$tree" >>"$out/cold-ours.txt"
    cold_time "$bin/scan_bare_walk" "$tree" 64 >>"$out/cold-bare.txt"
  done
  echo "cold runs (s): ours $(tr '\n' ' ' <"$out/cold-ours.txt"); bare walk $(tr '\n' ' ' <"$out/cold-bare.txt")" >&2
  cold_s=$(median_of_lines <"$out/cold-ours.txt")
  bare_cold_s=$(median_of_lines <"$out/cold-bare.txt")
  vs_bare_cold=$(ratio "$cold_s" "$bare_cold_s")
else
  echo "scan: dropping the page cache was refused (needs root and a writable /proc/sys), vs_bare_cold skipped" >&2
  cold_s=skipped bare_cold_s=skipped vs_bare_cold=skipped
fi

folders=$(field folders "$ours")
tree_bytes=$(($(field node_bytes "$ours") + $(field name_bytes "$ours")))
bytes_per_folder=$(ratio "$tree_bytes" "$folders")
names_per_folder=$(ratio "$(field name_bytes "$ours")" "$folders")
peak_rss_mb=$(awk -v k="$(field peak_rss_kb "$ours")" 'BEGIN { printf "%.1f", k / 1024 }')

echo "tree: $folders folders, $tree_bytes bytes ($names_per_folder of them names per folder)"
echo "RESULT scan_s=$(fmt "$scan_s") gdu_s=$(fmt "$gdu_s") du_s=$(fmt "$du_s") bare_s=$(fmt "$bare_s")" \
  "vs_gdu=$(ratio "$scan_s" "$gdu_s") vs_bare=$(ratio "$scan_s" "$bare_s") vs_bare_2c=$pinned_2 vs_bare_4c=$pinned_4" \
  "cold_s=$cold_s bare_cold_s=$bare_cold_s vs_bare_cold=$vs_bare_cold" \
  "ms_per_mfile=$ms_per_mfile ms_per_mfile_4m=$ms_per_mfile_4m growth_4m=$growth_4m bare_growth_4m=$bare_growth_4m" \
  "bytes_per_folder=$bytes_per_folder peak_rss_mb=$peak_rss_mb peak_rss_mb_4m=$peak_rss_mb_4m du_equal=$du_equal"
