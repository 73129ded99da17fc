#!/usr/bin/env bash
# The agent for real in a headless Wayland session, run as the session's own
# user against the development service.
#   sway:   two outputs of different sizes; a native terminal showing a
#           blocked keyword is captured, read, judged with the terminal as the
#           window in front, and covered on each output. The tray's item
#           and menu reach a StatusNotifierWatcher, and a service notice the
#           desktop's notification service (mocked), on the session's bus.
#   mutter: a compositor without the wlroots protocols or layer-shell: the
#           agent logs its fallbacks, and a logged-out agent's login cover
#           takes the keyboard, and a login typed into it logs the agent in.
#
# Usage: agent_wayland.sh BUILD_DIR sway|mutter
#        (exit 77: skipped, this machine cannot run the compositor)
set -uo pipefail
build="$1"
compositor="$2"
here="$(cd "$(dirname "$0")" && pwd)"
support="$(cd "$here/../support" && pwd)"
python=/usr/bin/python3
for tool in curl convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

source "$here/desktop_env.sh"
source "$here/wayland/wayland_session.sh"
# The session goes before the files it wrote in the work folder.
trap 'wl_session_stop; cleanup' EXIT

wl_session_start "$compositor"
# The agent's state belongs to the session's user, as at home.
chmod 755 "$work"

# Runs the agent as the session's user, with the state folder of this test.
start_agent() {
  wl_give "$LOCALAPPDATA" "$PROGRAMDATA" 2>/dev/null
  wl_spawn "$work/agent.out" env LOCALAPPDATA="$LOCALAPPDATA" PROGRAMDATA="$PROGRAMDATA" \
    "$build/agent/Orbitkeeper"
}
# Whether the cover's page is painted in the rectangle WxH+X+Y of a grim
# screenshot of the layout: the star-field sky is dark and not uniform.
painted_in() {
  [ "$(convert "$work/screen.png" -crop "$1" +repage -colorspace gray \
    -format '%[fx:mean < 0.3 && standard_deviation > 0.02]' info:)" = 1 ]
}
outputs_painted() {
  wl_grim "$work/screen.png" || return 1
  local name x y w h
  while read -r name x y w h; do
    painted_in "${w}x${h}+${x}+${y}" || return 1
  done < <(wl_outputs)
}

# The desktop shell's side of the session bus: a tray watcher, and the
# notification service mocked, both as the session's user.
start_shell_services() {
  mkdir -p "$work/shell"
  wl_give "$work/shell"
  wl_spawn "$work/watcher.log" "$python" "$support/status_notifier_host.py" watcher "$work/shell/items"
  wl_spawn "$work/notifications.log" "$python" -m dbusmock --session -t notification_daemon
  wait_for 15 wl_run gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetNameOwner org.kde.StatusNotifierWatcher || fail "no tray watcher"
  wait_for 15 wl_run gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetNameOwner org.freedesktop.Notifications || fail "no notification mock"
}
tray_menu_has() {
  local item_name item_path rows
  read -r item_name item_path <"$work/shell/items" || return 1
  rows="$(wl_run "$python" "$support/status_notifier_host.py" layout "$item_name" "$item_path")" \
    && grep -qx -- "$1" <<<"$rows"
}
notice_shown() {
  wl_run gdbus call --session -d org.freedesktop.Notifications -o /org/freedesktop/Notifications \
    -m org.freedesktop.DBus.Mock.GetCalls | grep -qF -- "$1"
}

case "$compositor" in
  sway)
    mkdir -p "$PROGRAMDATA"
    start_service_and_login
    start_shell_services
    curl -fsS -XPOST "$service/__scenario/queue" -H 'Content-Type: application/json' -d '{
      "email": "demo@orbitkeeper.test", "paths": ["/devices/heartbeat"],
      "fields": {"notifications": [{"id": 7, "title": "Your week", "body": "See how it went.", "link": "#insights"}]}}' \
      >/dev/null || fail "queue notice"
    # A native Wayland terminal in front, showing the blocked word large.
    wl_spawn "$work/foot.log" foot --app-id notes --title 'Casino notes' --font 'DejaVu Sans Mono:size=28' \
      sh -c "printf 'Welcome to the casino\n'; sleep 600"
    start_agent
    wait_for 20 grep -q "session: Wayland (WAYLAND_DISPLAY=wayland-1)" "$log_file" \
      || fail "the agent did not choose the Wayland session"
    wait_for 60 grep -q "Word hit 'casino' (rule: Gambling) — requesting vision confirmation." "$log_file" \
      || fail "no keyword hit from the native window"
    received '"app": ?"notes"' || fail "the triage did not name the window in front"
    received '"windowTitle": ?"Casino notes"' || fail "the triage did not carry the window's title"
    wait_for 20 grep -q "COOLDOWN triggered (text: 'casino')" "$log_file" || fail "no cover"
    painted=true
    wait_for 90 outputs_painted || painted=false
    [ -n "${ORBITKEEPER_SCREENSHOT:-}" ] && cp "$work/screen.png" "$ORBITKEEPER_SCREENSHOT"
    $painted || fail "the cover page is not painted on every output"
    wait_for 30 tray_menu_has "off Logged in as demo@orbitkeeper.test" \
      || fail "the tray's menu did not reach the watcher: $(cat "$work/watcher.log")"
    wait_for 40 notice_shown "See how it went." || fail "the service notice did not reach the notification service"
    echo "PASS: Wayland chosen, a native window read and judged with its app and title, covered on each output; tray and notifications on the session bus" ;;
  mutter)
    mkdir -p "$PROGRAMDATA"
    start_service
    start_agent
    wait_for 20 grep -q "session: Wayland (WAYLAND_DISPLAY=$WL_DISPLAY)" "$log_file" \
      || fail "the agent did not choose the Wayland session"
    grep -q "Wayland adapters: capture by the screen-sharing portal, window in front from the accessibility tree's active frame, idle time from logind" "$log_file" \
      || fail "the fallbacks for a compositor without the wlroots protocols were not chosen"
    wait_for 20 grep -q "cover: the compositor offers no layer shell" "$log_file" || fail "no word on how covers are placed"
    wait_for 60 grep -q "Monitoring inactive" "$log_file" || fail "the logged-out agent did not say so"
    # The login cover takes the keyboard as it shows; mutter has none until
    # one is made, and then the login is typed into the cover in front.
    sleep 3
    wl_spawn "$work/keyboard.log" "$python" "$here/wayland/mutter_keyboard.py" $'demo@orbitkeeper.test\te2e-pw\n'
    wait_for 20 grep -q typed "$work/keyboard.log" || fail "no virtual keyboard: $(cat "$work/keyboard.log")"
    wait_for 30 grep -q "tray: logged in as demo@orbitkeeper.test" "$log_file" \
      || fail "the login typed into the cover did not log in"
    # No portal here: the capture says so once, and the agent keeps going.
    wait_for 30 grep -q "screen sharing: " "$log_file" || fail "the capture did not say why it has no screen"
    echo "PASS: Wayland chosen on mutter, its fallbacks logged, a login typed into the full-screen login cover" ;;
  *) echo "unknown compositor $compositor"; exit 2 ;;
esac
