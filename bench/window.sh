#!/usr/bin/env bash
# The real window under Xvfb: the program's test entry (WebKitGTK, software GL) started with its
# web view's data and cache folders kept from run to run, timed on the X screen from launch to the
# finished start screen, and from real X input (a key in the folder tree, expanding a folder of
# 3,000 sub-folders, a tick among 450 duplicate groups, "Stop scan" 600 ms into a scan) to the
# first frame on the screen that shows its effect. The same shell with a one-line page stands
# beside it as the web view's own start-up cost: the two are launched in turn run by run, and
# start_vs_trivial is the median of each pair's ratio. start_extra_frames counts the frames shown
# on the way that were neither the empty window nor the finished start screen, or changed it
# after. page_parsed_ms and page_paint_ms split the page's own part of start-up: from the end of
# its response to the end of parsing and to its first paint, as the web view times them.
# Medians of RUNS runs (default 5; twice as many for Stop).
# Environment: BENCH_DIR (data and the program's profile, reused when present), RUNS,
# ONLY (comma-separated subset of start,trivial,page,tree,dupes,stop), BUILD_DIR (default build/bench-window),
# FRAMES_DIR (keeps every distinct start-up frame there as a PNG).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

scripts/setup.sh --bench

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-window}
RUNS=${RUNS:-5}
ONLY=${ONLY:-start,trivial,page,tree,dupes,stop}
build=${BUILD_DIR:-$repo/build/bench-window}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF -Wno-dev >/dev/null
cmake --build "$build" --target halvex_automation bench_window_trivial -j4 >/dev/null

mkdir -p "$BENCH_DIR"
BENCH_DIR=$(realpath "$BENCH_DIR")
python3 bench/window/make_data.py "$BENCH_DIR"

# One session bus for the whole run, as a desktop session has: without one, every launch of a
# WebKit process first tries to start a bus (dbus-launch) for its accessibility bus address, a
# cost no user's start-up pays.
xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- /usr/bin/python3 bench/window/window_bench.py \
  --program "$build/app/shell/halvex_automation" --trivial "$build/bench/window/bench_window_trivial" \
  --dir "$BENCH_DIR" --runs "$RUNS" --only "$ONLY"
