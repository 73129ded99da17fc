#!/usr/bin/env bash
# Checks a built orbitkeeper .deb: the programs, resources and units where an
# installed system finds them, and the maintainer scripts that register the units.
# Usage: tests/package/check_deb.sh orbitkeeper_VERSION_ARCH.deb
set -euo pipefail
deb="$1"
files="$(dpkg-deb -c "$deb" | awk '{print $1 " " $6}')"
control="$(mktemp -d)"
trap 'rm -rf "$control"' EXIT
dpkg-deb -e "$deb" "$control"

failed=0
expect_file() {  # mode-prefix path
  if ! grep -qx -- "$1 \./usr/$2" <<<"$files"; then
    echo "missing or wrong mode: /usr/$2 (want $1)"
    failed=1
  fi
}
expect_file '-rwxr-xr-x' bin/orbitkeeper
expect_file '-rwxr-xr-x' bin/orbitkeeper-watchdog
expect_file '-rwxr-xr-x' bin/orbitkeeperctl
expect_file '-rw-r--r--' share/orbitkeeper/version.txt
expect_file '-rw-r--r--' share/orbitkeeper/blacklist.txt
expect_file '-rw-r--r--' share/orbitkeeper/icon.png
expect_file '-rw-r--r--' share/orbitkeeper/orbitkeeper.png
expect_file '-rw-r--r--' share/orbitkeeper/fonts/Inter-Regular.otf
expect_file '-rw-r--r--' share/orbitkeeper/fonts/playfair-display-latin-700-normal.woff2
expect_file '-rw-r--r--' lib/systemd/user/orbitkeeper.service
expect_file '-rw-r--r--' lib/systemd/system/orbitkeeper-watchdog.service

unit="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/orbitkeeper.service)"
if ! grep -qx 'ExecStart=/usr/bin/orbitkeeper' <<<"$unit"; then
  echo "the user unit does not start /usr/bin/orbitkeeper"
  failed=1
fi
for script in postinst prerm postrm; do
  if [ ! -x "$control/$script" ]; then
    echo "maintainer script $script missing or not executable"
    failed=1
  fi
done
grep -q 'systemctl --global enable orbitkeeper.service' "$control/postinst" || { echo "postinst does not enable the user unit"; failed=1; }
grep -q 'setup install-watchdog' "$control/postinst" || { echo "postinst does not register the watchdog"; failed=1; }
grep -q 'try-restart orbitkeeper-watchdog.service' "$control/postinst" || { echo "postinst does not restart an upgraded watchdog"; failed=1; }

if [ "$failed" -ne 0 ]; then
  echo "package check failed: $deb"
  exit 1
fi
echo "package check passed: $deb ($(wc -l <<<"$files") entries)"
