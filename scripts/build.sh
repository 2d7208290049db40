#!/usr/bin/env bash
# Configures and builds one flavour into build/<flavour>:
#   release  optimised, what the program and the benchmarks use
#   asan     AddressSanitizer + UBSan with debug info, what the tests use
set -euo pipefail
cd "$(dirname "$0")/.."
flavour="${1:-release}"
shift || true
case "$flavour" in
  release) args=(-DCMAKE_BUILD_TYPE=Release -DHALVEX_TESTS=OFF) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_SANITIZE=ON) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
cmake -S . -B "build/$flavour" -G Ninja "${args[@]}" -Wno-dev >/dev/null
cmake --build "build/$flavour" "$@"
