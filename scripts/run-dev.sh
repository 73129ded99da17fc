#!/usr/bin/env bash
# Installs what Orbitkeeper needs, builds it, starts the development service on
# 127.0.0.1:4280 (unless one already answers there), logs this PC in with the
# demo account and runs the agent against it with --dev. Ctrl-C stops both.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$build"

export ORBITKEEPER_DEMO_PASSWORD="${ORBITKEEPER_DEMO_PASSWORD:-orbit-demo}"
state="${XDG_STATE_HOME:-$HOME/.local/state}/Orbitkeeper"
mkdir -p "$state"

devserver_pid=""
if ! curl -fsS --max-time 2 http://127.0.0.1:4280/health >/dev/null 2>&1; then
  "$build/devserver/orbitkeeper-devserver" --db "$state/devserver.sqlite" &
  devserver_pid=$!
  trap '[ -n "$devserver_pid" ] && kill "$devserver_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    curl -fsS --max-time 1 http://127.0.0.1:4280/health >/dev/null 2>&1 && break
    sleep 0.2
  done
fi

# Until the login cover exists, the demo account is logged in from here.
"$build/agent/orbitkeeper-dev-login" --server http://127.0.0.1:4280 \
  --email demo@orbitkeeper.test --password "$ORBITKEEPER_DEMO_PASSWORD"

"$build/agent/Orbitkeeper" --dev
