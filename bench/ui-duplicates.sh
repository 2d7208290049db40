#!/usr/bin/env bash
# The Duplicates view on a large result (450 groups, 1,350 copies in the 400 cards) in Debian's
# Chromium, headless: first drawing of the result, one tick, "Keep oldest", "Keep newest" and a
# scroll to the last card, each timed until the frame that shows it has been drawn. The page is
# built into its own folder; a host bridge injected by the script answers the search at once.
# Environment: BENCH_DIR (build output, default a folder in /tmp), RUNS (default 7), GROUPS.
# No peer tool: the figures compare against the same script run on an earlier build.
set -euo pipefail
cd "$(dirname "$0")/../ui"

BENCH_DIR=${BENCH_DIR:-/tmp/halvex-bench-ui-duplicates}
mkdir -p "$BENCH_DIR"
npx vite build --outDir "$BENCH_DIR/dist" --emptyOutDir >/dev/null
node e2e/dupes-perf.mjs "$BENCH_DIR/dist"
