#!/usr/bin/env bash
# Runs a Windows program of a cross build under Wine, in the Wine prefix of
# its build tree (the folder holding CMakeCache.txt above the program, or
# WINEPREFIX when set), so that tests never touch a prefix of the user's.
# The prefix is made on first use (a few seconds); Wine's own windows (the
# Gecko and Mono installers) are kept away, and so is its debug chatter.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
program="$1"
shift
if [ -z "${WINEPREFIX:-}" ]; then
  tree="$(cd "$(dirname "$program")" && pwd)"
  while [ "$tree" != / ] && [ ! -f "$tree/CMakeCache.txt" ]; do tree="$(dirname "$tree")"; done
  if [ "$tree" = / ]; then
    echo "wine-run: $program is not in a build tree; set WINEPREFIX" >&2
    exit 2
  fi
  export WINEPREFIX="$tree/wineprefix"
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
# Wine wants its prefix to belong to the user who runs it.
mkdir -p "$WINEPREFIX"
# One prefix is made once even when tests start at the same time.
exec 9>"$WINEPREFIX.lock"
flock 9
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver --wait
fi
flock -u 9
exec wine "$program" "$@"
