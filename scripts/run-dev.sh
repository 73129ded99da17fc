#!/usr/bin/env bash
# Installs what Orbitkeeper needs, builds it, starts the development service on
# 127.0.0.1:4280 with its scenario interface, for scripting a demo (unless one
# already answers there) and runs the agent against
# it with --dev. A logged-out agent shows its login cover: log in there with
# demo@orbitkeeper.test and the demo password. Without a display the agent runs
# on a TigerVNC desktop with openbox, which a person watches with the
# vncviewer line printed. Ctrl-C stops everything.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$build"

export ORBITKEEPER_DEMO_PASSWORD="${ORBITKEEPER_DEMO_PASSWORD:-orbit-demo}"
state="${XDG_STATE_HOME:-$HOME/.local/state}/Orbitkeeper"
mkdir -p "$state"

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
if ! curl -fsS --max-time 2 http://127.0.0.1:4280/health >/dev/null 2>&1; then
  "$build/devserver/orbitkeeper-devserver" --db "$state/devserver.sqlite" --scenario &
  pids+=($!)
  for _ in $(seq 50); do
    curl -fsS --max-time 1 http://127.0.0.1:4280/health >/dev/null 2>&1 && break
    sleep 0.2
  done
fi

# No display (neither X11 nor Wayland): a virtual X11 desktop on the first free display number from :10.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  number=10
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
  Xvnc ":$number" -geometry 1600x900 -depth 24 -SecurityTypes None -localhost -noreset \
    >"$state/xvnc.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.2; done
  export DISPLAY=":$number"
  openbox >/dev/null 2>&1 &
  pids+=($!)
  echo "Desktop ready: vncviewer localhost:$((5900 + number))"
fi

echo "Log in on the cover with demo@orbitkeeper.test / $ORBITKEEPER_DEMO_PASSWORD"
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  dbus-run-session -- "$build/agent/Orbitkeeper" --dev
else
  "$build/agent/Orbitkeeper" --dev
fi
