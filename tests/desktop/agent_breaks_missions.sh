#!/usr/bin/env bash
# The agent for real on a private X server with two monitors, against the
# development service: with Every Use on, the session prompt covers both
# monitors at start and a typed answer starts a mission the service sees; a
# forced break started on the service covers both monitors with the break
# page and lifts on the service's deadline; a block cover that another device
# of the account reports is mirrored here as a break.
#
# Usage: agent_breaks_missions.sh BUILD_DIR
#        (exit 77: skipped, this machine cannot run Xorg's dummy driver)
set -uo pipefail
build="$1"
for tool in dbus-run-session xdotool xwininfo xrandr convert display import curl tesseract; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

source "$(dirname "$0")/desktop_env.sh"

start_two_monitors

start_service_and_login
demo="demo@orbitkeeper.test"
scenario() { curl -fsS -H 'Content-Type: application/json' -d "$2" "$service/__scenario/$1"; }
scenario accounts "{\"email\": \"$demo\", \"settings\": {\"everyUseMission\": true, \"sessionMissionMinutes\": 45}}" \
  >/dev/null || fail "could not turn Every Use on"
# The prompt without its check-in row, so the description box stays where it is clicked.
scenario checkin "{\"email\": \"$demo\", \"slot\": \"deny\"}" >/dev/null || fail "could not deny the check-in slot"

# A page the mission's words appear on, so its scans do not stray.
convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Quarterly planning notes' "$work/notes.png"
display -geometry +80+80 -title notes "$work/notes.png" &
pids+=($!)
wait_for 10 xdotool search --name notes || fail "the notes window did not appear"

dbus-run-session -- "$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
session=$!

monitors="$(monitor_rects)"
covers_match_monitors() { [ "$(cover_rects)" = "$monitors" ]; }
no_covers() { no_window_named '^kp_cover_'; }
# The text on the first monitor, read from a screenshot.
first_monitor_text() {
  import -window root "$work/screen.png" || return 1
  convert "$work/screen.png" -crop 1280x1024+0+0 +repage -colorspace gray -negate "$work/first.png"
  tesseract "$work/first.png" - 2>/dev/null
}
shows() { first_monitor_text | tr -s ' \n' ' ' | grep -Eq "$1"; }
# The count's serif figures, in the accent blue, read reliably only on their
# own: keep the blue alone, find the figures' box (opening drops the thin
# blue of text edges and stars), and read that box for digits and colons.
count_text() {
  convert "$work/screen.png" -crop 1280x1024+0+0 +repage -fuzz 20% -fill black +opaque '#9db8ff' \
    -fill white -opaque '#9db8ff' "$work/blue.png" || return 1
  local w h x y pad=15
  read -r w h x y <<<"$(convert "$work/blue.png" -morphology Open Disk:3 -format '%@' info: | tr 'x+' '  ')"
  [ -n "$y" ] || return 1
  convert "$work/blue.png" -crop "$((w + 2 * pad))x$((h + 2 * pad))+$((x - pad))+$((y - pad))" +repage \
    -negate -bordercolor white -border 30 "$work/count.png"
  tesseract "$work/count.png" - --psm 7 -c tessedit_char_whitelist=0123456789: 2>/dev/null | tr -d ' \n'
}

# Every Use: the prompt owns both monitors, and nothing is judged meanwhile.
wait_for 60 grep -q "session mission: Every Use is in scope here." "$log_file" || fail "Every Use not in scope"
wait_for 60 covers_match_monitors || fail "the prompt does not cover both monitors: $(echo $(cover_rects))"
wait_for 60 shows "What is this session for" || fail "the prompt's heading is not on screen"
[ -n "${ORBITKEEPER_SCREENSHOT_DIR:-}" ] && cp "$work/screen.png" "$ORBITKEEPER_SCREENSHOT_DIR/prompt.png"
received '"path": ?"/classify"' && fail "a scan was judged while the prompt was up"

