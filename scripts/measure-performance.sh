#!/usr/bin/env bash
# Measures the agent for real and prints a table: CPU over a still minute, CPU
# over a minute in which a document of text is scrolled by about three lines
# every 10 s, and over one in which a wholly new page of text appears every
# 10 s (the recognition engine's worst case), CPU while one block
# cover is up and the rate its sky is placed at, the same with two 1920x1080
# displays, memory idle and with the cover up, and the `tesseract` command
# reading the same screen as a reference.
#
# Usage: scripts/measure-performance.sh [BUILD_DIR]   (default: build)
#
# Everything runs on a private 1920x1080 Xvfb desktop with openbox (the two
# displays on Xorg's dummy driver), against
# the development service on a free port, with the demo account logged in and
# the default scan interval. CPU is the agent's and its child processes'
# (WebKit's web and network processes) user + system time, in % of one core;
# memory is the proportional set size (PSS) summed over the same processes
# (see scripts/process_tree_usage.py). The covers paint on the CPU here (the
# display's GL renderer is llvmpipe), so their governor holds them to a
# quarter of a core per display; the placements a second are the agent's own
# figure, logged when a cover goes down. Figures from a machine busy with
# other work read high: the script prints the load average beside them.
#
# The whole run happens in a private network namespace: the agent's
# single-instance lock is per network namespace, so this agent neither meets
# nor blocks one already running on the machine. Needs root for that.
set -uo pipefail

if [ -z "${ORBITKEEPER_MEASURE_NETNS:-}" ]; then
  exec unshare -n env ORBITKEEPER_MEASURE_NETNS=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)" || exit 1
usage="/usr/bin/python3 $root/scripts/process_tree_usage.py"
for tool in Xvfb openbox dbus-run-session xdotool convert display import curl tesseract; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
for program in agent/Orbitkeeper devserver/orbitkeeper-devserver agent/orbitkeeper-dev-login; do
  [ -x "$build/$program" ] || { echo "missing $build/$program: build it first"; exit 1; }
done

source "$root/tests/desktop/desktop_env.sh"

load() { cut -d' ' -f1-3 /proc/loadavg; }
note() { echo "[$(date +%T)] $*  (load $(load))" >&2; }

start_one_display 1920x1080
start_service_and_login
# The agent as shipped: default scan interval; the first block lasts long
# enough to be measured.
cat >"$LOCALAPPDATA/Orbitkeeper/config.json" <<JSON
{"server_url": "$service", "cooldown_first_seconds": 60}
JSON

# Neutral text: paragraph N is a different arrangement of the same words,
# so new text is read afresh.
write_text() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import random, sys
words = ("quarterly planning notes review budget garden meeting project schedule library river "
         "window morning summary draft chapter figure table kitchen travel weather report market "
         "history letter harbour station bicycle orchard lantern village museum concert").split()
rng = random.Random(int(sys.argv[1]))
for _ in range(int(sys.argv[2])):
    print(" ".join(rng.choice(words) for _ in range(13)).capitalize() + ".")
PY
}
render_text() {  # text file, height, output
  convert -size "1920x$2" xc:white -fill black -font DejaVu-Sans -pointsize 24 \
    -annotate +40+40 "$(cat "$1")" "$3"
}
# A screen-sized page, wholly new for each N.
write_page() {
  write_text "$1" 34 >"$work/page.txt"
  render_text "$work/page.txt" 1080 "$work/next.png" && mv "$work/next.png" "$work/page.png"
}
# A long document shown a screen at a time, scrolled N times by about three
# lines, as a person reading it would.
write_text 100 120 >"$work/document.txt"
render_text "$work/document.txt" 3400 "$work/document.png"
scroll_page() {
  convert "$work/document.png" -crop "1920x1080+0+$(($1 * 86))" +repage "$work/next.png" &&
    mv "$work/next.png" "$work/page.png"
}
scroll_page 0
display -update 1 -geometry 1920x1080+0+0 -title page "$work/page.png" &
pids+=($!)
wait_for 20 xdotool search --name '^page$' || fail "the page of text did not appear"

dbus-run-session -- "$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
session=$!
wait_for 20 pgrep -P "$session" -x Orbitkeeper || fail "the agent did not start"
agent="$(pgrep -P "$session" -x Orbitkeeper)"
wait_for 90 received '"still": ?true' || fail "the agent never reported the page as still"
note "agent $agent up; settling"
sleep 20

note "memory, idle"
read -r idle_pss idle_rss idle_anon <<<"$($usage memory "$agent")"

note "CPU, still page, 60 s"
read -r cpu_still _ _ <<<"$($usage cpu "$agent" 60)"

note "CPU, document scrolled every 10 s, 60 s"
(for n in 1 2 3 4 5 6; do scroll_page "$n"; sleep 10; done) &
changer=$!
read -r cpu_scrolling _ _ <<<"$($usage cpu "$agent" 60)"
wait "$changer"

note "CPU, wholly new page every 10 s, 60 s"
(for n in 1 2 3 4 5 6; do write_page "$n"; sleep 10; done) &
changer=$!
read -r cpu_reading _ _ <<<"$($usage cpu "$agent" 60)"
wait "$changer"

