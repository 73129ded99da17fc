#!/usr/bin/env bash
# The agent for real with the system services it listens to mocked on private
# buses (python3-dbusmock): GeoClue gives the position its heartbeats carry,
# so a place-scoped rule of the development service turns on and off as the
# position moves; NetworkManager's change of network re-reads the position;
# logind's sleep, wake and lock reach the agent as they happen, and a lock
# only claimed over a changing screen is scanned; the desktop's
# notification service shows a time-limit heads-up and a service notice, and
# clicking the notice opens its dashboard address. A second run with none of
# those services keeps scanning and logs each fallback once.
#
# Usage: agent_platform_events.sh BUILD_DIR
#        (exit 77: skipped, no Xvfb or no python3-dbusmock here)
set -uo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
support="$(cd "$here/../support" && pwd)"
python=/usr/bin/python3
for tool in dbus-daemon gdbus xdotool convert display curl; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
"$python" -c "import dbusmock" 2>/dev/null || { echo "python3-dbusmock is not installed"; exit 77; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }

source "$here/desktop_env.sh"

start_one_display

# Two private buses: one stands in for the system bus, one for the session.
# (Started here, not in a command substitution, so cleanup knows their pids.)
for bus in system session; do
  dbus-daemon --session --nofork --address="unix:path=$work/$bus.socket" --print-address=1 \
    >"$work/$bus.address" 2>/dev/null &
  pids+=($!)
  wait_for 10 test -s "$work/$bus.address" || fail "the $bus bus did not start"
done
system_bus="$(head -n1 "$work/system.address")"
session_bus="$(head -n1 "$work/session.address")"
export DBUS_SYSTEM_BUS_ADDRESS="$system_bus" DBUS_SESSION_BUS_ADDRESS="$session_bus"

# A mocked service from a dbusmock template, up once its name is owned.
start_mock() {  # bus name template [parameters]
  local bus="$1" name="$2" template="$3" parameters="${4:-{\}}"
  "$python" -m dbusmock "--$bus" -t "$template" -p "$parameters" >"$work/mock-${name##*.}.log" 2>&1 &
  pids+=($!)
  wait_for 15 gdbus call "--$bus" -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetNameOwner "$name" || fail "the $name mock did not start"
}
mock() {  # bus name path method args...
  local bus="$1" name="$2" path="$3" method="$4"; shift 4
  gdbus call "--$bus" -d "$name" -o "$path" -m "$method" "$@"
}
geoclue() { mock system org.freedesktop.GeoClue2 /org/freedesktop/GeoClue2/Manager "$@"; }
nm() { mock system org.freedesktop.NetworkManager /org/freedesktop/NetworkManager "$@"; }
notices() { mock session org.freedesktop.Notifications /org/freedesktop/Notifications "$@"; }

# The place of the rule, and a point 5 km north of it. Positions are stamped
# a minute ahead: the agent takes a measurement time ahead of its clock as
# now, so every read counts as a new measurement.
home_lat=52.5163 home_lng=13.3777 away_lat=52.5613
now() { echo $(( $(date +%s) + 60 )); }
heartbeats() { requests | grep -o '"path": *"/devices/heartbeat"' | wc -l; }
last_heartbeat() {
  requests | "$python" -c '
import json, sys
beats = [r["body"] for r in json.load(sys.stdin)["requests"] if r["path"] == "/devices/heartbeat"]
print(json.dumps(beats[-1] if beats else {}))'
}
rule_active() {  # the development service's view of the place rule for this PC
  curl -fsS "$service/rules" -H "Authorization: Bearer $token" -H "X-Device-Id: $device" | "$python" -c '
import json, sys
print([r["activeNow"] for r in json.load(sys.stdin)["rules"] if r["name"] == "At home"][0])'
}
rule_is() { [ "$(rule_active)" = "$1" ]; }
beat_at_home() { last_heartbeat | grep -q "\"lat\": *$home_lat"; }
more_heartbeats_than() { [ "$(heartbeats)" -gt "$1" ]; }
classifications() { requests | grep -o '"path": *"/classify"' | wc -l; }
more_classifications_than() { [ "$(classifications)" -gt "$1" ]; }
shown() { notices org.freedesktop.DBus.Mock.GetCalls | grep -qF -- "$1"; }
no_notification_service() {
  ! gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetNameOwner org.freedesktop.Notifications >/dev/null 2>&1
}
logged() { grep -qF -- "$1" "$log_file"; }
count_logged() { grep -cF -- "$1" "$log_file"; }
logged_times() { [ "$(count_logged "$1")" -ge "$2" ]; }

