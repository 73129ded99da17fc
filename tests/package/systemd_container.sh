#!/usr/bin/env bash
# Installs the built Debian package into a container that boots a real
# systemd (Debian bookworm under systemd-nspawn, with a user "keeper" whose
# own systemd manager runs through lingering and whose session holds seat0)
# and checks what the package and the watchdog promise there:
#   - the watchdog runs as a hardened system service (its exposure score is
#     printed) and says it is alive after every pass;
#   - the agent's user unit is enabled, globally and nowhere else;
#   - an upgrade restarts the running watchdog;
#   - a deleted agent program and resource folder come back from the backups;
#   - a mask in the user's own manager is lifted without a per-user enablement;
#   - a drop-in of the user's that changes the agent's start command is undone;
#   - a due disable request leaves nothing enabled in any scope (not even a
#     per-user enablement an older watchdog left) and the watchdog gone;
#   - an install purged leaves no file behind and /var/lib/Orbitkeeper gone.
# The container's root is made once per cache folder (debootstrap and the
# package's dependencies; several minutes, mostly downloads) and kept as a
# pristine copy, remade when the package's dependencies change. Every run
# boots it under a throw-away overlay, so runs are independent.
# Needs root, debootstrap, systemd-nspawn and nsenter; exits 77 (skipped)
# without them. The mirror is the machine's own Debian mirror, or DEBIAN_MIRROR.
# Usage: tests/package/systemd_container.sh PACKAGE.deb CACHE-FOLDER
set -euo pipefail
deb="$(realpath "$1")"
cache="$(mkdir -p "$2" && realpath "$2")"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: booting a container needs root"
  exit 77
fi
for tool in debootstrap systemd-nspawn nsenter; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done

mirror="${DEBIAN_MIRROR:-$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)}"
mirror="${mirror:-http://deb.debian.org/debian}"
user=keeper
user_dir=/home/$user
state_dir=$user_dir/.local/state/Orbitkeeper

pid1=""
fail() {
  echo "FAILED: $*"
  if [ -n "$pid1" ]; then
    echo "--- the watchdog's last words:"
    in_container journalctl -u orbitkeeper-watchdog.service -n 30 --no-pager 2>&1 || true
  fi
  exit 1
}

# --- the pristine root -------------------------------------------------------

pristine="$cache/pristine"
# The root holds the package's dependencies; another set makes another root.
recipe="bookworm minbase systemd dbus-user-session libpam-systemd; $(dpkg-deb -f "$deb" Depends)"
if [ "$(cat "$cache/pristine.recipe" 2>/dev/null)" != "$recipe" ]; then
  echo "making the container's root in $pristine (once per dependency set)"
  rm -rf "$pristine" "$pristine.new" "$cache/pristine.recipe"
  debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus,dbus-user-session,libpam-systemd \
    bookworm "$pristine.new" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    fail "debootstrap from $mirror (log: $cache/debootstrap.log)"
  in_root() { systemd-nspawn -q -D "$pristine.new" --register=no --keep-unit --pipe -E DEBIAN_FRONTEND=noninteractive "$@"; }
  in_root apt-get satisfy -y -q --no-install-recommends "$(dpkg-deb -f "$deb" Depends)" >"$cache/apt.log" 2>&1 ||
    fail "installing the package's dependencies (log: $cache/apt.log)"
  in_root apt-get clean
  in_root useradd --create-home --shell /bin/bash "$user"
  # debootstrap writes no hosts file, which the watchdog keeps its section in.
  printf '127.0.0.1 localhost\n::1 localhost\n' >"$pristine.new/etc/hosts"
  # What `loginctl enable-linger` writes: the user's manager starts at boot.
  mkdir -p "$pristine.new/var/lib/systemd/linger"
  touch "$pristine.new/var/lib/systemd/linger/$user"
  mv "$pristine.new" "$pristine"
  echo "$recipe" >"$cache/pristine.recipe"
fi

# --- the running container ---------------------------------------------------

run_log="$cache/container.log"
nspawn_pid=""
stop_container() {
  [ -n "$nspawn_pid" ] || return 0
  kill -TERM "$nspawn_pid" 2>/dev/null || true
  for _ in $(seq 30); do kill -0 "$nspawn_pid" 2>/dev/null || return 0; sleep 1; done
  kill -KILL "$nspawn_pid" 2>/dev/null || true
}
trap stop_container EXIT
trap "exit 1" TERM INT

systemd-nspawn -q -D "$pristine" --volatile=overlay --boot --register=no --keep-unit \
  --machine="orbitkeeper-test-$$" --bind-ro="$(dirname "$deb")":/mnt/package >"$run_log" 2>&1 &
nspawn_pid=$!

# wait_for SECONDS WHAT COMMAND...: runs the command every half second until it succeeds.
wait_for() {
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what (waited ${seconds} s)"
    sleep 0.5
  done
}