prompt="$(windows_named '^kp_cover_' | head -n1)"
xdotool windowactivate --sync "$prompt" 2>/dev/null || xdotool windowfocus --sync "$prompt"
# The description box sits in the middle of the first monitor's prompt.
xdotool mousemove --window "$prompt" 640 560 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "Quarterly planning for the team"
xdotool key --clearmodifiers ctrl+Return
wait_for 30 received '"description": ?"Quarterly planning for the team"' || fail "the mission start did not reach the service"
wait_for 30 grep -q "Mission started: '" "$log_file" || fail "no mission started"
wait_for 30 no_covers || fail "the prompt stayed up after the answer"
wait_for 60 received '"path": ?"/classify"' || fail "scans were not judged once the mission ran"

# A forced break from the service: both monitors, the break page, on time.
scenario break "{\"email\": \"$demo\", \"seconds\": 45}" >/dev/null || fail "could not start a break"
wait_for 40 grep -q "Forced break: covering every screen for" "$log_file" || fail "the break was not served"
started=$(date +%s)
wait_for 30 covers_match_monitors || fail "the break does not cover both monitors: $(echo $(cover_rects))"
# Heading, explanation and count, all read from one screenshot.
break_readable() {
  local text
  text="$(first_monitor_text | tr -s ' \n' ' ')" || return 1
  grep -q "Too many infractions" <<<"$text" && grep -q "Every device on this account is covered" <<<"$text" \
    && [[ "$(count_text)" =~ ^0:[0-4][0-9]$ ]]
}
wait_for 40 break_readable || fail "the break page cannot be read back: $(first_monitor_text | tr -s ' \n' ' ') / '$(count_text)'"
[ -n "${ORBITKEEPER_SCREENSHOT_DIR:-}" ] && cp "$work/screen.png" "$ORBITKEEPER_SCREENSHOT_DIR/break.png"
wait_for 40 grep -q "Forced break over." "$log_file" || fail "the break did not end"
ended=$(date +%s)
wait_for 10 no_covers || fail "the break cover stayed up"
# Served from the first poll that saw it: the cover leaves on the deadline
# (45 s after the service started it), give or take a poll and a tick.
[ $((ended - started)) -le 47 ] || fail "the break lasted $((ended - started)) s"

# Another device of the account blocks: this one mirrors it as a break.
LOCALAPPDATA="$work/second" "$build/agent/orbitkeeper-dev-login" --server "$service" --password e2e-pw \
  --name "Second PC" >/dev/null || fail "the second device could not log in"
token="$(sed -n 's/.*"token": *"\([^"]*\)".*/\1/p' "$work/second/Orbitkeeper/session.json")"
device="$(sed -n 's/.*"device_id": *"\([^"]*\)".*/\1/p' "$work/second/Orbitkeeper/device.json")"
[ -n "$token" ] && [ -n "$device" ] || fail "no session for the second device"
curl -fsS -H 'Content-Type: application/json' -H "Authorization: Bearer $token" -H "X-Device-Id: $device" \
  -d '{"seconds": 20, "sourceKind": "keyword", "reason": "text: '\''casino'\''"}' \
  "$service/devices/blocking" >/dev/null || fail "the second device's block was refused"
mirrored() { [ "$(grep -c "Forced break: covering every screen for" "$log_file")" -ge 2 ]; }
wait_for 40 mirrored || fail "the other device's block was not mirrored"
wait_for 30 covers_match_monitors || fail "the mirrored break does not cover both monitors"
wait_for 40 shows "Another device on this account is blocked" || fail "the mirror's heading is not on screen"
mirror_over() { [ "$(grep -c "Forced break over." "$log_file")" -ge 2 ]; }
wait_for 40 mirror_over || fail "the mirrored break did not end"
wait_for 10 no_covers || fail "the mirrored break's cover stayed up"
echo "PASS: Every Use prompt on both monitors answered by typing, mission seen by the service; break page on both monitors, read back, lifted on time; another device's block mirrored"
