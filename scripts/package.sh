#!/usr/bin/env bash
# Builds the Debian package from an installed build (ORBITKEEPER_FROZEN) and
# checks what it holds with tests/package/check_deb.sh.
# Usage: scripts/package.sh [build-dir (build-frozen)]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$here/build-frozen}"

"$here/scripts/build.sh" "$dir" -DORBITKEEPER_FROZEN=ON -DORBITKEEPER_BENCHMARKS=OFF -- \
  Orbitkeeper orbitkeeper-watchdog orbitkeeperctl
(cd "$dir" && cpack -G DEB -B "$dir/package" >/dev/null)
deb="$(ls -t "$dir"/package/orbitkeeper_*.deb | head -n 1)"
"$here/tests/package/check_deb.sh" "$deb"
