#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12, then the
# interface's npm packages from the lock. Safe to run again: it skips what is present.
#   scripts/setup.sh          build + run + test needs
#   scripts/setup.sh --bench  also the tools the benchmarks compare against
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libsqlite3-dev sqlite3 libtbb-dev nlohmann-json3-dev libre2-dev libicu-dev
  libbrotli-dev brotli libspdlog-dev libfmt-dev
  librust-blake3-dev b3sum
  libgtest-dev libgmock-dev googletest
  libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth python3-selenium
  chromium
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(gdu jdupes rmlint fdupes hyperfine time python3-numpy dbus-daemon)
fi
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The interface's packages, exactly as locked.
# Under a lock: two set-ups at once must not run two `npm ci` in the same folder.
if [[ -f ui/package-lock.json ]]; then
  (
    flock 9
    stamp=ui/node_modules/.halvex-lock
    if ! cmp -s ui/package-lock.json "$stamp" 2>/dev/null; then
      (cd ui && npm ci --no-audit --no-fund)
      cp ui/package-lock.json "$stamp"
    fi
  ) 9>/tmp/halvex-setup-npm.lock
fi
