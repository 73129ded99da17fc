#!/usr/bin/env bash
# Runs the Wayland sensing adapters' cases for one concern inside a headless
# session of their own, with the windows they read.
# Usage: wayland_sensing.sh TEST_PROGRAM capture|front|idle|gone|mutter
set -uo pipefail
program="$1"
concern="$2"
source "$(dirname "$0")/../../desktop/wayland/wayland_session.sh"
trap wl_session_stop EXIT

# Whether sway has mapped a window with that app id.
window_open() { wl_run swaymsg -t get_tree | grep -q "\"app_id\": \"$1\""; }

case "$concern" in
  capture)
    wl_session_start sway
    wl_spawn "$WL_RUNTIME_DIR/foot.log" foot --app-id orbit-word -e sh -c 'echo ORBITWORD; exec sleep 120'
    wl_wait_for 20 window_open orbit-word || { echo "foot did not open"; exit 1; }
    # Mapped means foot has drawn its window; the word follows once the
    # shell has printed it. The cases compare grabs taken moments apart, so
    # the screen must be still by then.
    sleep 1
    filter='InWaylandSession.SwayScreencopy*:InWaylandSession.SwayOutputs*:InWaylandSession.SwayOffers*' ;;
  front)
    wl_session_start sway
    wl_spawn "$WL_RUNTIME_DIR/foot-1.log" foot --app-id orbit-first --title 'First window' sleep 120
    wl_wait_for 20 window_open orbit-first || { echo "the first foot did not open"; exit 1; }
    wl_spawn "$WL_RUNTIME_DIR/foot-2.log" foot --app-id orbit-second --title 'Second window' sleep 120
    wl_wait_for 20 window_open orbit-second || { echo "the second foot did not open"; exit 1; }
    filter='InWaylandSession.SwayToplevel*' ;;
  idle)
    wl_session_start sway
    filter='InWaylandSession.SwayIdle*' ;;
  gone)
    wl_session_start sway
    filter='InWaylandSession.SwayGone*' ;;
  mutter)
    wl_session_start mutter
    # The case stands for a compositor without these protocols; if mutter
    # gains one, it no longer does.
    offered="$(wl_run wayland-info | grep -oE \
      "'(zwlr_screencopy_manager_v1|zwlr_foreign_toplevel_manager_v1|ext_idle_notifier_v1|org_kde_kwin_idle)'")"
    if [ -n "$offered" ]; then
      echo "mutter now offers $offered: this case needs a compositor without them"
      exit 1
    fi
    filter='InWaylandSession.Mutter*' ;;
  *) echo "unknown concern $concern" >&2; exit 2 ;;
esac

wl_run "$program" --gtest_filter="$filter" --gtest_brief=1
