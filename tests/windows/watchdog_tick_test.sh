#!/usr/bin/env bash
# One pass of OrbitkeeperWatchdog.exe under Wine against the development
# service running on Linux, over 127.0.0.1: with the demo user logged in and
# a rule that blocks casino.example active, it writes the hosts section and
# guard.json, each checked exactly; with the rule off, it takes the section
# back to the user's lines byte for byte.
#
# Wine sets LOCALAPPDATA and PROGRAMDATA itself for a program started from
# Linux, so the watchdog is started by cmd.exe after cmd has set them to the
# test's folder inside the prefix.
#
# Usage: watchdog_tick_test.sh DEVSERVER WATCHDOG_EXE WINE_RUN PREFIX
# Exits 77 (skipped) only when the Linux build's development service is missing.
set -euo pipefail
devserver="$1" watchdog="$2" wine_run="$3" prefix="$4"
if [ ! -x "$devserver" ]; then
  echo "skipped: no development service at $devserver (build the Linux tree first)"
  exit 77
fi

name="orbitkeeper-tick-$$"
mkdir -p "$prefix/drive_c"
root="$prefix/drive_c/$name"
windows_root="C:\\$name"
log="$(mktemp)"
service_pid=""
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$root" "$log"
}
trap cleanup EXIT

"$devserver" --port 0 --demo-password pw --scenario >"$log" 2>&1 &
service_pid=$!
port=""
for _ in $(seq 150); do
  port="$(sed -n 's|^Listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$log")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the development service did not start:"; cat "$log"; exit 1; }
url="http://127.0.0.1:$port"

set_rule() {
  curl -sf -X POST "$url/__scenario/rules" -H 'Content-Type: application/json' \
    -d '{"email": "demo@orbitkeeper.test", "rules": [{"name": "Casino", "enabled": '"$1"', "blockedDomains": ["casino.example"]}]}' \
    >/dev/null
}
set_rule true
token="$(curl -sf -X POST "$url/auth/login" -H 'Content-Type: application/json' \
  -d '{"email": "demo@orbitkeeper.test", "password": "pw"}' |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["token"])')"

mkdir -p "$root/local/Orbitkeeper" "$root/programdata"
printf '{"token": "%s"}' "$token" >"$root/local/Orbitkeeper/session.json"
user_lines=$'127.0.0.1\tlocalhost\r\n# my printer\r\n10.0.0.7 printer.lan  \r\n'
printf '%s' "$user_lines" >"$root/hosts"

watchdog_windows="Z:${watchdog//\//\\}"
run_once() {
  WINEPREFIX="$prefix" "$wine_run" cmd /c "set LOCALAPPDATA=$windows_root\\local&& set PROGRAMDATA=$windows_root\\programdata&& set ORBITKEEPER_HOSTS_FILE=$windows_root\\hosts&& $watchdog_windows --once --server $url"
}

started="$(date +%s.%N)"
out="$(run_once)" || { echo "the watchdog failed:"; echo "$out"; exit 1; }
echo "$out"
section=$'# BEGIN ORBITKEEPER DOMAINS\r\n0.0.0.0 casino.example\r\n:: casino.example\r\n0.0.0.0 www.casino.example\r\n:: www.casino.example\r\n# END ORBITKEEPER DOMAINS\r\n'
failed=0
check_hosts() {
  if [ "$(od -c "$root/hosts")" != "$(printf '%s' "$1" | od -c)" ]; then
    echo "FAIL ($2): the hosts file is"; od -c "$root/hosts"; failed=1
  fi
}
check_guard() {
  python3 - "$root/programdata/Orbitkeeper/guard.json" "$started" "$(date +%s.%N)" "$watchdog_windows" "$1" <<'PY' || failed=1
import json, sys
path, started, ended, exe, active = sys.argv[1:]
guard = json.load(open(path))
expected = {"anyRuleActive": active == "true", "activeRules": ["Casino"] if active == "true" else [],
            "ttlSeconds": 60, "watchdogVersion": "dev", "watchdogExecutable": exe}
updated = guard.pop("updatedAt", None)
problems = []
if guard != expected:
    problems.append(f"guard {guard} is not {expected}")
if not isinstance(updated, float) or not float(started) <= updated <= float(ended):
    problems.append(f"updatedAt {updated} is not within the run, {started} to {ended}")
for problem in problems:
    print("FAIL:", problem)
sys.exit(1 if problems else 0)
PY
}
check_hosts "$user_lines$section" "rule on"
check_guard true
grep -q "watchdog: --once: console user=.*, state_dir=$(printf '%s' "$windows_root" | sed 's/\\/\\\\/g')\\\\local\\\\Orbitkeeper" <<<"$out" ||
  { echo "FAIL: no summary line naming the test's state folder"; failed=1; }

set_rule false
started="$(date +%s.%N)"
out="$(run_once)" || { echo "the watchdog failed:"; echo "$out"; exit 1; }
echo "$out"
check_hosts "$user_lines" "rule off"
check_guard false
[ "$failed" = 0 ] && echo "the pass wrote the section and the guard, and took the section back"
exit "$failed"
