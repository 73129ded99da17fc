#!/usr/bin/env bash
# The GTK web-view host on a headless Wayland desktop: covers and a card on
# sway's overlay layer, above a native terminal, or full-screen covers on
# mutter, which has no layer shell.
# Usage: web_view_wayland.sh BUILD_DIR sway|mutter
set -u
build="$1"
compositor="$2"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../../desktop/wayland/wayland_session.sh
source "$here/../../desktop/wayland/wayland_session.sh"
trap wl_session_stop EXIT

wl_session_start "$compositor"
case "$compositor" in
  sway)
    test_name=OnSwayOverlayLayer
    for tool in grim foot wtype convert; do
      command -v "$tool" >/dev/null || wl_skip "$tool is not installed"
    done
    # A native window on the first output, focused, for the cover to lie
    # over; the lines typed into it land in a file the test reads.
    wl_spawn "$WL_RUNTIME_DIR/foot.log" foot -e sh -c 'echo a native window; exec cat >"$HOME/typed.txt"'
    foot_mapped() { wl_run swaymsg -t get_tree | grep -q '"app_id": "foot"'; }
    wl_wait_for 20 foot_mapped || { cat "$WL_RUNTIME_DIR/foot.log"; echo "foot did not start"; exit 1; } ;;
  mutter) test_name=OnMutterFullScreen ;;
esac

wl_run "$build/tests/covers/covers_wayland_tests" --gtest_filter="WaylandCovers.$test_name"
status=$?
# The screenshots, for a person to look at; the test left them in the
# session's runtime folder, which goes with the session.
cp "$WL_RUNTIME_DIR"/*.png /tmp/ 2>/dev/null && echo "screenshots: /tmp/{before,HEADLESS-1,HEADLESS-2,focused,after,card-warned,card-noted,block-HEADLESS-1,block-HEADLESS-2}.png"
exit "$status"
