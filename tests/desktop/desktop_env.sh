# Shared by the desktop scripts that run the agent for real: a private state
# folder, the development service on a free port with the demo account logged
# in, and helpers to wait and to fail with the agent's log.
#
# Source it after setting `build`; it sets work, log_file, service and pids,
# and cleans up on exit.

work="$(mktemp -d)"
pids=()
session=""     # a dbus-run-session running the agent, when there is one
display_in=""  # the virtual-display helper's input, when there is one
cleanup() {
  # The agent first: dbus-run-session then ends its private bus and itself,
  # where a signal to dbus-run-session would leave both behind.
  [ -n "$session" ] && pkill -TERM -P "$session"
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  # Closing its input stops the X server and openbox.
  [ -n "$display_in" ] && exec {display_in}>&- 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- agent log"; cat "$LOCALAPPDATA/Orbitkeeper/orbitkeeper.log" 2>/dev/null | tail -30
  exit 1
}
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local seconds="$1"; shift
  for _ in $(seq $((seconds * 5))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
  return 1
}

export LOCALAPPDATA="$work/local" PROGRAMDATA="$work/programdata" NO_AT_BRIDGE=1
mkdir -p "$LOCALAPPDATA/Orbitkeeper"
log_file="$LOCALAPPDATA/Orbitkeeper/orbitkeeper.log"

# The development service on a free port, and the agent pointed at it with
# short scan intervals; nobody logged in yet.
start_service() {
  # Port 0: the service binds a free port and prints it.
  "$build/devserver/orbitkeeper-devserver" --port 0 --demo-password e2e-pw --scenario \
    >"$work/devserver.log" 2>&1 &
  pids+=($!)
  wait_for 30 grep -q '^Listening on http://127.0.0.1:' "$work/devserver.log" \
    || fail "the development service did not start: $(cat "$work/devserver.log")"
  service="$(sed -n 's#^Listening on \(http://127.0.0.1:[0-9]*\).*#\1#p' "$work/devserver.log" | head -n1)"
  wait_for 10 curl -fsS "$service/health" || fail "the development service does not answer at $service"
  cat >"$LOCALAPPDATA/Orbitkeeper/config.json" <<JSON
{"server_url": "$service", "scan_interval": 2, "post_block_grace_seconds": 3}
JSON
}
# The same, with the demo account logged in through the login tool.
start_service_and_login() {
  start_service
  "$build/agent/orbitkeeper-dev-login" --server "$service" --password e2e-pw >/dev/null || fail "login"
}
requests() { curl -fsS "$service/__scenario/requests"; }
# Whether a request received so far matches the extended regular expression.
received() { requests | grep -Eq "$1"; }

# Starts the two-monitor virtual desktop the cover tests share (Xorg's dummy
# driver, 1280x1024 with 1024x768 to its right, or the two sizes given,
# managed by openbox) and exports its DISPLAY; exits 77 when this machine
# cannot run it. The helper runs as a coprocess, whose pipes no later child
# inherits: it prints the display's name when ready and stops the server when
# its input closes.
start_two_monitors() {
  local support display_pid status display_name left="${1:-1280x1024}" right="${2:-1024x768}"
  support="$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)"
  coproc virtual_display {
    exec "$support/virtual_display.sh" --openbox monitors "$left" "$right" 2>"$work/display.log"
  }
  display_pid=$virtual_display_PID
  display_in=${virtual_display[1]}
  if ! read -r -t 150 -u "${virtual_display[0]}" display_name; then
    wait "$display_pid"
    status=$?
    cat "$work/display.log"
    [ "$status" -eq 77 ] && { echo "SKIP: no two-monitor X server here"; exit 77; }
    fail "the virtual display did not start"
  fi
  export DISPLAY="$display_name"
}
# Each monitor's rectangle as WIDTHxHEIGHT+X+Y, one a line, sorted.
monitor_rects() {
  xrandr --listmonitors | sed -nE 's|^ *[0-9]+: \S+ ([0-9]+)/[0-9]+x([0-9]+)/[0-9]+\+([0-9]+)\+([0-9]+).*|\1x\2+\3+\4|p' | sort
}
# A window's rectangle on the screen, in the same form.
window_rect() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'
}
# The ids of the windows whose name matches the pattern, one a line; status 1
# when there are none. xdotool's search stops with an X error, as if it had
# found nothing, when a window it walks is destroyed under it (a cover coming
# down, a browser's passing popup): such a walk is made again, and status 2
# says that none came through.
windows_named() {
  local out
  for _ in 1 2 3 4 5; do
    if out="$(xdotool search --name "$1" 2>"$work/xdotool-search.err")"; then
      echo "$out"
      return 0
    fi
    grep -q 'X Error' "$work/xdotool-search.err" || return 1
  done
  return 2
}
# Whether no window's name matches the pattern (an interrupted search is no answer).
no_window_named() {
  local status=0
  windows_named "$1" >/dev/null || status=$?
  [ "$status" -eq 1 ]
}
# Each cover window's rectangle on the screen, in the same form.
cover_rects() {
  local w
  for w in $(windows_named '^kp_cover_'); do window_rect "$w"; done | sort
}

# Starts one Xvfb display (1280x800, or the size given) managed by openbox and
# exports its DISPLAY.
start_one_display() {
  local support display_name size="${1:-1280x800}"
  support="$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)"
  coproc virtual_display { exec "$support/virtual_display.sh" --openbox xvfb "$size" 2>"$work/display.log"; }
  display_in=${virtual_display[1]}
  read -r -t 60 -u "${virtual_display[0]}" display_name || fail "the virtual display did not start"
  export DISPLAY="$display_name"
}
# Starts a private session bus in the work folder and exports its address,
# for tests that put several programs (agent, browser, mocks) on one bus.
start_session_bus() {
  dbus-daemon --session --nofork --address="unix:path=$work/session.socket" --print-address=1 \
    >"$work/session.address" 2>/dev/null &
  pids+=($!)
  wait_for 10 test -s "$work/session.address" || fail "the session bus did not start"
  export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/session.address")"
}
