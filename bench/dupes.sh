#!/usr/bin/env bash
# Duplicate search against jdupes -Q, rmlint and fdupes on a generated tree of about 50,000
# files (1 KiB to 50 MiB, about a fifth duplicates in sets of 2 to 5, same-size pairs that
# agree in their first and last 64 KiB, no hard links), all with a warm cache; then what a user
# with a few huge files waits for: the search of a folder holding one 4 GiB file and its copy
# against b3sum on both files, and the digest of one such file against b3sum; the search of a
# chain of folders 20,000 deep (one small file a level, every file read) against our own scan
# of the same chain (deep_vs_scan: the cost of a folder must not grow with its depth). Last,
# deleting the copies of 1 GiB of duplicates, which reads each chosen copy and one kept copy of
# its group again before it goes, against b3sum reading the same 2 GiB (also with --no-mmap,
# which reads as we do and is the faster of the two on some machines).
# Every output of ours and of the peers goes to files under $BENCH_DIR.
# Environment: BENCH_DIR (data, reused when present), RUNS (timed runs of ours, jdupes and the
# hashers, default 10), SLOW_RUNS (of rmlint and fdupes, default 3), DELETE_RUNS (rounds of the
# delete against b3sum, default 7).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source bench/support/measure.sh

scripts/setup.sh --bench

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-dupes}
RUNS=${RUNS:-10}
SLOW_RUNS=${SLOW_RUNS:-3}
DELETE_RUNS=${DELETE_RUNS:-7}
build=$repo/build/bench-dupes
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_dupes scan_bench -j4 >/dev/null
tool=$build/bench/dupes/bench_dupes
scan_tool=$build/bench/scan/scan_bench

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(realpath "$BENCH_DIR")
tree=$BENCH_DIR/tree
pair=$BENCH_DIR/pair
big=$pair/a.bin
chain=$BENCH_DIR/chain
out=$BENCH_DIR/out
mkdir -p "$out" "$pair"
if [[ ! -f $BENCH_DIR/tree.v1.done ]]; then
  rm -rf "$tree"
  "$tool" gen "$tree"
  touch "$BENCH_DIR/tree.v1.done"
fi
if [[ ! -f $BENCH_DIR/pair.done ]]; then
  "$tool" big "$big" 4
  cp "$big" "$pair/b.bin"
  touch "$BENCH_DIR/pair.done"
fi
if [[ ! -f $BENCH_DIR/chain.v1.done ]]; then
  # Its paths are too long for rm -r: each level is taken down through find's descriptors.
  [[ -e $chain ]] && find "$chain" -depth -delete
  "$tool" chain "$chain" 20000
  touch "$BENCH_DIR/chain.v1.done"
fi
# Peers that write files by default (rmlint) do so here, never in the repository.
cd "$out"

# Warm the cache, then check that every tool finds the same duplicate sets as ours.
find "$tree" -type f -exec cat {} + >/dev/null
cat "$pair"/*.bin >/dev/null
"$tool" search "$tree" "$out/ours.txt" >/dev/null
jdupes -r -q -Q "$tree" >"$out/jdupes.txt" 2>/dev/null
fdupes -r -q "$tree" >"$out/fdupes.txt"
rm -f "$out/rmlint.txt"
rmlint -T df -o fdupes:"$out/rmlint.txt" "$tree" >/dev/null 2>&1
same_groups=yes
for t in ours jdupes fdupes rmlint; do
  "$tool" canon "$out/$t.txt" "$out/$t.canon" >/dev/null
done
for t in jdupes fdupes rmlint; do
  if ! cmp -s "$out/ours.canon" "$out/$t.canon"; then
    echo "groups differ: ours vs $t ($(grep -c . "$out/ours.canon") vs $(grep -c . "$out/$t.canon") paths)"
    same_groups=no
  fi
done
echo "groups: $(grep -c '^$' "$out/ours.canon") sets, same as every peer: $same_groups"

median() {  # median of the n-th command in a hyperfine JSON export, in seconds
  grep -o '"median": *[0-9.eE+-]*' "$1" | sed -n "${2}p" | sed 's/.*: *//' | awk '{ printf "%.3f", $1 }'
}

hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$out/search.json" \
  "$tool search $tree" \
  "jdupes -r -q -Q $tree" >/dev/null 2>&1
# The two slow peers take several seconds a run: fewer runs. rmlint keeps an existing output
# file by renaming it, so the last one is removed before each run.
rm -f "$out"/rmlint_run*.txt
hyperfine -N --warmup 1 --runs "$SLOW_RUNS" --export-json "$out/search_slow.json" \
  --prepare "rm -f $out/rmlint_run.txt" \
  "rmlint -T df -o fdupes:$out/rmlint_run.txt $tree" \
  "fdupes -r -q $tree" >/dev/null 2>&1
dupes_s=$(median "$out/search.json" 1)
jdupes_s=$(median "$out/search.json" 2)
rmlint_s=$(median "$out/search_slow.json" 1)
fdupes_s=$(median "$out/search_slow.json" 2)

hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$out/pair.json" \
  "$tool search $pair" \
  "b3sum $pair/a.bin $pair/b.bin" >/dev/null 2>&1
big_pair_s=$(median "$out/pair.json" 1)
b3sum_pair_s=$(median "$out/pair.json" 2)
"$tool" search "$pair" "$out/pair_groups.txt" >/dev/null
pair_found=$(grep -c . "$out/pair_groups.txt" || true)

hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$out/hash.json" \
  "$tool hash $big" \
  "b3sum $big" \
  "b3sum --num-threads 1 $big" \
  "b3sum --no-mmap $big" >/dev/null 2>&1
hash_s=$(median "$out/hash.json" 1)
b3sum_s=$(median "$out/hash.json" 2)
b3sum_1t_s=$(median "$out/hash.json" 3)
b3sum_nommap_s=$(median "$out/hash.json" 4)

# The deep chain: ours against our scan of it, after a check that the search finds its one
# set of 20 copies.
"$tool" search "$chain" "$out/chain_groups.txt" >/dev/null
"$scan_tool" "$chain" 1 >/dev/null
chain_found=$(grep -c . "$out/chain_groups.txt" || true)
hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$out/chain.json" \
  "$tool search $chain" \
  "$scan_tool $chain 1" >/dev/null 2>&1
deep_s=$(median "$out/chain.json" 1)
deep_scan_s=$(median "$out/chain.json" 2)

# The kept copies: 8 x 64 MiB, 64 x 4 MiB and 1,024 x 256 KiB. Their copies are deleted by
# every round and made again before the next, then written out so that no write-back runs
# during the timed part. Each round times b3sum on both sets, then ours (whose untimed search
# reads them too); b3sum and ours alternate so that the machine's drift falls on both.
del=$BENCH_DIR/del
if [[ ! -f $BENCH_DIR/del.v1.done ]]; then
  rm -rf "$del"
  "$tool" keepgen "$del/keep"
  touch "$BENCH_DIR/del.v1.done"
fi
make_copies() {
  rm -rf "$del/copies"
  cp -a "$del/keep" "$del/copies"
  find "$del/copies" -type f -exec sync {} +
}
: >"$out/delete_ours.txt"
: >"$out/delete_b3sum.txt"
: >"$out/delete_b3sum_nommap.txt"
for ((round = 0; round <= DELETE_RUNS; round++)); do  # round 0 warms up and is not counted
  make_copies
  read_files=("$del"/keep/*.bin "$del"/copies/*.bin)
  cat "${read_files[@]}" >/dev/null
  b3sum_round=$(seconds_of "$out/delete_run.txt" b3sum "${read_files[@]}")
  b3sum_nommap_round=$(seconds_of "$out/delete_run.txt" b3sum --no-mmap "${read_files[@]}")
  "$tool" delete "$del" copies >"$out/delete_ours_round.txt"
  left=$(find "$del/copies" -type f | wc -l)
  if ((left != 0)); then
    echo "the delete left $left copies" >&2
    exit 1
  fi
  if ((round > 0)); then
    echo "$b3sum_round" >>"$out/delete_b3sum.txt"
    echo "$b3sum_nommap_round" >>"$out/delete_b3sum_nommap.txt"
    sed 's/.*delete_s=\([0-9.]*\).*/\1/' "$out/delete_ours_round.txt" >>"$out/delete_ours.txt"
  fi
done
delete_s=$(median_of <"$out/delete_ours.txt")
delete_b3sum_s=$(median_of <"$out/delete_b3sum.txt")
delete_b3sum_nommap_s=$(median_of <"$out/delete_b3sum_nommap.txt")

bytes=$(stat -c %s "$big")
gbps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.2f", b / s / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "search medians (s): ours $dupes_s, jdupes -Q $jdupes_s, rmlint $rmlint_s, fdupes $fdupes_s"
echo "4 GiB pair medians (s): ours $big_pair_s, b3sum on both $b3sum_pair_s (ours found $pair_found of 2 copies)"
echo "hash medians (s): ours $hash_s, b3sum $b3sum_s, b3sum 1 thread $b3sum_1t_s, b3sum --no-mmap $b3sum_nommap_s"
echo "20,000-deep chain medians (s): ours $deep_s, our scan $deep_scan_s (ours found $chain_found of 20 copies)"
echo "delete of 1 GiB of copies, medians (s): ours $delete_s (reading 2 GiB again), b3sum on the same 2 GiB" \
  "$delete_b3sum_s, b3sum --no-mmap $delete_b3sum_nommap_s"
echo "RESULT dupes_s=$dupes_s jdupes_q_s=$jdupes_s rmlint_s=$rmlint_s fdupes_s=$fdupes_s" \
  "vs_jdupes_q=$(ratio "$dupes_s" "$jdupes_s") same_groups=$same_groups" \
  "hash_gbps=$(gbps "$hash_s") b3sum_gbps=$(gbps "$b3sum_s") vs_b3sum=$(ratio "$hash_s" "$b3sum_s")" \
  "b3sum_1t_gbps=$(gbps "$b3sum_1t_s") b3sum_nommap_gbps=$(gbps "$b3sum_nommap_s")" \
  "big_pair_s=$big_pair_s b3sum_pair_s=$b3sum_pair_s big_pair_vs_b3sum=$(ratio "$big_pair_s" "$b3sum_pair_s")" \
  "deep_s=$deep_s deep_scan_s=$deep_scan_s deep_vs_scan=$(ratio "$deep_s" "$deep_scan_s")" \
  "delete_s=$delete_s delete_b3sum_s=$delete_b3sum_s delete_vs_b3sum=$(ratio "$delete_s" "$delete_b3sum_s")" \
  "delete_b3sum_nommap_s=$delete_b3sum_nommap_s delete_vs_b3sum_nommap=$(ratio "$delete_s" "$delete_b3sum_nommap_s")"
