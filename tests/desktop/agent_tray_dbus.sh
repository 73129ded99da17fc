#!/usr/bin/env bash
# The tray as a desktop shell sees it: on a private session bus a
# StatusNotifierWatcher takes the agent's item, and its menu is read and
# clicked over com.canonical.dbusmenu. The rows follow the account; Quit is
# refused (and logged, with the "Locked" dialog) while the service's gate
# says a rule is active, locked in the menu once a refresh has seen it, and
# ends the agent once the gate says nothing is running.
#
# Usage: agent_tray_dbus.sh BUILD_DIR
#        (exit 77: skipped, no Xvfb or no python3 D-Bus bindings here)
set -uo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
support="$(cd "$here/../support" && pwd)"
python=/usr/bin/python3
shell_side="$support/status_notifier_host.py"
for tool in dbus-daemon xdotool curl; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
"$python" -c "import dbus, gi" 2>/dev/null || { echo "python3-dbus or python3-gi is not installed"; exit 77; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }

source "$here/desktop_env.sh"

start_one_display

start_session_bus

"$python" "$shell_side" watcher "$work/items" >"$work/watcher.log" 2>&1 &
pids+=($!)
wait_for 15 gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
  -m org.freedesktop.DBus.GetNameOwner org.kde.StatusNotifierWatcher \
  || fail "the watcher did not start: $(cat "$work/watcher.log")"

logged() { grep -qF -- "$1" "$log_file"; }
quit_logged() { grep -Eq 'tray: quit$' "$log_file"; }
# Rules as the service keeps them: "Gambling" applies everywhere, so the gate
# says a session is running; "At the office" applies only at a place, and
# with no position known it is not active, so alone it leaves the gate open.
set_rules() {  # JSON list of rules
  curl -fsS -XPOST "$service/__scenario/rules" -H 'Content-Type: application/json' \
    -d "{\"email\": \"demo@orbitkeeper.test\", \"rules\": $1}" >/dev/null || fail "rules"
}
office='{"name": "At the office", "keywords": ["casino"], "onHit": "word",
  "activation": {"qualifiers": [{"location": {"lat": 52.5163, "lng": 13.3777, "radiusM": 300}}]}}'
gambling='{"name": "Gambling", "keywords": ["casino"], "onHit": "word"}'
gate_active() {
  curl -fsS "$service/gate" -H "Authorization: Bearer $token" -H "X-Device-Id: $device" \
    | "$python" -c 'import json, sys; print(json.load(sys.stdin)["active"])'
}
gate_reads() { requests | grep -o '"path": *"/gate"' | wc -l; }
more_gate_reads_than() { [ "$(gate_reads)" -gt "$1" ]; }

start_service_and_login
token="$("$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$LOCALAPPDATA/Orbitkeeper/session.json")"
device="$("$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))["device_id"])' "$LOCALAPPDATA/Orbitkeeper/device.json")"
pc_name="$("$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))["name"])' "$LOCALAPPDATA/Orbitkeeper/device.json")"
set_rules "[$office]"
[ "$(gate_active)" = False ] || fail "the gate is active with only the place rule"

"$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
pids+=($!)
agent=$!

# The item registers with the watcher, from the agent's own connection.
wait_for 60 test -s "$work/items" \
  || fail "no item registered with the watcher: $(cat "$work/watcher.log" "$work/agent.out")"
read -r item_name item_path <"$work/items"
agent_conn_pid="$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
  -m org.freedesktop.DBus.GetConnectionUnixProcessID "$item_name" | sed -E "s/.*uint32 ([0-9]+).*/\1/")"
[ "$agent_conn_pid" = "$agent" ] || fail "the item $item_name belongs to pid $agent_conn_pid, not the agent ($agent)"
menu() { "$python" "$shell_side" layout "$item_name" "$item_path"; }
# Read whole before matching: a grep that stops early would break the pipe.
menu_has() { local rows; rows="$(menu)" && grep -qx -- "$1" <<<"$rows"; }
click() { "$python" "$shell_side" click "$item_name" "$item_path" "$1" || fail "could not click \"$1\""; }
# The status row follows the scan loop (starting, then healthy); the rest is fixed.
menu_without_status() { menu | grep -v '^off Monitoring '; }

# Logged in, nothing running: every row of the account, Log Out and Quit
# open (a source checkout's version is "dev").
expected_open="$(cat <<ROWS
off Orbitkeeper dev
---
off Logged in as demo@orbitkeeper.test
off This PC: $pc_name
off Cooldown meter: 0/5 in 60 min
---
on Add current location to…
  on At the office
---
on New Mission…
---
on Open Dashboard…
on Log Out
on Disable Orbitkeeper…
---
on Quit Orbitkeeper
ROWS
)"
menu_is() { [ "$(menu_without_status)" = "$1" ]; }
wait_for 60 menu_is "$expected_open" \
  || fail "the menu over D-Bus is not the logged-in one:
$(menu)
--- expected (status row aside)
$expected_open"
menu_has 'off Monitoring starting — checking protection' ||
  menu_has 'off Monitoring on — no rule active on this PC' \
  || fail "no status row: $(menu)"

# Just after a refresh has read the gate (the next one is 15 s away), a rule
# turns on: the menu still offers Quit, and the click asks the gate itself.
before=$(gate_reads)
wait_for 30 more_gate_reads_than "$before" || fail "no refresh read the gate"
set_rules "[$gambling, $office]"
[ "$(gate_active)" = True ] || fail "the gate is not active with the Gambling rule"
menu_has 'on Quit Orbitkeeper' || fail "a refresh locked the menu before the click: $(menu)"
click "Quit Orbitkeeper"
wait_for 15 logged "tray: quit refused (a rule is active)" || fail "the refused quit was not logged"
wait_for 15 xdotool search --name '^Locked$' || fail "no \"Locked\" dialog"
kill -0 "$agent" 2>/dev/null || fail "the agent ended on a refused quit"
quit_logged && fail "the agent went ahead with the quit"
if [ -n "${ORBITKEEPER_SCREENSHOT:-}" ]; then import -window root "$ORBITKEEPER_SCREENSHOT"; fi
# OK has the focus: Return answers the dialog.
xdotool windowactivate --sync "$(windows_named '^Locked$' | head -n1)" key Return
wait_for 10 no_window_named '^Locked$' || fail "the \"Locked\" dialog did not close"

# The next refresh locks both Log Out and Quit in the menu.
locked_rows() {
  menu_has 'off Log Out (locked while a session is running)' &&
    menu_has 'off Quit Orbitkeeper (locked while a session is running)' &&
    menu_has 'off Active rules: Gambling'
}
wait_for 30 locked_rows || fail "the menu did not lock: $(menu)"

# The rule off again: a refresh reopens Quit, and Quit ends the agent.
set_rules "[$office]"
wait_for 30 menu_is "$expected_open" || fail "the menu did not reopen: $(menu)"
click "Quit Orbitkeeper"
for _ in $(seq 75); do kill -0 "$agent" 2>/dev/null || break; sleep 0.2; done
kill -0 "$agent" 2>/dev/null && fail "the agent is still running after a permitted quit"
wait "$agent"
status=$?
[ "$status" = 0 ] || fail "the agent ended with status $status after a permitted quit"
quit_logged || fail "the permitted quit was not logged"
[ "$(grep -cF "tray: quit refused" "$log_file")" = 1 ] || fail "a quit was refused more than once"
echo "PASS: item registered, menu read over dbusmenu, Quit refused while a rule runs and allowed after"
