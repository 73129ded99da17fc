#!/usr/bin/env bash
# The agent for real with Chromium on a private X server and session bus,
# against the development service: a tab on a blocked host (served locally,
# its name mapped to the loopback address by Chromium's resolver rules, so no
# hosts file changes) is read from the address bar over AT-SPI, reported once
# and covered for the length the service gives; the cover over, reloading the
# tab and moving within the same site report nothing more; another blocked
# host is a new visit and reported again.
#
# Usage: agent_blocked_domain.sh BUILD_DIR
#        (exit 77: skipped, no Xvfb, Chromium or AT-SPI here)
set -uo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
chromium=/usr/bin/chromium
for tool in dbus-daemon xdotool curl python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
[ -x "$chromium" ] || { echo "Chromium is not installed"; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "at-spi2-core is not installed"; exit 77; }

source "$here/desktop_env.sh"

start_one_display

# One private session bus for the agent and the browser: the accessibility
# bus the agent reads the address bar on is started through it.
start_session_bus

# The blocked sites, served on a free loopback port.
mkdir -p "$work/site/again"
printf '<!doctype html><title>Casino lobby</title><h1>Lobby</h1>\n' >"$work/site/index.html"
printf '<!doctype html><title>Casino tables</title><h1>Tables</h1>\n' >"$work/site/again/index.html"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" >"$work/http.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q '^Serving HTTP' "$work/http.log" || fail "the page server did not start"
port="$(sed -n 's/^Serving HTTP on .* port \([0-9]*\).*/\1/p' "$work/http.log" | head -n1)"
page_loads() { grep -c '"GET / HTTP' "$work/http.log"; }

start_service_and_login
account=demo@orbitkeeper.test
curl -fsS -XPOST "$service/__scenario/rules" -d "{\"email\": \"$account\", \"rules\": [
  {\"name\": \"Betting\", \"blockedDomains\": [\"casino.example\", \"bet.example\"]}]}" >/dev/null \
  || fail "could not set the rules"
curl -fsS -XPOST "$service/__scenario/queue" -d "{\"email\": \"$account\",
  \"paths\": [\"/infractions/domain\"], \"fields\": {\"cooldownSeconds\": 12}}" >/dev/null \
  || fail "could not queue the cover length"

"$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
pids+=($!)
wait_for 30 grep -q "Orbitkeeper monitor started." "$log_file" || fail "the agent did not start"

# Chromium does not load the accessibility bridge when NO_AT_BRIDGE is set.
env -u NO_AT_BRIDGE "$chromium" --force-renderer-accessibility --no-sandbox --disable-gpu \
  --no-first-run --no-default-browser-check --disable-background-networking \
  --disable-component-update --disable-sync --password-store=basic --no-proxy-server \
  --host-resolver-rules="MAP casino.example 127.0.0.1, MAP bet.example 127.0.0.1" \
  --user-data-dir="$work/chromium" "http://casino.example:$port/" >"$work/chromium.log" 2>&1 &
pids+=($!)
wait_for 60 xdotool search --name 'Casino lobby' || fail "Chromium did not show the page"

# Journal queries: the domain reports so far, and the block reports.
domain_reports() {
  requests | python3 -c '
import json, sys
for r in json.load(sys.stdin)["requests"]:
    if r["path"] == "/infractions/domain":
        print(r["status"], r["body"]["eventId"], r["body"]["hostname"])'
}
report_count() { domain_reports | wc -l; }
reports_are() { [ "$(report_count)" -eq "$1" ]; }
block_report() {
  requests | python3 -c '
import json, sys
for r in json.load(sys.stdin)["requests"]:
    if r["path"] == "/devices/blocking" and "seconds" in r["body"]:
        print(r["body"]["seconds"], r["body"]["reason"])'
}

wait_for 90 reports_are 1 || fail "the blocked tab was not reported ($(report_count) reports)"
domain_reports | grep -q '^200 .* casino.example$' || fail "unexpected report: $(domain_reports)"
wait_for 20 grep -q "COOLDOWN triggered (Blocked website: casino.example)" "$log_file" || fail "no cover"
wait_for 20 xdotool search --name '^kp_cover_' || fail "no cover window"
block_reported() { [ -n "$(block_report)" ]; }
wait_for 20 block_reported || fail "the cover was not reported"
[ "$(block_report)" = "12 Blocked website: casino.example" ] \
  || fail "the cover was not the service's length: $(block_report)"

# The cover ends after the service's 12 seconds; the tab is in front again.
cover_down() { no_window_named '^kp_cover_'; }
wait_for 40 cover_down || fail "the cover did not come down"
browser="$(windows_named 'Casino lobby' | head -n1)"
[ -n "$browser" ] || fail "the browser window is gone"

# A reload and a move within the site: the same visit.
loads="$(page_loads)"
reloaded() { [ "$(page_loads)" -gt "$loads" ]; }
xdotool windowactivate --sync "$browser" key F5
wait_for 20 reloaded || fail "the page was not reloaded"
xdotool windowactivate --sync "$browser" key ctrl+l
xdotool type --delay 20 "casino.example:$port/again/"
xdotool key Return
wait_for 20 xdotool search --name 'Casino tables' || fail "the browser did not move within the site"
sleep 6  # six checks or so, a second apart
reports_are 1 || fail "the same visit was reported again: $(domain_reports)"
[ "$(grep -c "COOLDOWN triggered" "$log_file")" -eq 1 ] || fail "the same visit was covered again"

# Another blocked host is a new visit: reported, under a new event id.
xdotool windowactivate --sync "$browser" key ctrl+l
xdotool type --delay 20 "bet.example:$port/"
xdotool key Return
wait_for 30 reports_are 2 || fail "the second blocked host was not reported"
domain_reports | tail -n1 | grep -q '^200 .* bet.example$' || fail "unexpected report: $(domain_reports)"
[ "$(domain_reports | awk '{print $2}' | sort -u | wc -l)" -eq 2 ] || fail "event ids were reused"

# The service counted two infractions, one per visit.
token="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["token"])' "$LOCALAPPDATA/Orbitkeeper/session.json")"
device="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["device_id"])' "$LOCALAPPDATA/Orbitkeeper/device.json")"
count="$(curl -fsS "$service/logs/meter" -H "Authorization: Bearer $token" -H "X-Device-Id: $device" \
  | python3 -c 'import json,sys; print(json.load(sys.stdin)["count"])')"
[ "$count" = 2 ] || fail "the service counted $count infractions"
echo "PASS: a blocked tab read over AT-SPI, reported once and covered for the service's 12 s; reload and a move within the site not reported again; another blocked host reported as a new visit"
