#!/usr/bin/env bash
# An agent started before its X display exists (a logon service that starts
# ahead of the X session): it runs headless, tries the web-view host again
# about once a minute, and once an X server answers on its display the host
# comes up and a blocked keyword on screen is covered full-screen.
#
# Usage: agent_late_display.sh BUILD_DIR     (exit 77: skipped, no Xvfb)
set -uo pipefail
build="$1"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
for tool in openbox dbus-run-session xdpyinfo xdotool convert display curl; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

source "$(dirname "$0")/desktop_env.sh"

# A display number nobody serves, high enough that servers picking their own
# number (-displayfd counts up from 0) do not take it meanwhile.
number=""
for candidate in $(shuf -i 600-999 -n 50); do
  if [ ! -e "/tmp/.X11-unix/X$candidate" ] && [ ! -e "/tmp/.X$candidate-lock" ]; then
    number="$candidate"; break
  fi
done
[ -n "$number" ] || fail "no free display number"
export DISPLAY=":$number"

start_service_and_login
convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Welcome to the casino' "$work/keyword.png"

dbus-run-session -- "$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
pids+=($!)
agent=$!

wait_for 30 grep -qF "web-view host unavailable (GTK could not open the X display $DISPLAY) — running headless (no block overlay)." "$log_file" \
  || fail "the agent did not start headless"
wait_for 10 grep -q "Orbitkeeper monitor started." "$log_file" || fail "the scan loop did not start"

# The display arrives after the agent.
Xvfb "$DISPLAY" -screen 0 1600x900x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 xdpyinfo -display "$DISPLAY" || fail "Xvfb does not answer on $DISPLAY"
openbox >/dev/null 2>&1 &
pids+=($!)
# A window mapped while openbox is still taking over the screen can stay
# unmapped: the picture goes up once openbox publishes its check window.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for 20 wm_ready || fail "openbox did not take over $DISPLAY"
display -geometry +80+80 -title keyword "$work/keyword.png" &
pids+=($!)

# The next attempt, at most a minute after the first, opens the host.
wait_for 75 grep -q "web-view host up — covers can appear." "$log_file" || fail "the host never came up"
kill -0 "$agent" 2>/dev/null || fail "the agent ended"
wait_for 60 grep -q "COOLDOWN triggered (text: 'casino')" "$log_file" ||
  fail "no cover (keyword window: $(xdotool search --onlyvisible --name '^keyword$' 2>/dev/null | head -1))"
wait_for 20 xdotool search --name '^kp_cover_' || fail "no cover window"
for w in $(windows_named '^kp_cover_'); do
  geometry=$(xdotool getwindowgeometry "$w" | tr -d '\n')
  echo "$geometry" | grep -q "Geometry: 1600x900" || fail "cover window not full-screen: $geometry"
done
if [ -n "${ORBITKEEPER_SCREENSHOT:-}" ]; then sleep 2; import -window root "$ORBITKEEPER_SCREENSHOT"; fi
echo "PASS: headless at start, host up once the display answered, keyword covered full-screen"
