#!/usr/bin/env bash
# A private X server for one desktop test; the C++ tests (virtual_display.h)
# and the shell tests both start their servers through this script.
#
# Usage: virtual_display.sh [--openbox] [--no-shm] xvfb WIDTHxHEIGHT[xDEPTH]
#        virtual_display.sh [--openbox] monitors WIDTHxHEIGHT [WIDTHxHEIGHT...]
#
#   xvfb      Xvfb with one screen, which RandR lists as one monitor.
#   monitors  Xorg with the dummy driver, one connected output per size, laid
#             out left to right from (0,0) with their tops aligned. (Xvfb has
#             a single RandR output, and GTK lists only monitors with a
#             connected output, so several monitors need this server.) Sizes
#             are among the server's standard modes (1024x768, 1280x1024,
#             1920x1080, ...).
#   --openbox also runs openbox, and reports the display only once openbox
#             manages the screen.
#   --no-shm  Xvfb without the MIT-SHM extension, as a remote display looks
#             to a client that wants shared memory.
#
# Prints the display name (":N") as one line on standard output once the
# display is ready, then runs until its standard input ends or it gets TERM or
# INT, and stops everything it started. A caller that dies closes the pipe on
# that input and so takes its server with it. Diagnostics go to standard error.
#
# Every server gets -noreset: without it a server resets when its last client
# leaves, and a client connecting during that reset (openbox after a probe)
# is refused. -displayfd lets the server pick a free display number itself,
# so tests running side by side never collide.
#
# Exit status 77: this machine cannot give such a display (a program or the
# dummy driver is missing, or Xorg refused to start here); callers skip.
set -uo pipefail

UNAVAILABLE=77
openbox=false
shm_off=()
while [ "${1:-}" = --openbox ] || [ "${1:-}" = --no-shm ]; do
  if [ "$1" = --openbox ]; then openbox=true; else shm_off=(-extension MIT-SHM); fi
  shift
done
kind="${1:-}"
shift || true
sizes=("$@")
size_pattern='^[0-9]+x[0-9]+$'
# Xvfb's one size may carry its depth (WxHxD).
[ "$kind" = xvfb ] && size_pattern='^[0-9]+x[0-9]+(x[0-9]+)?$'
case "$kind" in
  xvfb) [ "${#sizes[@]}" -eq 1 ] ;;
  monitors) [ "${#sizes[@]}" -ge 1 ] ;;
  *) false ;;
esac || { echo "usage: $0 [--openbox] xvfb WxH[xD] | monitors WxH [WxH...]" >&2; exit 2; }
for size in "${sizes[@]}"; do
  [[ "$size" =~ $size_pattern ]] || { echo "not a size: $size" >&2; exit 2; }
done

work="$(mktemp -d)"
server_pid=""
openbox_pid=""
stop() {
  trap - EXIT INT TERM
  for pid in $openbox_pid $server_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 0' INT TERM
# Prints the message and the end of a log, then ends with the status.
give_up() {
  local status="$1" message="$2" log="${3:-}"
  echo "$message" >&2
  [ -n "$log" ] && [ -f "$log" ] && tail -n 15 "$log" >&2
  exit "$status"
}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || give_up "$UNAVAILABLE" "$tool is not installed"
  done
}
# Polls the command after the first argument, up to that many seconds.
wait_for() {
  local seconds="$1"; shift
  local tries=$((seconds * 10))
  while [ "$tries" -gt 0 ]; do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}
server_alive() { kill -0 "$server_pid" 2>/dev/null; }
display_number_written() { [ -n "$(head -n1 "$work/display")" ] || ! server_alive; }

if [ "$kind" = xvfb ]; then need Xvfb; else need Xorg xrandr; fi
if $openbox; then need openbox xprop; fi

# Generous waits: the machine may be busy with builds.
: >"$work/display"
if [ "$kind" = xvfb ]; then
  # 24 bits per pixel unless the size names its depth.
  geometry="${sizes[0]}"
  [[ "$geometry" =~ ^[0-9]+x[0-9]+x[0-9]+$ ]] || geometry="${geometry}x24"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset "${shm_off[@]}" \
    3>"$work/display" </dev/null >"$work/server.log" 2>&1 &
  server_pid=$!
  wait_for 60 display_number_written
  [ -n "$(head -n1 "$work/display")" ] || give_up 1 "Xvfb did not start" "$work/server.log"
else
  [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] \
    || give_up "$UNAVAILABLE" "Xorg's dummy driver (xserver-xorg-video-dummy) is not installed"
  mkdir "$work/xorg.conf.d"
  # Xorg reads this folder instead of /etc/X11/xorg.conf.d, which may describe
  # the machine's own graphics cards, only when the folder holds a file.
  echo "# only the dummy screen" >"$work/xorg.conf.d/00-none.conf"
  cat >"$work/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "DontVTSwitch" "true"
  Option "AutoAddDevices" "false"
  Option "AllowMouseOpenFail" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
CONF
  # Run as an ordinary program, without a terminal of its own: -sharevts
  # and -novtswitch leave the machine's virtual consoles alone (and need
  # none, as in a container), -keeptty keeps it in the caller's session.
  Xorg -config "$work/xorg.conf" -configdir "$work/xorg.conf.d" -logfile "$work/server.log" \
    -noreset -nolisten tcp -novtswitch -sharevts -keeptty -displayfd 3 \
    3>"$work/display" </dev/null >"$work/server.out" 2>&1 &
  server_pid=$!
  wait_for 60 display_number_written
  [ -n "$(head -n1 "$work/display")" ] \
    || give_up "$UNAVAILABLE" "Xorg with the dummy driver did not start here" "$work/server.out"
fi
export DISPLAY=":$(head -n1 "$work/display")"

if [ "$kind" = monitors ]; then
  total_width=0
  for size in "${sizes[@]}"; do total_width=$((total_width + ${size%x*})); done
  [ "$total_width" -le 4096 ] || give_up 2 "the monitors are wider than the 4096 pixels of the screen"
  previous=""
  for i in "${!sizes[@]}"; do
    output="DUMMY$i"
    placement=(--pos 0x0)
    if [ -n "$previous" ]; then
      xrandr --addmode "$output" "${sizes[$i]}" || give_up 1 "no mode ${sizes[$i]} for $output"
      placement=(--right-of "$previous")
    fi
    xrandr --output "$output" --mode "${sizes[$i]}" "${placement[@]}" \
      || give_up 1 "could not set $output to ${sizes[$i]}"
    previous="$output"
  done
  # A full query makes the driver probe its outputs again; only then do
  # clients such as GTK see the newly connected ones as monitors.
  xrandr -q >/dev/null
  listed=$(xrandr --listmonitors | head -n1)
  [ "$listed" = "Monitors: ${#sizes[@]}" ] || give_up 1 "RandR lists '$listed' for ${#sizes[@]} monitors"
fi

if $openbox; then
  openbox </dev/null >"$work/openbox.log" 2>&1 &
  openbox_pid=$!
  # Openbox publishes its check window on the root once it has taken over
  # the screen; windows mapped after that are managed.
  openbox_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || ! kill -0 "$openbox_pid"
  }
  wait_for 60 openbox_ready
  kill -0 "$openbox_pid" 2>/dev/null && xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' \
    || give_up 1 "openbox did not start" "$work/openbox.log"
fi

echo "$DISPLAY"
# Until the caller closes our input (or signals us).
while read -r _; do :; done
