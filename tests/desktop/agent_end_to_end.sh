#!/usr/bin/env bash
# The agent for real on a private X server with a window manager and a private
# session bus, against the development service: a neutral window is scanned
# once and then reported as still; a window showing a blocked keyword is read,
# sent for triage and covered full-screen. (Xvfb offers one RandR monitor only;
# covering several displays is tested against a fake host.)
#
# Usage: agent_end_to_end.sh BUILD_DIR     (exit 77: skipped, no Xvfb)
set -uo pipefail
build="$1"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
for tool in openbox dbus-run-session xdpyinfo xdotool convert display import curl; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

source "$(dirname "$0")/desktop_env.sh"

# Xvfb picks a free display number itself and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 2560x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"
wait_for 10 xdpyinfo -display "$DISPLAY" || fail "Xvfb does not answer on $DISPLAY"
openbox >/dev/null 2>&1 &
pids+=($!)

start_service_and_login

convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Quarterly planning notes' "$work/neutral.png"
convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Welcome to the casino' "$work/keyword.png"
display -geometry +80+80 -title neutral "$work/neutral.png" &
viewer=$!
pids+=($viewer)
wait_for 10 xdotool search --name neutral || fail "the neutral window did not appear"

dbus-run-session -- "$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
pids+=($!)

# The neutral screen: judged once, then reported as still instead of re-read.
wait_for 60 received '"still": ?true' || fail "no still report"
received '"path": ?"/classify"' || fail "the neutral screen was never judged"
received 'Quarterly planning' || fail "the screen text did not reach the triage"
grep -q "Monitoring inactive" "$log_file" && fail "the agent thought it was logged out"

# The blocked keyword: read, hit, triage, cover on both monitors.
kill "$viewer"
display -geometry +80+80 -title keyword "$work/keyword.png" &
pids+=($!)
wait_for 60 grep -q "Word hit 'casino' (rule: Gambling) — requesting vision confirmation." "$log_file" \
  || fail "no keyword hit"
received '"keyword": ?"casino"' || fail "the triage did not carry the keyword"
wait_for 20 grep -q "COOLDOWN triggered (text: 'casino')" "$log_file" || fail "no cover"
wait_for 20 xdotool search --name '^kp_cover_' || fail "no cover window"
for w in $(xdotool search --name '^kp_cover_'); do
  geometry=$(xdotool getwindowgeometry "$w" | tr -d '\n')
  echo "$geometry" | grep -q "Geometry: 2560x1080" || fail "cover window not full-screen: $geometry"
done
if [ -n "${ORBITKEEPER_SCREENSHOT:-}" ]; then sleep 2; import -window root "$ORBITKEEPER_SCREENSHOT"; fi
wait_for 40 received '"path": ?"/devices/blocking"' || fail "the cover was not reported"
echo "PASS: still reports, keyword hit, triage, full-screen cover, block reported"
