#!/usr/bin/env bash
# The agent for real on a private X server with two monitors, against the
# development service: a block cover whose check-in slot the service grants
# shows the emotion row; two words picked and a note written with the mouse
# and keyboard become one check-in row at the service, with the cover's
# moment and infraction. A high-tier warning that arrives while the cover is
# up waits for it to go, then raises the corner card on the first monitor
# only, at the card's size; its DISMISS reaches the service as a warning event.
#
# Usage: agent_checkin_cards.sh BUILD_DIR
#        (exit 77: skipped, this machine cannot run Xorg's dummy driver)
set -uo pipefail
build="$1"
for tool in dbus-run-session xdotool xwininfo xrandr convert display import curl tesseract; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

source "$(dirname "$0")/desktop_env.sh"

start_two_monitors

start_service_and_login
demo="demo@orbitkeeper.test"
scenario() { curl -fsS -H 'Content-Type: application/json' -d "$2" "$service/__scenario/$1"; }
# A cover long enough to answer on a busy machine.
cat >"$LOCALAPPDATA/Orbitkeeper/config.json" <<JSON
{"server_url": "$service", "scan_interval": 2, "post_block_grace_seconds": 3, "cooldown_first_seconds": 120}
JSON
# A meter that counts no earlier block, so the agent takes its own length.
scenario queue "{\"email\": \"$demo\", \"count\": 10, \"paths\": [\"/classify\"], \"fields\": {\"meter\": {\"count\": 0}}}" \
  >/dev/null || fail "could not queue the meter"
scenario checkin "{\"email\": \"$demo\", \"slot\": \"grant\"}" >/dev/null || fail "could not grant the check-in slot"
# A high-tier warning on every reply, the blocking verdict's included.
scenario queue "{\"email\": \"$demo\", \"count\": 100, \"fields\": {\"warning\": {\"tier\": \"high\", \"zoneId\": \"evenings\", \"line\": \"Evenings have been hard lately\", \"reasons\": [\"late evening\", \"alone\"]}}}" \
  >/dev/null || fail "could not queue the warning"