note "tesseract on the same screen"
import -window root "$work/screen.png" || fail "no screenshot"
read -r tess_cpu tess_wall <<<"$(OMP_THREAD_LIMIT=1 $usage command 3 tesseract "$work/screen.png" -)"

convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Welcome to the casino' \
  "$work/keyword.png"
# Whether at least that many cover windows are up.
covers_up() { [ "$( (windows_named '^kp_cover_' || true) | wc -l)" -ge "$1" ]; }
# Raises a block cover with the keyword on screen and waits until its
# windows (as many as the displays given) are up and their governor has had
# time to settle. The service may shorten the first block to 30 s, so this
# and the measure after it fit inside that.
raise_cover() {
  display -geometry +300+300 -title keyword "$work/keyword.png" &
  pids+=($!)
  wait_for 90 grep -q "COOLDOWN triggered (text: 'casino')" "$log_file" || fail "no cover"
  wait_for 30 covers_up "$1" || fail "not $1 cover windows"
  # The governor slows the sky from its full rate by at most half each 1.5 s.
  sleep 6
}
# The agent's own summary of the last cover that went down: placements a
# second, and % of a core per display.
cover_summary() {
  wait_for 120 grep -q 'cover sky: ' "$log_file" || fail "the cover never went down"
  sed -nE 's/.*cover sky: ([0-9.]+) placements a second, ([0-9]+)% of a core per display.*/\1 \2/p' \
    "$log_file" | tail -n1
}

note "raising a block cover"
raise_cover 1
note "CPU and memory with the cover up, 12 s"
read -r cpu_cover cover_pss cover_rss <<<"$($usage cpu "$agent" 12)"
covers_up 1 || fail "the cover went down while it was measured"
import -window root "$work/cover.png" 2>/dev/null &&
  [ -n "${ORBITKEEPER_SCREENSHOT_DIR:-}" ] && cp "$work/cover.png" "$ORBITKEEPER_SCREENSHOT_DIR/measured-cover.png"
painting="$(grep -o 'Covers paint on the .*' "$log_file" | head -n1)"
read -r sky_one _ <<<"$(cover_summary)"

note "two 1920x1080 displays: the agent again, on Xorg's dummy driver"
pkill -TERM -P "$session"
wait "$session"
exec {display_in}>&-
rm -f "$log_file"
start_two_monitors 1920x1080 1920x1080
agent=""
dbus-run-session -- "$build/agent/Orbitkeeper" >"$work/agent2.out" 2>&1 &
session=$!
wait_for 20 pgrep -P "$session" -x Orbitkeeper || fail "the agent did not start on two displays"
agent="$(pgrep -P "$session" -x Orbitkeeper)"
raise_cover 2
note "CPU with the cover over two displays, 12 s"
read -r cpu_two _ _ <<<"$($usage cpu "$agent" 12)"
covers_up 2 || fail "the cover went down while it was measured"
import -window root "$work/cover2.png" 2>/dev/null &&
  [ -n "${ORBITKEEPER_SCREENSHOT_DIR:-}" ] && cp "$work/cover2.png" "$ORBITKEEPER_SCREENSHOT_DIR/measured-cover-two.png"
read -r sky_two _ <<<"$(cover_summary)"
per_display_two="$(awk -v c="$cpu_two" 'BEGIN { printf "%.1f", c / 2 }')"

cat <<TABLE

Orbitkeeper performance, $(date '+%Y-%m-%d %H:%M'), build $build
1920x1080 Xvfb, software rendering; load average at the end: $(load) on $(nproc) cores
${painting}

| Figure | Measured | Goal |
|---|---|---|
| CPU, still page (agent and child processes, 60 s) | ${cpu_still}% of a core | ≤ 0.1% |
| CPU, a page of text scrolled by about three lines every 10 s (60 s) | ${cpu_scrolling}% of a core | ≤ 10% |
| CPU, a wholly new page of text every 10 s (60 s) | ${cpu_reading}% of a core | ≤ 10% |
| CPU, one 1920x1080 block cover up (12 s, once its sky is paced) | ${cpu_cover}% of a core per display | ≤ 25% |
| Sky placements a second, one 1920x1080 cover (the agent's figure over the whole cover) | ${sky_one} | ≥ 4 |
| CPU, a block cover over two 1920x1080 displays (12 s, once its sky is paced) | ${per_display_two}% of a core per display (${cpu_two}% in all) | ≤ 25% |
| Sky placements a second, two 1920x1080 displays (the agent's figure) | ${sky_two} | ≥ 4 |
| Memory idle (PSS; RSS sum; anonymous PSS) | ${idle_pss} MB (${idle_rss} MB; ${idle_anon} MB) | ≤ 100 MB PSS |
| Memory with the cover up, web processes included (peak PSS; RSS) | ${cover_pss} MB (${cover_rss} MB) | ≤ 400 MB |
| Reference: \`tesseract\` command on the same screen, one thread | ${tess_cpu} s CPU per read (${tess_wall} s wall) | |
TABLE