container_pid() {
  # The container's init is the child of systemd-nspawn that runs systemd;
  # until then the child is still nspawn's own, setting the container up.
  local pid
  for pid in $(cat "/proc/$nspawn_pid/task/$nspawn_pid/children" 2>/dev/null); do
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = systemd ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}
wait_for 30 "the container did not start (log: $run_log)" container_pid
pid1="$(container_pid)"

# in_container COMMAND...: runs as root inside every namespace of the container.
in_container() {
  nsenter -t "$pid1" -a env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"
}
# as_user COMMAND...: runs as the user, with the bus of their own manager.
as_user() {
  in_container setpriv --reuid="$user" --regid="$user" --init-groups \
    env HOME="$user_dir" XDG_RUNTIME_DIR="/run/user/$uid" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=/run/user/$uid/bus" "$@"
}
user_systemctl() { in_container systemctl --user --machine="$user@" "$@"; }

system_ready() {
  local state
  state="$(in_container systemctl is-system-running 2>/dev/null || true)"
  [ "$state" = running ] || [ "$state" = degraded ]
}
wait_for 90 "systemd in the container did not finish booting" system_ready
uid="$(in_container id -u "$user")"
wait_for 30 "the user's own manager did not start" in_container systemctl is-active "user@$uid.service"

# A session of the user's on seat0, as a sign-in at the console makes: the
# watchdog acts for the user of seat0's active session.
in_container setsid env XDG_SEAT=seat0 XDG_SESSION_CLASS=user XDG_SESSION_TYPE=tty runuser -l "$user" -c 'exec sleep infinity' </dev/null >/dev/null 2>&1 &
seat_user() { [ "$(in_container loginctl show-seat seat0 -p ActiveSession --value)" != "" ]; }
wait_for 30 "no session of the user's became active on seat0" seat_user

# Every file outside the kernel's, the package manager's and the journal's
# own folders, and outside the user's own data. A file that vanishes while
# find walks a running system is not an error here.
file_list() {
  { in_container find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /var/log -o -path /var/cache -o -path /var/lib/dpkg -o -path /var/lib/apt \
    -o -path /var/lib/systemd -o -path /var/tmp -o -path "$state_dir" -o -path "$user_dir/.cache" \) \
    -prune -o -print 2>/dev/null || true; } | sort
}
# The folders the test itself makes as the user (a mask, an older per-user
# enablement, the disable request), so that only what the package leaves
# shows up as left behind.
as_user mkdir -p "$user_dir/.config/systemd/user" "$state_dir"
before="$(file_list)"

package="/mnt/package/$(basename "$deb")"
install_package() {
  in_container dpkg -i "$package" >"$cache/dpkg.log" 2>&1 || { cat "$cache/dpkg.log"; fail "dpkg -i $package"; }
}
unit_property() { in_container systemctl show -p "$2" --value "$1"; }
watchdog_active() { [ "$(in_container systemctl is-active orbitkeeper-watchdog.service)" = active ]; }
file_there() { in_container test -e "$1"; }
file_gone() { ! in_container test -e "$1"; }

# --- install -----------------------------------------------------------------

install_package
wait_for 30 "the watchdog is not running after the install" watchdog_active
[ "$(in_container readlink "/proc/$(unit_property orbitkeeper-watchdog.service MainPID)/exe")" = /usr/bin/orbitkeeper-watchdog ] ||
  fail "the watchdog's main process is not /usr/bin/orbitkeeper-watchdog"
if in_container journalctl -u orbitkeeper-watchdog.service | grep -q "no managed install marker"; then
  fail "the watchdog started before the managed marker was written"
fi
echo "ok: the watchdog runs as a system service"
echo "    $(in_container systemd-analyze security orbitkeeper-watchdog.service 2>/dev/null | tail -n 1)"

[ "$(in_container systemctl --global is-enabled orbitkeeper.service)" = enabled ] ||
  fail "the agent's unit is not enabled globally"
[ "$(user_systemctl is-enabled orbitkeeper.service)" = enabled ] ||
  fail "the agent's unit is not enabled in the user's manager"
per_user_links() { in_container find "$user_dir/.config/systemd/user" -name orbitkeeper.service 2>/dev/null; }
[ -z "$(per_user_links)" ] || fail "the install enabled the agent in the user's own scope: $(per_user_links)"
echo "ok: the agent's unit is enabled for every user, and in no user's own scope"

# --- backups and restore -----------------------------------------------------

wait_for 30 "the watchdog made no backup of the agent" file_there /var/lib/Orbitkeeper/restore/payload/bin/orbitkeeper
in_container rm -rf /usr/bin/orbitkeeper /usr/share/orbitkeeper
wait_for 30 "the watchdog did not restore /usr/bin/orbitkeeper" file_there /usr/bin/orbitkeeper
wait_for 5 "the watchdog did not restore /usr/share/orbitkeeper" file_there /usr/share/orbitkeeper/version.txt
echo "ok: a deleted agent program and resource folder came back"

# --- upgrade -----------------------------------------------------------------

