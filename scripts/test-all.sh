#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: unit, integration,
# adapter and desktop tests in a normal build, then the unit tests again in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

"$here/scripts/install-deps.sh"

"$here/scripts/build.sh" "$here/build"
(cd "$here/build" && ctest --output-on-failure --timeout 600 -j2)

"$here/scripts/build.sh" "$here/build-sanitize" -DORBITKEEPER_SANITIZE=ON -DORBITKEEPER_BENCHMARKS=OFF
(cd "$here/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --timeout 600 -L unit -j2)
