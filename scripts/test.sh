#!/usr/bin/env bash
# Sets up, builds and runs every test: the interface's tests first, then the C++ tests
# (built with AddressSanitizer and UBSan) whose CTest summary closes the output.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh || exit 1
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
if [[ -f ui/package.json ]]; then
  (cd ui && npm test) || status=1
fi
scripts/build.sh asan || exit 1
ctest --test-dir build/asan --output-on-failure -j "$(nproc)" "$@" || status=1
exit $status
