#!/bin/bash
# Runs the WinHTTP tests under Wine against tests/windows/http_peer.py on this
# machine: makes the peer's two self-signed certificates, starts it on free
# loopback ports, runs the test program with the ports in
# ORBIT_HTTP_PEER_PORTS, and stops the peer whatever the outcome.
#
# usage: http_winhttp_test.sh <work folder> <command that runs the test program...>
set -euo pipefail

work=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

# Both for 127.0.0.1, as a DNS name too: Wine matches a host only against the
# certificate's DNS names.
for name in trusted stranger; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=DNS:127.0.0.1,IP:127.0.0.1" \
    -keyout "$work/$name-key.pem" -out "$work/$name-cert.pem" 2>/dev/null
done

rm -f "$work/ports"
python3 "$here/http_peer.py" --ports-file "$work/ports" \
  --cert "$work/trusted-cert.pem" --key "$work/trusted-key.pem" \
  --stranger-cert "$work/stranger-cert.pem" --stranger-key "$work/stranger-key.pem" &
peer=$!
trap 'kill "$peer" 2>/dev/null || true; wait "$peer" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  [[ -s $work/ports ]] && break
  kill -0 "$peer" 2>/dev/null || { echo "the HTTP peer exited before listening" >&2; exit 1; }
  sleep 0.1
done
[[ -s $work/ports ]] || { echo "the HTTP peer did not listen within 10 s" >&2; exit 1; }

ORBIT_HTTP_PEER_PORTS=$(cat "$work/ports") "$@"
