#!/usr/bin/env bash
# Sets up, builds and starts Halvex.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
if [[ -x build/release/app/shell/halvex ]]; then
  exec build/release/app/shell/halvex
fi
echo "Halvex: the core library is built, but the program's window is not there yet," >&2
echo "so there is nothing to start. Run scripts/test.sh to exercise what exists." >&2
exit 1
