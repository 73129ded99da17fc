#!/usr/bin/env bash
# The accessibility tree on headless Wayland desktops, where no window list
# names the process in front. On sway, Firefox and Chromium as native Wayland
# clients: their address bars are read from the window their application
# marks active, named as sway's window list names the window in front. On
# mutter, which tells no client what is in front: the window in front is the
# active frame, with its application's name and process. The cases are those
# of sensing_atspi_tests, run as the session's user in its session.
#
# Usage: atspi_wayland.sh BUILD_DIR   (exit 77: skipped)
set -uo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
tests="$build/tests/sensing/sensing_atspi_tests"
[ -x "$tests" ] || { echo "missing $tests"; exit 1; }
source "$here/../../desktop/wayland/wayland_session.sh"
trap wl_session_stop EXIT

skipped=()
failed=0

# Runs the cases matching the filter in the session; a case that skips
# (a browser missing) is remembered, one that fails fails the test.
run_cases() {
  local out="$WL_RUNTIME_DIR/cases.log"
  wl_run env ORBITKEEPER_TEST_SESSION=wayland "$tests" --gtest_filter="$1" >"$out" 2>&1
  local status=$?
  cat "$out"
  [ "$status" -eq 0 ] || failed=1
  grep -q '^\[  SKIPPED \]' "$out" && skipped+=("$1")
}

# Toolkits mark a window active only while it holds keyboard focus, and a
# headless compositor has no keyboard: each session gets a virtual one that
# presses nothing while the cases run.
wl_session_start sway
command -v wtype >/dev/null || wl_skip "wtype is not installed"
wl_spawn "$WL_RUNTIME_DIR/keyboard.log" wtype -s 600000 -k Shift_L
run_cases 'ChromiumAddressBar.WithoutAProcess*:FirefoxAddressBar.WithoutAProcess*'
wl_session_stop

unset WL_SWAYSOCK
wl_session_start mutter
wl_spawn "$WL_RUNTIME_DIR/keyboard.log" /usr/bin/python3 "$here/../../desktop/wayland/mutter_keyboard.py"
wl_wait_for 10 grep -q 'keyboard ready' "$WL_RUNTIME_DIR/keyboard.log" \
  || { cat "$WL_RUNTIME_DIR/keyboard.log"; wl_skip "mutter gave no virtual keyboard"; }
run_cases 'FirefoxAddressBar.TheWindowInFrontIsTheActiveFrame'

[ "$failed" -eq 0 ] || exit 1
[ "${#skipped[@]}" -eq 0 ] || wl_skip "cases skipped: ${skipped[*]}"
echo "PASS"