start_service_and_login
token="$("$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$LOCALAPPDATA/Orbitkeeper/session.json")"
device="$("$python" -c 'import json,sys; print(json.load(open(sys.argv[1]))["device_id"])' "$LOCALAPPDATA/Orbitkeeper/device.json")"
curl -fsS -XPOST "$service/__scenario/rules" -H 'Content-Type: application/json' -d "{
  \"email\": \"demo@orbitkeeper.test\",
  \"rules\": [{\"name\": \"At home\", \"keywords\": [\"roulette\"], \"onHit\": \"word\",
    \"activation\": {\"qualifiers\": [{\"location\": {\"lat\": $home_lat, \"lng\": $home_lng, \"radiusM\": 300}}]}},
   {\"name\": \"Gambling\", \"keywords\": [\"casino\"], \"onHit\": \"word\"}]}" >/dev/null || fail "rules"

# The services: GeoClue at home, Wi-Fi "HomeNet", this session in logind
# (named "auto", the path logind resolves for a caller's own session), and a
# notification service.
start_mock system org.freedesktop.GeoClue2 "$support/dbusmock/geoclue2.py"
geoclue org.freedesktop.DBus.Mock.SetLocation "$home_lat" "$home_lng" 25.0 "$(now)" >/dev/null
start_mock system org.freedesktop.NetworkManager networkmanager
wifi_device=$(nm org.freedesktop.DBus.Mock.AddWiFiDevice wlan0 wlan0 100 | sed -E "s/^\('(.*)',\)$/\1/")
join_network() {  # ssid: an access point, a connection and an activated connection
  local ap connection
  ap=$(nm org.freedesktop.DBus.Mock.AddAccessPoint "$wifi_device" "$1" "$1" 11:22:33:44:55:66 2 2437 54000 80 0 \
    | sed -E "s/^\('(.*)',\)$/\1/")
  connection=$(nm org.freedesktop.DBus.Mock.AddWiFiConnection "$wifi_device" "$1" "$1" "" \
    | sed -E "s/^\('(.*)',\)$/\1/")
  nm org.freedesktop.DBus.Mock.AddActiveConnection "['$wifi_device']" "$connection" "$ap" "$1" 2 \
    | sed -E "s/^\('(.*)',\)$/\1/"
}
home_network=$(join_network HomeNet)
start_mock system org.freedesktop.login1 logind
mock system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.DBus.Mock.AddSession \
  auto seat0 "$(id -u)" tester true >/dev/null
export XDG_SESSION_ID=auto
start_mock session org.freedesktop.Notifications notification_daemon
session_path=/org/freedesktop/login1/session/auto
# The default browser is a stand-in that notes what it was asked to open.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Quarterly planning notes' "$work/neutral.png"
display -geometry +80+80 -title neutral "$work/neutral.png" &
pids+=($!)
wait_for 10 xdotool search --name neutral || fail "the neutral window did not appear"

PATH="$work/bin:$PATH" "$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
pids+=($!)
agent=$!

# Start: the toast status line, the power listener up, and a heartbeat that
# carries GeoClue's position and the Wi-Fi name.
wait_for 30 logged "Orbitkeeper monitor started." || fail "the agent did not start"
logged "notifications: toast backend ready" || fail "no notification status line"
logged "power notifications unavailable" && fail "the power listener did not start"
wait_for 60 beat_at_home || fail "no heartbeat with GeoClue's position: $(last_heartbeat)"
beat="$(last_heartbeat)"
echo "$beat" | grep -q "\"lng\": *$home_lng" || fail "the heartbeat lacks the longitude: $beat"
echo "$beat" | grep -q '"accuracyM": *25' || fail "the heartbeat lacks the accuracy: $beat"
echo "$beat" | grep -q '"ssid": *"HomeNet"' || fail "the heartbeat lacks the Wi-Fi name: $beat"
[ "$(rule_active)" = True ] || fail "the place rule is not active at home"

# Moving: on a new network the position is read again at once; away from
# home the place rule turns off, and back home it turns on again.
geoclue org.freedesktop.DBus.Mock.SetLocation "$away_lat" "$home_lng" 30.0 "$(now)" >/dev/null
nm org.freedesktop.DBus.Mock.RemoveActiveConnection "$wifi_device" "$home_network" >/dev/null
join_network CafeNet >/dev/null
wait_for 30 logged "location: forcing a refresh (network changed to CafeNet)" || fail "the network change did not re-read the position"
wait_for 30 rule_is False || fail "the place rule stayed active away from home: $(last_heartbeat)"
geoclue org.freedesktop.DBus.Mock.SetLocation "$home_lat" "$home_lng" 20.0 "$(now)" >/dev/null

# Sleep and wake: the log lines, the position read again and a heartbeat at once.
mock system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.DBus.Mock.EmitSignal \
  org.freedesktop.login1.Manager PrepareForSleep b "[<true>]" >/dev/null
wait_for 10 logged "power: machine is going to sleep" || fail "no sleep line"
logged "suspending — the session mission keeps its own clock" || fail "the Monitor did not hear the sleep"
before=$(heartbeats)
mock system org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.DBus.Mock.EmitSignal \
  org.freedesktop.login1.Manager PrepareForSleep b "[<false>]" >/dev/null
wait_for 10 logged "power: machine resumed" || fail "no wake line"
wait_for 10 logged "location: forcing a refresh (resumed from sleep)" || fail "the wake did not re-read the position"
# The regular cadence is 30 s; a heartbeat within 10 s is the forced one.
wait_for 10 more_heartbeats_than "$before" || fail "no heartbeat after the wake"
wait_for 30 rule_is True || fail "the place rule did not come back at home"

# A time-limit heads-up and a service notice, through the notification service.
curl -fsS -XPOST "$service/__scenario/queue" -H 'Content-Type: application/json' -d '{
  "email": "demo@orbitkeeper.test", "paths": ["/devices/heartbeat"],
  "fields": {"notifications": [{"id": 42, "title": "Your week", "body": "See how it went.", "link": "#insights"}]}}' \
  >/dev/null || fail "queue notice"
