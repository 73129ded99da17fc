#!/usr/bin/env bash
# Checks the Windows package folder: exactly the files an installer packs,
# and its programs running from it under Wine, on nothing but what is in it.
# Usage: check_package.sh PACKAGE_DIR WINE_RUN frozen|development
set -euo pipefail
dir="$1"
wine_run="$2"
build="$3"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

expected="OrbitkeeperWatchdog.exe
orbitkeeperctl.exe
version.txt"
found="$(cd "$dir" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)"
[ "$found" = "$expected" ] || fail "the package holds"$'\n'"$found"$'\n'"instead of"$'\n'"$expected"

# The control tool's status lines that hold whatever is registered.
status="$("$wine_run" "$dir/orbitkeeperctl.exe" status | tr -d '\r')" || fail "orbitkeeperctl.exe status failed"
echo "$status"
grep -q '^Autostart task (Orbitkeeper): ' <<<"$status" || fail "status names no autostart task"
grep -q '^No disable request pending\.$\|^Disable pending: ' <<<"$status" || fail "status says nothing of a disable request"

# The watchdog names its build: an installed one from the version.txt beside it.
version="dev"
[ "$build" = frozen ] && version="$(tr -d ' \t\r\n' < "$dir/version.txt")"
# One pass against a port nobody listens on, so nothing leaves the machine.
once="$("$wine_run" "$dir/OrbitkeeperWatchdog.exe" --once --server http://127.0.0.1:9 2>&1 | tr -d '\r')" || true
echo "$once"
grep -qF "started (build $version)" <<<"$once" || fail "the watchdog did not report build $version"
exit $failed
