#!/usr/bin/env python3
"""A local HTTPS server that plays a well-behaved or a hostile update server.

Generates a throwaway CA and a server certificate for 127.0.0.1 with the openssl CLI in
--dir, listens on 127.0.0.1 (a free port unless --port is given), prints "PORT <n>" on
standard output and serves until killed. Each request is appended to <dir>/requests.log as
one JSON line: {"path": ..., "user_agent": ...}.

Routes (GET):
  /files/<name>                       <dir>/www/<name> with Content-Length
  /slow/<ms>/<name>                   the same file in 64 KiB pieces, <ms> apart
  /status/<code>                      that status with a short body
  /close-now                          closes the connection without answering
  /stall-headers/<seconds>            waits before answering at all
  /drop/<total>/<sent>                announces <total> bytes, sends <sent>, resets the link
  /stall-body/<total>/<sent>/<sec>    announces <total>, sends <sent>, then goes quiet
  /sized/<n>                          <n> bytes of spaces with Content-Length
  /stream/<n>                         <n> bytes of spaces, no length, ended by closing
  /redirect/<k>/<path>                <k> redirects in a row, then /<path>
  /redirect-to?<address>              one redirect to any address (file:, http:, ...)
"""

import argparse
import http.server
import json
import os
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import threading
import time

CHUNK = 1024 * 1024


def make_certificates(openssl, folder):
    def run(*args):
        subprocess.run([openssl, *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Zarvon updater test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "extendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        line = json.dumps({"path": self.path, "user_agent": self.headers.get("User-Agent")})
        with self.server.log_lock, open(self.server.log_path, "a") as f:
            f.write(line + "\n")

    def head(self, code, length=None, extra=()):
        self.send_response(code)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def reset(self):
        """Drops the connection with a TCP reset, without a TLS close."""
        self.wfile.flush()
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        # Take the descriptor away from the socket object first: its buffered readers and
        # writers would otherwise keep it open, and closing the number behind their back could
        # hit a descriptor reused by another connection's thread.
        os.close(self.connection.detach())

    def send_file(self, name, pause=0.0, piece=CHUNK):
        path = os.path.join(self.server.root, "www", os.path.basename(name))
        try:
            f = open(path, "rb")
        except OSError:
            self.head(404, 0)
            return
        with f:
            self.head(200, os.fstat(f.fileno()).st_size)
            while True:
                data = f.read(piece)
                if not data:
                    break
                self.wfile.write(data)
                if pause:
                    self.wfile.flush()
                    time.sleep(pause)

    def send_spaces(self, n):
        block = b" " * CHUNK
        while n > 0:
            k = min(n, CHUNK)
            self.wfile.write(block[:k])
            n -= k

    def do_GET(self):
        self.record()
        parts = self.path.lstrip("/").split("/")
        route, args = parts[0], parts[1:]
        if route.startswith("redirect-to"):
            self.head(302, 0, [("Location", self.path.split("?", 1)[1])])
        elif route == "files":
            self.send_file(args[0])
        elif route == "slow":
            self.send_file(args[1], pause=int(args[0]) / 1000.0, piece=65536)
        elif route == "status":
            body = b"status page\n"
            self.head(int(args[0]), len(body))
            self.wfile.write(body)
        elif route == "close-now":
            self.reset()
        elif route == "stall-headers":
            time.sleep(float(args[0]))
            self.head(200, 0)
        elif route == "drop":
            self.head(200, int(args[0]))
            self.wfile.write(b"x" * int(args[1]))
            self.reset()
        elif route == "stall-body":
            self.head(200, int(args[0]))
            self.wfile.write(b"x" * int(args[1]))
            self.wfile.flush()
            time.sleep(float(args[2]))
        elif route == "sized":
            self.head(200, int(args[0]))
            self.send_spaces(int(args[0]))
        elif route == "stream":
            self.head(200)
            self.send_spaces(int(args[0]))
        elif route == "redirect":
            k = int(args[0])
            rest = "/".join(args[1:])
            target = f"/redirect/{k - 1}/{rest}" if k > 1 else f"/{rest}"
            self.head(302, 0, [("Location", target)])
        else:
            self.head(404, 0)

    def finish(self):
        try:
            super().finish()
        except (OSError, ValueError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def finish_request(self, request, client_address):
        # The handshake runs here, in the connection's own thread, so that one slow or
        # silent client cannot hold up the others.
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        self.RequestHandlerClass(tls, client_address, self)

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--openssl", default="openssl")
    parser.add_argument("--port", type=int, default=0)
    options = parser.parse_args()

    os.makedirs(os.path.join(options.dir, "www"), exist_ok=True)
    make_certificates(options.openssl, options.dir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(options.dir, "server.pem"),
                            os.path.join(options.dir, "server.key"))

    server = Server(("127.0.0.1", options.port), Handler)
    server.context = context
    server.root = options.dir
    server.log_path = os.path.join(options.dir, "requests.log")
    server.log_lock = threading.Lock()
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
