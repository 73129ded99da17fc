#!/usr/bin/env python3
"""The far end of the WinHTTP tests: serves on 127.0.0.1 what a Windows
program under Wine must meet (answers, headers, a redirect, servers too slow
to wait for, a refused and an unaccepted port, HTTPS under two self-signed
certificates: one the test trusts for a while, one nobody trusts) and writes
its ports to a file once it listens."""

import argparse
import http.server
import os
import socket
import ssl
import threading
import time
import urllib.parse

DRIP_SECONDS = 0.2
DRIP_FOR_SECONDS = 30


def pattern(size):
    block = bytes(range(251))
    return (block * (size // len(block) + 1))[:size]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if status not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and status not in (204, 304):
            self.wfile.write(body)

    def drip(self, start, piece):
        """Sends start, then piece every DRIP_SECONDS: never done, never silent for long."""
        try:
            self.wfile.write(start)
            self.wfile.flush()
            for _ in range(int(DRIP_FOR_SECONDS / DRIP_SECONDS)):
                time.sleep(DRIP_SECONDS)
                self.wfile.write(piece)
                self.wfile.flush()
        except OSError:
            pass
        self.close_connection = True

    def route(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        parts = urllib.parse.urlsplit(self.path).path.strip("/").split("/")
        if parts[0] == "status":
            status = int(parts[1])
            self.answer(status, f"status {status}".encode())
        elif parts[0] == "echo":
            # The request comes back: its body as the body, its method and
            # headers as headers, so the sender can check what went out.
            echoed = [("X-Echo-Method", self.command), ("X-Echo-Path", self.path)]
            echoed += [("X-Echo-" + name, value) for name, value in self.headers.items()]
            self.answer(200, body, echoed)
        elif parts[0] == "headers":
            self.answer(200, b"headers", [("X-Repeated", "first"), ("X-Repeated", "second"),
                                          ("X-Mixed-Case", "Kept As Sent"), ("X-Empty", "")])
        elif parts[0] == "redirect":
            self.answer(302, b"moved", [("Location", "/status/200")])
        elif parts[0] == "certificate":
            # The HTTPS side's certificate, for a test that trusts it for a while.
            with open(self.server.certificate, "rb") as pem:
                self.answer(200, pem.read())
        elif parts[0] == "big":
            self.answer(200, pattern(int(parts[1])))
        elif parts[0] == "stall":
            time.sleep(DRIP_FOR_SECONDS)
            self.close_connection = True
        elif parts[0] == "drip-headers":
            self.drip(b"HTTP/1.1 200 OK\r\n", b"X-Drip: more\r\n")
        elif parts[0] == "cut-short":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
            self.close_connection = True
        elif parts[0] == "drip-body":
            self.drip(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", b"x")
        else:
            self.answer(404, b"no such case")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = route


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # A thread per connection: the slow cases must not hold up the others.
    block_on_close = False


def https_server(cert, key):
    server = Server(("127.0.0.1", 0), Handler)
    server.certificate = cert
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def serve(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ports-file", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--stranger-cert", required=True)
    parser.add_argument("--stranger-key", required=True)
    args = parser.parse_args()

    plain = Server(("127.0.0.1", 0), Handler)
    plain.certificate = args.cert
    secure = https_server(args.cert, args.key)
    stranger = https_server(args.stranger_cert, args.stranger_key)

    # Listening but never accepting: the handshake completes from the
    # backlog and the client waits for an answer that never comes.
    unaccepted = socket.socket()
    unaccepted.bind(("127.0.0.1", 0))
    unaccepted.listen(8)
    # Bound and closed again: connections to it are refused.
    with socket.socket() as closed:
        closed.bind(("127.0.0.1", 0))
        refused = closed.getsockname()[1]

    ports = {"http": serve(plain), "https": serve(secure), "stranger": serve(stranger),
             "unaccepted": unaccepted.getsockname()[1], "refused": refused}
    text = " ".join(f"{name}={port}" for name, port in ports.items())
    with open(args.ports_file + ".tmp", "w") as out:
        out.write(text + "\n")
    os.replace(args.ports_file + ".tmp", args.ports_file)
    threading.Event().wait()


if __name__ == "__main__":
    main()
