#!/usr/bin/env bash
# Checks the two unit files with systemd-analyze verify (which needs no
# running systemd): each template is filled in with a stand-in program, since
# verify insists that ExecStart names an executable, and the folders the
# watchdog may write with the work folder. Any complaint fails.
# Usage: tests/package/verify_units.sh packaging/systemd
set -euo pipefail
units="$1"
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '#!/bin/sh\n' >"$work/program"
chmod +x "$work/program"

verify() {  # template, extra options
  local unit="$work/$(basename "$1" .in)"
  sed -E -e "s|^ExecStart=@ORBITKEEPER_BIN_DIR@/[^ ]+|ExecStart=$work/program|" \
    -e "s|@ORBITKEEPER_[A-Z_]+@|$work|g" "$1" >"$unit"
  local out
  out="$(XDG_RUNTIME_DIR="$work" systemd-analyze verify "${@:2}" "$unit" 2>&1)" || { echo "$out"; return 1; }
  if [ -n "$out" ]; then
    echo "$out"
    return 1
  fi
}
failed=0
verify "$units/orbitkeeper.service.in" --user || failed=1
verify "$units/orbitkeeper-watchdog.service.in" || failed=1
grep -qx 'Restart=on-failure' "$units/orbitkeeper.service.in" || { echo "agent unit: no Restart=on-failure"; failed=1; }
grep -qx 'RestartSec=60' "$units/orbitkeeper.service.in" || { echo "agent unit: no RestartSec=60"; failed=1; }
grep -qx 'WantedBy=graphical-session.target' "$units/orbitkeeper.service.in" || { echo "agent unit: not wanted by the graphical session"; failed=1; }
# The watchdog restarts on any end (even a clean one before the managed
# marker was written) and is killed when it stops saying it is alive.
for line in Type=notify Restart=always WatchdogSec=600; do
  grep -qx "$line" "$units/orbitkeeper-watchdog.service.in" || { echo "watchdog unit: no $line"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "units verified"
exit "$failed"