pings_before="$(unit_property orbitkeeper-watchdog.service WatchdogTimestampMonotonic)"
started_before="$(unit_property orbitkeeper-watchdog.service ExecMainStartTimestampMonotonic)"
install_package
wait_for 30 "the watchdog is not running after the upgrade" watchdog_active
[ "$(unit_property orbitkeeper-watchdog.service ExecMainStartTimestampMonotonic)" != "$started_before" ] ||
  fail "the upgrade left the old watchdog running"
echo "ok: an upgrade restarts the watchdog"
pinged() { [ "$(unit_property orbitkeeper-watchdog.service WatchdogTimestampMonotonic)" != "$pings_before" ]; }
wait_for 30 "the watchdog never said it was alive" pinged
echo "ok: the watchdog tells systemd it is alive"

# --- repair of a masked unit -------------------------------------------------

as_user systemctl --user mask orbitkeeper.service >/dev/null 2>&1 || fail "the user could not mask the unit"
unmasked() { [ "$(user_systemctl is-enabled orbitkeeper.service)" = enabled ]; }
wait_for 30 "the watchdog did not lift the user's mask" unmasked
[ -z "$(per_user_links)" ] || fail "the repair enabled the agent in the user's own scope: $(per_user_links)"
echo "ok: a mask in the user's manager is lifted, and nothing enabled in their scope"

# --- a drop-in of the user's -------------------------------------------------

drop_in="$user_dir/.config/systemd/user/orbitkeeper.service.d/override.conf"
as_user mkdir -p "$(dirname "$drop_in")"
as_user sh -c "printf '[Service]\nExecStart=\nExecStart=/bin/sleep infinity\n' > '$drop_in'"
user_systemctl daemon-reload || fail "the user's manager did not reload"
[ "$(user_systemctl show -p ExecStart --value orbitkeeper.service | grep -c /bin/sleep)" = 1 ] ||
  fail "the user's drop-in did not change the agent's start command"
wait_for 30 "the watchdog did not undo the user's drop-in" file_gone "$drop_in"
user_systemctl show -p ExecStart --value orbitkeeper.service | grep -q "path=/usr/bin/orbitkeeper " ||
  fail "the agent's start command is not the installed one after the repair"
in_container journalctl -u orbitkeeper-watchdog.service | grep -q "was changed (drop-in $drop_in)" ||
  fail "the watchdog did not say it undid the drop-in"
echo "ok: a drop-in of the user's that changes the agent's start command is undone"

# --- a due disable -----------------------------------------------------------

# An enablement in the user's own scope, as an older watchdog's repair made.
user_systemctl enable orbitkeeper.service >/dev/null 2>&1 || fail "could not enable the unit in the user's scope"
# Root's own setting lets the watchdog carry the request out as soon as it
# sees it, instead of 900 s later.
in_container sh -c 'echo "{\"disable_delay_seconds\": 0}" > /var/lib/Orbitkeeper/config.json'
as_user sh -c "echo '{\"requested_at\": 1, \"unlock_at\": 2}' > '$state_dir/disable_request.json'"
watchdog_gone() { [ "$(in_container systemctl is-active orbitkeeper-watchdog.service)" != active ]; }
wait_for 40 "the watchdog did not tear down after a due disable" watchdog_gone
in_container journalctl -u orbitkeeper-watchdog.service | grep -q "Teardown complete" ||
  fail "the watchdog stopped without a teardown"
sleep 2
[ "$(unit_property orbitkeeper-watchdog.service SubState)" = dead ] ||
  fail "the watchdog's unit is $(unit_property orbitkeeper-watchdog.service SubState) after its teardown, not stopped"
[ "$(in_container systemctl is-enabled orbitkeeper-watchdog.service)" = disabled ] ||
  fail "the watchdog's unit is still enabled after the teardown"
[ "$(in_container systemctl --global is-enabled orbitkeeper.service)" = disabled ] ||
  fail "the agent's unit is still enabled globally after the teardown"
[ "$(user_systemctl is-enabled orbitkeeper.service)" = disabled ] ||
  fail "the agent's unit is still enabled in the user's manager after the teardown"
[ -z "$(per_user_links)" ] || fail "the user's own enablement survived the teardown: $(per_user_links)"
for gone in /var/lib/Orbitkeeper/managed.marker "$state_dir/disable_request.json"; do
  file_gone "$gone" || fail "$gone is still there after the teardown"
done
echo "ok: a due disable leaves nothing enabled in any scope and the watchdog gone"

# --- purge -------------------------------------------------------------------

install_package
wait_for 30 "the watchdog is not running after installing again" watchdog_active
in_container dpkg --purge orbitkeeper >"$cache/dpkg.log" 2>&1 || { cat "$cache/dpkg.log"; fail "dpkg --purge"; }
file_gone /var/lib/Orbitkeeper || fail "/var/lib/Orbitkeeper is still there after the purge"
watchdog_gone || fail "the watchdog still runs after the purge"
left="$(diff <(echo "$before") <(file_list) | grep '^>' || true)"
[ -z "$left" ] || fail "the purge left files behind:
$left"
for path in $(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}'); do
  file_gone "$path" || fail "$path is still there after the purge"
done
echo "ok: the purge leaves no file behind"
