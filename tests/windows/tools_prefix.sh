#!/usr/bin/env bash
# Makes the Wine prefix of the control tool's tests against stand-in tools:
# a prefix of its own (never the one other tests run in), with the stand-in
# copied over schtasks.exe and icacls.exe in its system folder, where the
# control tool runs them from. The tests load them with
# WINEDLLOVERRIDES=schtasks.exe,icacls.exe=n, as Wine otherwise runs its own.
# Usage: tools_prefix.sh PREFIX STAND_IN_EXE
set -euo pipefail
prefix="$1"
stand_in="$2"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
# Copied each time: a prefix that Wine updates gets its own tools back.
for tool in schtasks.exe icacls.exe; do
  cp "$stand_in" "$prefix/drive_c/windows/system32/$tool"
done
