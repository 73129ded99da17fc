# A headless Wayland desktop of its own for one test: a compositor, a private
# session bus and, on request, PipeWire with the desktop portal, all run as an
# ordinary user (sway refuses to run as root, and CI runs as root; a desktop
# session never runs as root anyway).
#
# Source it from a bash test. It defines:
#   wl_session_start sway [WxH WxH]   headless sway, two outputs side by side
#                                     (default 1280x720 and 1024x768), named
#                                     HEADLESS-1 and HEADLESS-2
#   wl_session_start mutter [WxH WxH] headless mutter with virtual monitors
#   wl_portal_start [CHOOSER]         PipeWire, WirePlumber and the desktop
#                                     portal with its wlroots backend, which
#                                     picks the first output without asking,
#                                     or asks CHOOSER (a program that prints
#                                     the output to share, or nothing to
#                                     refuse), as it would ask a person
#   wl_run CMD...                     runs a command as the session's user in
#                                     its environment
#   wl_grim FILE [OUTPUT]             screenshot of the layout or one output
#   wl_outputs                        one line per output: name x y w h
#   wl_session_stop                   stops everything it started (also on exit)
# and sets WL_USER, WL_HOME and WL_RUNTIME_DIR. It exits 77 (skip) when the
# machine cannot run the compositor asked for.
#
# The session's user owns nothing of the build: it runs the build's programs
# and reads the source tree's resources as others may (the files are made
# readable by all), and what it writes goes under WL_HOME or a folder the test
# hands over with wl_give. A checkout in a folder others may not pass through
# (root's home) has its folders made passable, not readable, for the test.

WL_USER="${WL_USER:-orbitwl}"
wl_pids=()
wl_modes=()  # "mode folder" of each folder made passable, restored at the stop
wl_source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
wl_compositor=""

wl_skip() {
  echo "SKIP: $*"
  exit 77
}

wl_make_user() {
  [ "$(id -u)" -eq 0 ] || wl_skip "the Wayland session runs as a user the test makes, which needs root"
  if ! id -u "$WL_USER" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$WL_USER" || wl_skip "cannot create user $WL_USER"
  fi
  WL_HOME="$(getent passwd "$WL_USER" | cut -d: -f6)"
  # A runtime folder of its own per test, as logind would make one per login.
  WL_RUNTIME_DIR="$(mktemp -d /tmp/wl-runtime.XXXXXX)"
  chown "$WL_USER" "$WL_RUNTIME_DIR"
  chmod 700 "$WL_RUNTIME_DIR"
}

# Lets others pass through every folder above and at each path given.
wl_reach() {
  local path dir dirs mode
  for path in "$@"; do
    dirs=()
    dir="$path"
    while [ "$dir" != / ] && [ -n "$dir" ]; do dirs=("$dir" "${dirs[@]}"); dir="$(dirname "$dir")"; done
    for dir in "${dirs[@]}"; do
      [ -d "$dir" ] || continue
      mode="$(stat -c %a "$dir")"
      if [ $((8#$mode & 1)) -eq 0 ]; then
        wl_modes+=("$mode $dir")
        chmod o+x "$dir"
      fi
    done
  done
}

# Hands a folder (and everything in it) to the session's user.
wl_give() { chown -R "$WL_USER" "$@"; }

# The session's environment, as a login would give it.
wl_env() {
  local vars=(HOME="$WL_HOME" USER="$WL_USER" LOGNAME="$WL_USER" PATH=/usr/local/bin:/usr/bin:/bin
    XDG_RUNTIME_DIR="$WL_RUNTIME_DIR" DBUS_SESSION_BUS_ADDRESS="unix:path=$WL_RUNTIME_DIR/bus"
    WAYLAND_DISPLAY="${WL_DISPLAY:-wayland-1}" XDG_SESSION_TYPE=wayland LANG=C.UTF-8)
  [ -n "${WL_SWAYSOCK:-}" ] && vars+=(SWAYSOCK="$WL_SWAYSOCK")
  [ -n "${XDG_CURRENT_DESKTOP:-}" ] && vars+=(XDG_CURRENT_DESKTOP="$XDG_CURRENT_DESKTOP")
  printf '%s\n' "${vars[@]}"
}

wl_run() {
  local vars=()
  mapfile -t vars < <(wl_env)
  runuser -u "$WL_USER" -- env -i "${vars[@]}" "$@"
}

# Starts a command as the session's user in the background and remembers it.
wl_spawn() {
  local log="$1"; shift
  wl_run "$@" >"$log" 2>&1 &
  wl_pids+=($!)
}

wl_wait_for() {
  local seconds="$1"; shift
  for _ in $(seq $((seconds * 5))); do "$@" >/dev/null 2>&1 && return 0; sleep 0.2; done
  return 1
}

wl_start_bus() {
  wl_spawn "$WL_RUNTIME_DIR/bus.log" dbus-daemon --session --nofork --nopidfile \
    --address="unix:path=$WL_RUNTIME_DIR/bus"
  wl_wait_for 10 test -S "$WL_RUNTIME_DIR/bus" || wl_skip "the session bus did not start"
}

wl_session_start() {
  local kind="$1" first="${2:-1280x720}" second="${3:-1024x768}"
  wl_make_user
  wl_reach "$wl_source_root" "$PWD" ${build:+"$build"}
  wl_start_bus
  wl_compositor="$kind"
  case "$kind" in
    sway)
      command -v sway >/dev/null || wl_skip "sway is not installed"
      # The first output comes with the headless backend; the second is made
      # once sway answers. Pixman: no GPU here.
      printf 'output HEADLESS-1 resolution %s position 0 0\n' "$first" >"$WL_RUNTIME_DIR/sway.conf"
      printf 'output HEADLESS-2 resolution %s position %s 0\n' "$second" "${first%x*}" \
        >>"$WL_RUNTIME_DIR/sway.conf"
      # No bar, no borders: a window and a cover fill exactly what they are given.
      printf 'default_border none\ndefault_floating_border none\nfocus_follows_mouse no\n' \
        >>"$WL_RUNTIME_DIR/sway.conf"
      chmod 644 "$WL_RUNTIME_DIR/sway.conf"
      wl_spawn "$WL_RUNTIME_DIR/compositor.log" env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
        WLR_RENDERER=pixman sway -c "$WL_RUNTIME_DIR/sway.conf"
      wl_wait_for 20 compgen -G "$WL_RUNTIME_DIR/sway-ipc.*.sock" \
        || { cat "$WL_RUNTIME_DIR/compositor.log"; wl_skip "sway did not start"; }
      WL_SWAYSOCK="$(compgen -G "$WL_RUNTIME_DIR/sway-ipc.*.sock" | head -n1)"
      WL_DISPLAY=wayland-1
      wl_run swaymsg -q create_output || wl_skip "sway cannot make a second output"
      local tries
      for tries in $(seq 50); do
        [ "$(wl_outputs | wc -l)" -ge 2 ] && break
        sleep 0.2
      done ;;
    mutter)
      command -v mutter >/dev/null || wl_skip "mutter is not installed"
      WL_DISPLAY=wayland-orbit
      wl_spawn "$WL_RUNTIME_DIR/compositor.log" mutter --headless --wayland --no-x11 \
        --wayland-display="$WL_DISPLAY" --virtual-monitor "$first" --virtual-monitor "$second"
      wl_wait_for 30 test -S "$WL_RUNTIME_DIR/$WL_DISPLAY" \
        || { cat "$WL_RUNTIME_DIR/compositor.log"; wl_skip "mutter did not start"; } ;;
    *) echo "unknown compositor $kind" >&2; return 2 ;;
  esac
  export WL_USER WL_HOME WL_RUNTIME_DIR WL_DISPLAY WL_SWAYSOCK
}

