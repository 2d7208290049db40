#!/usr/bin/env bash
# Deleting a Safe tree against rm -rf: a generated node_modules of 200,000 files (100 B to
# 8 KiB) in 10,001 folders, scanned through the dispatcher as the interface does, then deleted
# with the delete_safe command on the scanned folder itself, every check of a deletion on (the
# folder reached from the scanned one by its identity, each folder compared with the one the
# scan found, links and mounts refused, read-only files kept, the tree brought up to date).
# The peer deletes an identical copy with rm -rf. Each round makes both copies afresh, writes
# them out, and times the two one after the other, taking turns at going first so that the
# machine's drift falls on both; the result is the median of the rounds' ratios.
# Environment: BENCH_DIR (data), RUNS (timed rounds, default 7; one more warms up).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source bench/support/measure.sh

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-delete}
RUNS=${RUNS:-7}
build=$repo/build/bench-delete
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -DHALVEX_SHELL=OFF >/dev/null
cmake --build "$build" --target delete_bench -j4 >/dev/null
tool=$build/bench/delete/delete_bench

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(realpath "$BENCH_DIR")
out=$BENCH_DIR/out
ours=$BENCH_DIR/ours/node_modules
peer=$BENCH_DIR/peer/node_modules
mkdir -p "$out" "$BENCH_DIR/ours" "$BENCH_DIR/peer"
rm -f "$out/db"

make_copies() {
  rm -rf "$ours" "$peer"
  "$tool" gen "$ours"
  "$tool" gen "$peer"
  sync -f "$BENCH_DIR"
}
time_ours() {  # prints the seconds of the delete_safe call alone
  "$tool" delete "$ours" "$out/db" >"$out/ours_round.txt"
  sed 's/.*delete_s=\([0-9.]*\).*/\1/' "$out/ours_round.txt"
}
time_peer() {  # prints the seconds rm -rf took
  seconds_of "$out/peer_round.txt" rm -rf "$peer"
}

: >"$out/ours.txt"
: >"$out/peer.txt"
: >"$out/ratios.txt"
for ((round = 0; round <= RUNS; round++)); do  # round 0 warms up and is not counted
  make_copies
  if ((round % 2 == 0)); then
    ours_s=$(time_ours)
    peer_s=$(time_peer)
  else
    peer_s=$(time_peer)
    ours_s=$(time_ours)
  fi
  for left in "$ours" "$peer"; do
    if [[ -e $left ]]; then
      echo "$left is still there after its delete" >&2
      exit 1
    fi
  done
  if ((round > 0)); then
    echo "$ours_s" >>"$out/ours.txt"
    echo "$peer_s" >>"$out/peer.txt"
    awk -v a="$ours_s" -v b="$peer_s" 'BEGIN { printf "%.4f\n", a / b }' >>"$out/ratios.txt"
  fi
done

files=$(sed 's/.*files=\([0-9]*\).*/\1/' "$out/ours_round.txt")
echo "rounds (s): ours $(tr '\n' ' ' <"$out/ours.txt"); rm -rf $(tr '\n' ' ' <"$out/peer.txt")"
echo "delete of $files files, medians (s): ours $(median_of <"$out/ours.txt"), rm -rf $(median_of <"$out/peer.txt")"
echo "RESULT delete_s=$(median_of <"$out/ours.txt") rm_s=$(median_of <"$out/peer.txt") files=$files" \
  "delete_vs_rm=$(awk '{ print }' "$out/ratios.txt" | median_of)"