token="$(sed -n 's/.*"token": *"\([^"]*\)".*/\1/p' "$LOCALAPPDATA/Orbitkeeper/session.json")"
device="$(sed -n 's/.*"device_id": *"\([^"]*\)".*/\1/p' "$LOCALAPPDATA/Orbitkeeper/device.json")"
[ -n "$token" ] && [ -n "$device" ] || fail "no session for the agent"
checkins() {
  curl -fsS -H "Authorization: Bearer $token" -H "X-Device-Id: $device" "$service/emotions"
}

convert -size 1100x260 xc:white -fill black -pointsize 64 -annotate +40+150 'Welcome to the casino' "$work/keyword.png"
display -geometry +80+80 -title keyword "$work/keyword.png" &
viewer=$!
pids+=($viewer)
wait_for 10 xdotool search --name keyword || fail "the keyword window did not appear"

dbus-run-session -- "$build/agent/Orbitkeeper" >"$work/agent.out" 2>&1 &
session=$!

monitors="$(monitor_rects)"
covers_match_monitors() { [ "$(cover_rects)" = "$monitors" ]; }
no_covers() { no_window_named '^kp_cover_'; }
card_window() { windows_named '^kp_card$' | head -n1; }
card_up() { [ -n "$(card_window)" ]; }

# Words in a part of the screen (WIDTHxHEIGHT+X+Y; the first monitor when
# not given) as "word x y" lines, x and y the centre of each on the screen:
# read by tesseract from a screenshot taken now, enlarged twice for the
# small text.
screen_words() {
  local area="${1:-1280x1024+0+0}" left top
  IFS=+ read -r _ left top <<<"$area"
  import -window root "$work/screen.png" || return 1
  convert "$work/screen.png" -crop "$area" +repage -resize 200% -colorspace gray -negate "$work/words.png"
  tesseract "$work/words.png" - tsv 2>/dev/null | awk -F'\t' -v left="$left" -v top="$top" \
    'NR > 1 && $12 != "" { print tolower($12), left + int(($7 + $9 / 2) / 2), top + int(($8 + $10 / 2) / 2) }'
}
# Clicks the first word in that part of the screen that reads exactly $1.
click_word() {
  local at
  at="$(screen_words "${2:-}" | awk -v w="$1" '$1 == w { print $2, $3; exit }')"
  [ -n "$at" ] || return 1
  xdotool mousemove $at click 1
}

# The block cover, with the row: the service granted the slot.
wait_for 60 grep -q "COOLDOWN triggered (text: 'casino')" "$log_file" || fail "no cover"
wait_for 30 covers_match_monitors || fail "the cover does not cover both monitors: $(echo $(cover_rects))"
wait_for 30 received '"path": ?"/emotions/prompt"' || fail "the cover did not claim the check-in slot"
# Typing goes to the first monitor's cover window once the window manager
# has made it the active one.
for w in $(windows_named '^kp_cover_'); do
  [ "$(window_rect "$w")" = 1280x1024+0+0 ] && cover="$w"
done
[ -n "${cover:-}" ] || fail "no cover window on the first monitor"
xdotool windowactivate --sync "$cover" 2>/dev/null || xdotool windowfocus --sync "$cover"
wait_for 40 click_word sad || fail "the emotion row is not on screen: $(screen_words | cut -d' ' -f1 | tr '\n' ' ')"
[ -n "${ORBITKEEPER_SCREENSHOT_DIR:-}" ] && cp "$work/screen.png" "$ORBITKEEPER_SCREENSHOT_DIR/checkin_row.png"
claims="$(requests | grep -Eo '"path": ?"/emotions/prompt"' | wc -l)"
[ "$claims" -eq 1 ] || fail "$claims check-in claims for one cover on two monitors"
one_row_with() { [ "$(checkins | grep -o '"id"' | wc -l)" -eq 1 ] && checkins | grep -q "$1"; }
wait_for 20 one_row_with '"emotions": *\["sad"\]' || fail "the first word made no row: $(checkins) $(requests | grep -o '"path": *"/emotions[^}]*}' | head -5)"
click_word tired || fail "the word tired is not on screen"
wait_for 20 one_row_with '"emotions": *\["sad", *"tired"\]' || fail "the second word did not amend the row: $(checkins)"

# The note box is under its prompt; Return sends the note.
click_word check-in? || fail "the note's prompt is not on screen"
xdotool mousemove_relative 0 60 click 1
# Whatever the box holds is selected, so the typed note replaces it (and the
# X server's first key event of the session lands on nothing that matters).
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "Tired after a long day"
xdotool key Return
wait_for 20 one_row_with '"note": *"Tired after a long day"' || fail "the note did not amend the row: $(checkins)"
row="$(checkins)"
grep -q '"moment": *"block"' <<<"$row" || fail "the row is not the block cover's: $row"
grep -q '"logId": *"[0-9]' <<<"$row" || fail "the row is not linked to the infraction: $row"

# Gone before the cover ends, so no second cover follows it.
kill "$viewer"

# The cover owns the screen: no card over it, though every reply warns.
card_up && fail "a card went up over the cover"

# The cover's end lets the warning through on a reply after it.
wait_for 150 no_covers || fail "the cover did not end"
wait_for 60 card_up || fail "no warning card after the cover"
geometry="$(window_rect "$(card_window)")"
# 460x320 in the first monitor's (1280x1024 at the origin) bottom-right corner.
[ "$geometry" = "460x320+796+632" ] || fail "the card is at $geometry"
wait_for 20 click_word dismiss "$geometry" \
  || fail "the card's DISMISS is not on screen: $(screen_words "$geometry" | cut -d' ' -f1 | tr '\n' ' ')"
[ -n "${ORBITKEEPER_SCREENSHOT_DIR:-}" ] && cp "$work/screen.png" "$ORBITKEEPER_SCREENSHOT_DIR/warning_card.png"
wait_for 10 eval '! card_up' || fail "DISMISS did not close the card"
dismissed() {
  curl -fsS "$service/__scenario/warnings?email=$demo" |
    grep -Eq '"kind": ?"dismissed"' && curl -fsS "$service/__scenario/warnings?email=$demo" | grep -Eq '"zoneId": ?"evenings"'
}
wait_for 20 dismissed || fail "the dismissal did not reach the service: $(curl -fsS "$service/__scenario/warnings?email=$demo")"
# Shown once: later replies carrying the same warning raise no second card.
sleep 5
card_up && fail "the same warning raised a second card"
echo "PASS: granted check-in row on the block cover, two words and a note made one row linked to the infraction; the warning waited for the cover, then its card sat in the first monitor's corner at 460x320 and its dismissal reached the service"
