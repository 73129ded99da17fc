#!/usr/bin/env bash
# Screen capture through the desktop portal and PipeWire, on headless sway
# with xdg-desktop-portal-wlr, whose chooser here is a script standing for the
# person at the dialog: it notes each time it is asked, and shares HEADLESS-1
# or, to refuse, nothing.
#
# 1. A first start is asked once, gets the output's pixels exactly as grim
#    reads them, and keeps the restore token in the state folder (mode 0600).
# 2. A second start sends that token and gets the grant without asking, before
#    its first scan; the token file is replaced by the new grant's. The portal sends a frame only
#    when the screen changes, and the first start took the still screen's, so
#    a window is opened for the second start to see.
# 3. Without a token, a person slow to answer is told once what to allow, and
#    a refusal is logged once and not asked again while the scans go on.
# 4. On a session bus without the portal every scan is answered at once, and
#    the missing portal is logged once.
# Usage: portal_capture_sway.sh BUILD_DIR
set -u
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../../desktop/wayland/wayland_session.sh
source "$here/../../desktop/wayland/wayland_session.sh"
probe="$build/tests/sensing/portal_capture_probe"
shim="$build/tests/sensing/libscreencopy_dmabuf_shim.so"
[ -x "$probe" ] && [ -f "$shim" ] || { echo "FAIL: portal_capture_probe is not built"; exit 1; }

work="$(mktemp -d /tmp/portal-capture.XXXXXX)"
trap 'wl_session_stop; rm -rf "$work"' EXIT
failures=0
check() {
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

wl_session_start sway
state="$work/state"
token_file="$state/Orbitkeeper/screencast_token.json"
mkdir -p "$state"
printf '#!/bin/sh\necho asked >>"%s/asked"\nsleep "$(cat "%s/delay")"\ncat "%s/answer"\n' \
  "$work" "$work" "$work" >"$work/chooser"
chmod 755 "$work/chooser" "$work"
echo HEADLESS-1 >"$work/answer"
echo 0 >"$work/delay"
: >"$work/asked"
wl_give "$work"
wl_portal_start "$work/chooser"
# The portal's wlroots backend again, replacing the first, with the shim
# without which version 0.7 casts nothing on a compositor without a GPU
# (screencopy_dmabuf_shim.c says why).
wl_spawn "$WL_RUNTIME_DIR/portal-wlr-shim.log" env LD_PRELOAD="$shim" \
  /usr/libexec/xdg-desktop-portal-wlr -r -l DEBUG
wl_wait_for 10 grep -q "dbus: connected" "$WL_RUNTIME_DIR/portal-wlr-shim.log"
asked() { wc -l <"$work/asked"; }

# Something on the shared output that stays still while it is read twice.
wl_spawn "$work/foot.log" foot -e sh -c 'printf "portal capture check\n"; sleep 600'
foot_mapped() { wl_run swaymsg -t get_tree | grep -q '"app_id": "foot"'; }
wl_wait_for 10 foot_mapped || { echo "FAIL: foot did not map"; exit 1; }
sleep 1
wl_grim "$work/expected.png" HEADLESS-1 || { echo "FAIL: grim"; exit 1; }
chmod 644 "$work/expected.png"

run_probe() {
  local seconds="$1" out="$2"; shift 2
  wl_run env LOCALAPPDATA="$state" "$probe" "$seconds" "$@" >"$out" 2>&1
  local status=$?
  sed 's/^/    /' "$out"
  return $status
}

echo "-- first start"
run_probe 20 "$work/first.out" "$work/expected.png"
check "the first start gets a grab equal to grim's HEADLESS-1" test $? -eq 0
check "the grab is HEADLESS-1 at its place and size" grep -qx "display 0 0 1280x720" "$work/first.out"
check "the person was asked once" test "$(asked)" -eq 1
check "the restore token is kept, its owner's alone" \
  test "$(stat -c %a "$token_file" 2>/dev/null)" = 600
first_token="$(cat "$token_file" 2>/dev/null)"
first_inode="$(stat -c %i "$token_file" 2>/dev/null)"

echo "-- second start, with the kept token"
run_probe 20 "$work/second.out" &
probe_pid=$!
wl_wait_for 10 grep -q "granted" "$work/second.out"
wl_spawn "$work/foot2.log" foot -e sh -c 'printf "something new\n"; sleep 600'
wait "$probe_pid"
check "the second start gets a grab once the screen changes" test $? -eq 0
check "that grab is HEADLESS-1 whole" grep -qx "display 0 0 1280x720" "$work/second.out"
check "nobody was asked again" test "$(asked)" -eq 1
check "the grant was the kept one" grep -q "(the kept grant)" "$work/second.out"
check "the kept grant was restored before the first scan" \
  test "$(grep -c "^grab: waiting for the screen-sharing grant" "$work/second.out")" -eq 0
check "the token file was replaced by the new grant's" \
  test "$(stat -c %i "$token_file" 2>/dev/null)" != "$first_inode"
if [ "$first_token" = "$(cat "$token_file" 2>/dev/null)" ]; then
  echo "note: the portal gave the same token again"
else
  echo "note: the portal gave a new token"
fi

echo "-- a start without a token, refused after a while"
rm -f "$token_file"
: >"$work/answer"
echo 3 >"$work/delay"
run_probe 6 "$work/refused.out"
check "a refused grant gives no grab" test $? -eq 3
check "the person was asked once more, and only once" test "$(asked)" -eq 2
check "while the person is asked, what to allow is logged once" \
  test "$(grep -c '^log: screen sharing: waiting for permission' "$work/refused.out")" -eq 1
check "the refusal is logged once" \
  test "$(grep -c '^log: screen sharing: refused' "$work/refused.out")" -eq 1
check "the scans were answered unavailable" grep -q "^grab: screen sharing was refused" "$work/refused.out"
check "no token is kept" test ! -e "$token_file"

echo "-- no portal on the bus"
wl_run env LOCALAPPDATA="$state" dbus-run-session --config-file="$here/bus_without_services.conf" \
  -- "$probe" 3 >"$work/bare.out" 2>&1
check "without the portal there is no grab" test $? -eq 3
sed 's/^/    /' "$work/bare.out"
check "the missing portal is logged once" \
  test "$(grep -c '^log: screen sharing: unavailable (no desktop portal' "$work/bare.out")" -eq 1
check "no grab kept the scan waiting" test "$(grep -c '^slow grab' "$work/bare.out")" -eq 0
for out in first second refused; do
  check "no grab kept the scan waiting ($out start)" \
    test "$(grep -c '^slow grab' "$work/$out.out")" -eq 0
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
