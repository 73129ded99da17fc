#!/usr/bin/env bash
# A fresh install on two monitors: the agent starts with no session and puts
# the login cover over both; typing the demo account and a name for this PC
# logs in, the cover leaves, and the service has the PC under that name.
#
# Usage: agent_login_cover.sh BUILD_DIR
#        (exit 77: skipped, this machine cannot run Xorg's dummy driver)
set -uo pipefail
build="$1"
for tool in dbus-run-session xdotool xwininfo import convert curl; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

source "$(dirname "$0")/desktop_env.sh"

start_two_monitors

start_service
[ -e "$LOCALAPPDATA/Orbitkeeper/session.json" ] && fail "the state folder is not fresh"

dbus-run-session -- "$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
session=$!

covers() { windows_named '^kp_cover_'; }
two_covers() { [ "$(covers | wc -l)" -eq 2 ]; }
wait_for 60 two_covers || fail "no login cover on both monitors: $(covers | wc -l) window(s)"

[ "$(cover_rects)" = "$(printf '%s\n' 1024x768+1280+0 1280x1024+0+0)" ] \
  || fail "cover windows $(echo $(cover_rects)) do not match the monitors"

# The page is painted: the panel on the dark sky, not a flat light web view.
painted() {
  import -window root "$work/screen.png" || return 1
  [ "$(convert "$work/screen.png" -crop 1280x1024+0+0 +repage -colorspace gray \
    -format '%[fx:mean < 0.3 && standard_deviation > 0.02]' info:)" = 1 ]
}
wait_for 90 painted || fail "the login page is not painted"
[ -n "${ORBITKEEPER_SCREENSHOT:-}" ] && cp "$work/screen.png" "$ORBITKEEPER_SCREENSHOT"

# The e-mail field takes the focus on load; type into the left monitor's cover.
left="$(for w in $(covers); do
  xwininfo -id "$w" | awk -v id="$w" '/Absolute upper-left X/ { if ($NF == 0) print id }'
done)"
[ -n "$left" ] || fail "no cover on the left monitor"
xdotool windowactivate --sync "$left" 2>/dev/null || xdotool windowfocus --sync "$left"
sleep 1
xdotool type --delay 30 'demo@orbitkeeper.test'
xdotool key Tab
xdotool type --delay 30 'e2e-pw'
xdotool key Tab ctrl+a
xdotool type --delay 30 'Attic Desk'
xdotool key Return

no_covers() { [ -z "$(covers)" ]; }
wait_for 30 no_covers || fail "the login cover did not leave"
[ -s "$LOCALAPPDATA/Orbitkeeper/session.json" ] || fail "no session written"
grep -q '"email": *"demo@orbitkeeper.test"' "$LOCALAPPDATA/Orbitkeeper/session.json" \
  || fail "the session does not name the account: $(cat "$LOCALAPPDATA/Orbitkeeper/session.json")"
grep -q "tray: logged in as demo@orbitkeeper.test" "$log_file" || fail "no login logged"
received '"path": ?"/devices/claim"' || fail "the PC was not claimed"
requests | grep -q 'Attic Desk' || fail "the claim did not carry the typed name"
# The agent now works for the account: its heartbeats are accepted.
wait_for 40 received '"path": ?"/devices/heartbeat"' || fail "no heartbeat after login"
echo "PASS: login cover on both monitors, typed login, cover gone, PC claimed as 'Attic Desk'"