# Lines "name x y width height", from the compositor's own account (sway).
wl_outputs() {
  wl_run swaymsg -t get_outputs -r | python3 -c '
import json, sys
for o in json.load(sys.stdin):
    if o.get("active"):
        r = o["rect"]
        print(o["name"], r["x"], r["y"], r["width"], r["height"])'
}

wl_grim() {
  local file="$1" output="${2:-}"
  local into="$WL_RUNTIME_DIR/grim-$$.png"
  if [ -n "$output" ]; then wl_run grim -o "$output" "$into"; else wl_run grim "$into"; fi || return 1
  cp "$into" "$file" && rm -f "$into"
}

wl_portal_start() {
  local portal chooser="${1:-}"
  for portal in /usr/libexec/xdg-desktop-portal /usr/lib/xdg-desktop-portal; do
    [ -x "$portal" ] && break
  done
  [ -x "$portal" ] || wl_skip "xdg-desktop-portal is not installed"
  command -v pipewire >/dev/null || wl_skip "pipewire is not installed"
  # The wlroots backend shares the first output without a chooser, unless the
  # test brings one to stand for the person.
  mkdir -p "$WL_HOME/.config/xdg-desktop-portal-wlr"
  if [ -n "$chooser" ]; then
    printf '[screencast]\nchooser_type=simple\nchooser_cmd=%s\n' "$chooser" \
      >"$WL_HOME/.config/xdg-desktop-portal-wlr/config"
  else
    printf '[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n' \
      >"$WL_HOME/.config/xdg-desktop-portal-wlr/config"
  fi
  wl_give "$WL_HOME/.config"
  export XDG_CURRENT_DESKTOP=sway
  wl_spawn "$WL_RUNTIME_DIR/pipewire.log" pipewire
  wl_wait_for 10 test -S "$WL_RUNTIME_DIR/pipewire-0" || wl_skip "pipewire did not start"
  wl_spawn "$WL_RUNTIME_DIR/wireplumber.log" wireplumber
  wl_spawn "$WL_RUNTIME_DIR/portal-wlr.log" /usr/libexec/xdg-desktop-portal-wlr -r
  wl_spawn "$WL_RUNTIME_DIR/portal.log" "$portal" -r
  wl_wait_for 20 wl_run gdbus introspect --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop \
    || { cat "$WL_RUNTIME_DIR/portal.log"; wl_skip "the desktop portal did not start"; }
}

wl_session_stop() {
  local pid
  # Everything the session's user runs belongs to this session: one user per
  # test at a time (the Wayland tests run serially).
  pkill -TERM -u "$WL_USER" 2>/dev/null
  for pid in "${wl_pids[@]}"; do kill "$pid" 2>/dev/null; done
  # Only its own: the test may have other children still running (a service).
  [ "${#wl_pids[@]}" -gt 0 ] && wait "${wl_pids[@]}" 2>/dev/null
  pkill -KILL -u "$WL_USER" 2>/dev/null
  [ -n "${WL_RUNTIME_DIR:-}" ] && rm -rf "$WL_RUNTIME_DIR"
  local entry
  for entry in "${wl_modes[@]}"; do chmod "${entry%% *}" "${entry#* }"; done
  wl_pids=()
  wl_modes=()
}
