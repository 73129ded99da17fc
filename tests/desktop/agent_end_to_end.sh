#!/usr/bin/env bash
# The agent for real on a private X server with two monitors of different
# sizes, a window manager and a private session bus, against the development
# service: a neutral window is scanned once and then reported as still; a
# window showing a blocked keyword is read, sent for triage and covered, each
# monitor by a cover window of exactly its geometry.
#
# Usage: agent_end_to_end.sh BUILD_DIR
#        (exit 77: skipped, this machine cannot run Xorg's dummy driver)
set -uo pipefail
build="$1"
for tool in dbus-run-session xdotool xwininfo xrandr convert display import curl; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

source "$(dirname "$0")/desktop_env.sh"

start_two_monitors

start_service_and_login

convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Quarterly planning notes' "$work/neutral.png"
convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Welcome to the casino' "$work/keyword.png"
display -geometry +80+80 -title neutral "$work/neutral.png" &
viewer=$!
pids+=($viewer)
wait_for 10 xdotool search --name neutral || fail "the neutral window did not appear"

dbus-run-session -- "$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
session=$!

# The neutral screen: judged once, then reported as still instead of re-read.
wait_for 60 received '"still": ?true' || fail "no still report"
received '"path": ?"/classify"' || fail "the neutral screen was never judged"
received 'Quarterly planning' || fail "the screen text did not reach the triage"
grep -q "Monitoring inactive" "$log_file" && fail "the agent thought it was logged out"

# The blocked keyword: read, hit, triage, a cover on each monitor.
kill "$viewer"
display -geometry +80+80 -title keyword "$work/keyword.png" &
pids+=($!)
wait_for 60 grep -q "Word hit 'casino' (rule: Gambling) — requesting vision confirmation." "$log_file" \
  || fail "no keyword hit"
received '"keyword": ?"casino"' || fail "the triage did not carry the keyword"
wait_for 20 grep -q "COOLDOWN triggered (text: 'casino')" "$log_file" || fail "no cover"

monitors="$(monitor_rects)"
[ "$monitors" = "$(printf '%s\n' 1280x1024+0+0 1024x768+1280+0 | sort)" ] \
  || fail "unexpected monitors: $(echo $monitors)"
covers_match_monitors() { [ "$(cover_rects)" = "$monitors" ]; }
wait_for 20 covers_match_monitors \
  || fail "cover windows $(echo $(cover_rects)) do not match monitors $(echo $monitors)"

# The page is painted on each monitor: the star-field sky is dark and not
# uniform, where an unpainted web view is flat light grey and an uncovered
# desktop shows the light test window. (Two web views' first paint takes
# a while on a busy machine without a graphics card.)
covers_painted() {
  import -window root "$work/screen.png" || return 1
  local rect
  while read -r rect; do
    [ "$(convert "$work/screen.png" -crop "$rect" +repage -colorspace gray \
      -format '%[fx:mean < 0.3 && standard_deviation > 0.02]' info:)" = 1 ] || return 1
  done <<<"$monitors"
}
painted=true
wait_for 90 covers_painted || painted=false
[ -n "${ORBITKEEPER_SCREENSHOT:-}" ] && cp "$work/screen.png" "$ORBITKEEPER_SCREENSHOT"
$painted || fail "the cover page is not painted on every monitor"

wait_for 40 received '"path": ?"/devices/blocking"' || fail "the cover was not reported"
echo "PASS: still reports, keyword hit, triage, a painted cover on each monitor at its geometry, block reported"