curl -fsS -XPOST "$service/__scenario/queue" -H 'Content-Type: application/json' -d '{
  "email": "demo@orbitkeeper.test", "paths": ["/classify"],
  "fields": {"limitWarning": {"rule": "Video", "minutesLeft": 5, "thresholdSeconds": 300}}}' \
  >/dev/null || fail "queue limit warning"
convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Quarterly review draft' "$work/changed.png"
display -geometry +80+400 -title changed "$work/changed.png" &
pids+=($!)
wait_for 60 logged "Time limit low: Video ~5 min left — notifying." || fail "no time-limit heads-up"
wait_for 10 shown "About 5 minutes left on your Video budget today." || fail "the heads-up did not reach the notification service"
wait_for 40 shown "See how it went." || fail "the service notice did not reach the notification service"
calls="$(notices org.freedesktop.DBus.Mock.GetCalls)"
echo "$calls" | grep -q "'Orbitkeeper'" || fail "notifications are not shown under Orbitkeeper: $calls"
# A click on each of the two (the mock numbers them from 1): only the notice
# carries a link, which opens its dashboard address.
for id in 1 2; do
  notices org.freedesktop.DBus.Mock.EmitSignal org.freedesktop.Notifications ActionInvoked us \
    "[<uint32 $id>, <'default'>]" >/dev/null
done
wait_for 10 test -s "$work/opened" || fail "clicking the notice opened nothing"
[ "$(cat "$work/opened")" = "$service/app?n=42#insights" ] || fail "the click opened $(cat "$work/opened")"

# A lock over a still screen stops scans at the next pass. The session's
# owner can set LockedHint without any locker, so a "lock" under which the
# screen keeps changing is scanned.
mock system org.freedesktop.login1 "$session_path" org.freedesktop.login1.Session.SetLockedHint true >/dev/null
wait_for 10 logged "Screen locked/screensaver active — skipping scans." || fail "scans went on while locked"
scans_before=$(classifications)
display -geometry +80+600 -title under-lock "$work/neutral.png" &
pids+=($!)
wait_for 10 logged "Session claims a lock but the screen keeps changing — scanning on." \
  || fail "a claimed lock over a changing screen was believed"
wait_for 10 more_classifications_than "$scans_before" || fail "the changed screen under the claim was not judged"
# Still again, the claim is believed again, until the unlock.
wait_for 10 logged_times "Screen locked/screensaver active — skipping scans." 2 \
  || fail "the still screen under the claim was not taken as locked again"
mock system org.freedesktop.login1 "$session_path" org.freedesktop.login1.Session.SetLockedHint false >/dev/null
wait_for 10 logged_times "Screen active again — resuming scans." 2 || fail "scans did not resume after the unlock"
kill -0 "$agent" 2>/dev/null || fail "the agent ended"
kill "$agent"; wait "$agent" 2>/dev/null

# The same agent with no system bus and no notification service: it scans,
# and says once each why there are no power events, notifications or places.
# The account scopes nothing by place now: with a place rule, scans would
# rightly hold two minutes for a position first.
mv "$log_file" "$work/first-run.log"
curl -fsS -XPOST "$service/__scenario/rules" -H 'Content-Type: application/json' -d '{
  "email": "demo@orbitkeeper.test",
  "rules": [{"name": "Gambling", "keywords": ["casino"], "onHit": "word"}]}' >/dev/null || fail "rules"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-such-bus"
pkill -f "dbusmock.*notification_daemon"
wait_for 10 no_notification_service || fail "the notification mock did not stop"
"$build/agent/Orbitkeeper" >"$work/agent2.out" 2>&1 &
pids+=($!)
agent=$!
scans_before=$(classifications)
display -geometry +80+600 -title later "$work/neutral.png" &
pids+=($!)
wait_for 60 more_classifications_than "$scans_before" || fail "the agent did not scan without its services"
sleep 10  # several more passes, in which no fallback may be logged again
kill -0 "$agent" 2>/dev/null || fail "the agent ended without its services"
for line in "power notifications unavailable (" "notifications: no toast backend" \
  "location unavailable: the geolocation interface is unavailable: no system bus"; do
  [ "$(count_logged "$line")" = 1 ] || fail "\"$line\" was logged $(count_logged "$line") times"
done
echo "PASS: position, place rule, network change, sleep, wake, lock and notifications for real; fallbacks logged once"
