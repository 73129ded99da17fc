# Shared by the desktop scripts that run the agent for real: a private state
# folder, the development service on a free port with the demo account logged
# in, and helpers to wait and to fail with the agent's log.
#
# Source it after setting `build`; it sets work, log_file, service and pids,
# and cleans up on exit.

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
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

# The development service on a free port, the demo account logged in, and the
# agent pointed at it with short scan intervals.
start_service_and_login() {
  port=""
  for candidate in $(shuf -i 20000-60000 -n 20); do
    "$build/devserver/orbitkeeper-devserver" --port "$candidate" --demo-password e2e-pw \
      >"$work/devserver.log" 2>&1 &
    local pid=$!
    if wait_for 5 curl -fsS "http://127.0.0.1:$candidate/health"; then port="$candidate"; pids+=($pid); break; fi
    kill "$pid" 2>/dev/null
  done
  [ -n "$port" ] || fail "the development service did not start"
  service="http://127.0.0.1:$port"
  "$build/agent/orbitkeeper-dev-login" --server "$service" --password e2e-pw >/dev/null || fail "login"
  cat >"$LOCALAPPDATA/Orbitkeeper/config.json" <<JSON
{"server_url": "$service", "scan_interval": 2, "post_block_grace_seconds": 3}
JSON
}
requests() { curl -fsS "$service/__scenario/requests"; }
# Whether a request received so far matches the extended regular expression.
received() { requests | grep -Eq "$1"; }
