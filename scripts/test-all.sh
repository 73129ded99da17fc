#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test, step by step,
# printing each step's duration and the total:
#   install   the dependencies (scripts/install-deps.sh)
#   build     the normal build
#   tests     every test in it: unit, integration, adapter, desktop and page
#             tests. Meanwhile the other trees compile at idle priority: the
#             desktop and page tests often wait on windows, browsers and the
#             service, and the compilers take the time they leave, slowing
#             the tests a little.
#   builds    waits for the other trees to finish:
#               build-sanitize  clang with AddressSanitizer, UBSan and the
#                               fuzzer's coverage: the unit test programs and
#                               the fuzz targets, one compilation for both
#               build-tsan      the threaded test programs, ThreadSanitizer
#               build-frozen    the installed build, whose objects but one
#                               come from the compiler cache
#               build-windows   the Windows build (mingw-w64): the watchdog,
#                               the control tool, the shared code, their tests
#   asan      the unit tests under AddressSanitizer and UBSan
#   fuzz      each fuzz target for FUZZ_SECONDS (30) seconds, as many at once
#             as there are cores (scripts/fuzz.sh)
#   tsan      the threaded tests (label threads) under ThreadSanitizer
#   frozen    the installed build's own tests (label frozen)
#   windows   the Windows build's tests under Wine (label windows), in the
#             Wine prefix build-windows/wineprefix; the watchdog's pass
#             there talks to the development service of build
#   package   the Debian package from the installed build, its file list checked
#   container the package installed, upgraded, torn down by a due disable and
#             purged in a Debian container booting a real systemd
#             (tests/package/systemd_container.sh); the container's root is
#             made once in build-frozen/systemd-root and reused
# Every tree compiles through one ccache folder (ccache's own, or CCACHE_DIR),
# which CCACHE_MAXSIZE (10G) leaves room for all of them.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/scripts/build.sh"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

durations=()
step() {
  local name="$1"
  shift
  local start=$SECONDS
  echo "=== $name"
  "$@"
  durations+=("$(printf '%-8s %5d s' "$name" $((SECONDS - start)))")
  echo "=== $name: $((SECONDS - start)) s"
}

sanitize_build() {
  CC=clang CXX=clang++ "$build" "$here/build-sanitize" -DORBITKEEPER_FUZZ=ON \
    -DORBITKEEPER_BENCHMARKS=OFF -- unit_test_programs fuzz_targets
}
tsan_build() {
  "$build" "$here/build-tsan" -DORBITKEEPER_TSAN=ON -DORBITKEEPER_BENCHMARKS=OFF -- threads_tests
}
windows_build() {
  "$build" "$here/build-windows" --windows -DORBITKEEPER_LINUX_BUILD="$here/build"
}
frozen_build() {
  "$build" "$here/build-frozen" -DORBITKEEPER_FROZEN=ON -DORBITKEEPER_BENCHMARKS=OFF -- \
    Orbitkeeper orbitkeeper-devserver orbitkeeper-dev-login orbitkeeper-watchdog orbitkeeperctl \
    frozen_tests
}

# The other trees, compiled in the background at idle priority (SCHED_IDLE,
# which every compiler it starts inherits): they run on a core only when the
# tests leave it free, so the tests wait on nothing but a shared cache and bus.
other_builds_log="$here/build/other-builds.log"
other_builds_pid=""
start_other_builds() {
  # In a process group of their own (set -m), so that stopping them early
  # reaches every compiler they started.
  set -m
  (
    chrt --idle --pid 0 "$BASHPID"
    start=$SECONDS
    sanitize_build
    tsan_build
    frozen_build
    windows_build
    echo "other builds: $((SECONDS - start)) s"
  ) >"$other_builds_log" 2>&1 &
  other_builds_pid=$!
  set +m
}
wait_other_builds() {
  if ! wait "$other_builds_pid"; then
    tail -n 80 "$other_builds_log"
    echo "the sanitizer, thread or installed build failed (whole log: $other_builds_log)"
    return 1
  fi
  other_builds_pid=""
  tail -n 1 "$other_builds_log"
}
stop_other_builds() {
  [ -n "$other_builds_pid" ] && kill -- "-$other_builds_pid" 2>/dev/null
  return 0
}
trap stop_other_builds EXIT

normal_tests() {
  start_other_builds
  (cd "$here/build" && ctest --output-on-failure --timeout 600 -j2)
}

asan() {
  (cd "$here/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --timeout 600 -L unit -j2)
}

# The image tests in the threaded programs (Lanczos resampling and JPEG
# encoding of full-size frames in libvips, single-threaded code of ours) run
# for minutes under ThreadSanitizer; they run in the other builds.
tsan() {
  (cd "$here/build-tsan" &&
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$here/tests/tsan-suppressions.txt" \
    ctest --output-on-failure --timeout 600 -L threads -E '^(Downscale\.Resamples|ClassifyTest\.VisualRequest)' -j2)
}

frozen() {
  (cd "$here/build-frozen" && ctest --output-on-failure --timeout 600 -L frozen -j2)
}

# Each test program starts Wine's own processes with it and they end a few
# seconds after it (a Wine server kept running would keep them too, holding
# on to the output a test reads until its time-out).
windows() {
  (cd "$here/build-windows" && ctest --output-on-failure --timeout 600 -L windows)
}

# Skipped (exit 77) where no container can be booted; any other failure stops the run.
container() {
  local deb status=0
  deb="$(ls -t "$here"/build-frozen/package/orbitkeeper_*.deb | head -n 1)"
  timeout 1800 "$here/tests/package/systemd_container.sh" "$deb" "$here/build-frozen/systemd-root" || status=$?
  [ "$status" -eq 0 ] || [ "$status" -eq 77 ]
}

step install "$here/scripts/install-deps.sh"
step build "$build" "$here/build"
step tests normal_tests
step builds wait_other_builds
step asan asan
step fuzz env FUZZ_BUILD_DIR="$here/build-sanitize" "$here/scripts/fuzz.sh" --built "${FUZZ_SECONDS:-30}"
step tsan tsan
step frozen frozen
step windows windows
step package "$here/scripts/package.sh" "$here/build-frozen"
step container container

echo "=== durations"
printf '  %s\n' "${durations[@]}"
printf '  %-8s %5d s (%d min)\n' total "$SECONDS" $(((SECONDS + 59) / 60))
