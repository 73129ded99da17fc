#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test, step by step,
# printing each step's duration:
#   install   the dependencies (scripts/install-deps.sh)
#   build     the normal build and every test in it: unit, integration,
#             adapter, desktop and page tests
#   asan      the unit tests again under AddressSanitizer and UBSan
#   tsan      the threaded tests (label threads) under ThreadSanitizer
#   fuzz      each fuzz target for a bounded time (scripts/fuzz.sh)
#   frozen    the installed build: the programs and its own tests (label frozen)
#   package   the Debian package from the installed build, its file list checked
# FUZZ_SECONDS sets the time per fuzz target (30).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/scripts/build.sh"

durations=()
step() {
  local name="$1"
  shift
  local start=$SECONDS
  echo "=== $name"
  "$@"
  durations+=("$name $((SECONDS - start)) s")
  echo "=== $name: $((SECONDS - start)) s"
}

normal() {
  "$build" "$here/build"
  (cd "$here/build" && ctest --output-on-failure --timeout 600 -j2)
}

asan() {
  "$build" "$here/build-sanitize" -DORBITKEEPER_SANITIZE=ON -DORBITKEEPER_BENCHMARKS=OFF -- \
    unit_test_programs
  (cd "$here/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --timeout 600 -L unit -j2)
}

# The image tests in the threaded programs (Lanczos resampling and JPEG
# encoding of full-size frames in libvips, single-threaded code of ours) run
# for minutes under ThreadSanitizer; they run in the other builds.
tsan() {
  "$build" "$here/build-tsan" -DORBITKEEPER_TSAN=ON -DORBITKEEPER_BENCHMARKS=OFF -- threads_tests
  (cd "$here/build-tsan" &&
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tests/tsan-suppressions.txt" \
    ctest --output-on-failure --timeout 600 -L threads -E '^(Downscale\.Resamples|ClassifyTest\.VisualRequest)' -j2)
}

frozen() {
  "$build" "$here/build-frozen" -DORBITKEEPER_FROZEN=ON -DORBITKEEPER_BENCHMARKS=OFF -- \
    Orbitkeeper orbitkeeper-devserver orbitkeeper-dev-login frozen_tests
  (cd "$here/build-frozen" && ctest --output-on-failure --timeout 600 -L frozen -j2)
}

step install "$here/scripts/install-deps.sh"
step build normal
step asan asan
step tsan tsan
step fuzz "$here/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
step frozen frozen
step package "$here/scripts/package.sh" "$here/build-frozen"

echo "=== durations (total $SECONDS s)"
printf '  %s\n' "${durations[@]}"
