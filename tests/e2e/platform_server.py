"""An HTTPS server that stands in for the platform's hosts in the end-to-end tests.

Started by hermetic.py inside the test's network namespace, where every test host
resolves to 127.0.0.1. One certificate covers all of them; the Host header chooses the
page. Every request, and every TLS handshake that fails, is appended to a JSON-lines
log that the test reads while the program runs.

Configuration (a JSON file given as the only argument):
  {"address": "127.0.0.1", "port": 443, "cert": path, "key": path,
   "log": path, "ready": path,
   "pages": {"market.zarvon.uz/": {"status": 200, "headers": [[name, value]], "body": text}}}
A page key is the host followed by the path, with or without the query; anything
without a page gets 404.
"""
import http.server
import json
import os
import signal
import socketserver
import ssl
import sys
import threading
import time

HANDSHAKE_TIMEOUT = 10
IDLE_TIMEOUT = 30


class RequestLog:
    """Appends one JSON object per line; whole lines only, so a reader never sees half a record."""

    def __init__(self, path):
        self._lock = threading.Lock()
        self._file = open(path, "a", encoding="utf-8")

    def write(self, record):
        record["time"] = time.time()
        line = json.dumps(record, ensure_ascii=False) + "\n"
        with self._lock:
            self._file.write(line)
            self._file.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "PlatformTestServer"
    sys_version = ""

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        # The request log is the record; the default access log on stderr is noise.
        pass

    def _host(self):
        host = (self.headers.get("Host") or "").strip().lower()
        if host.endswith(":443"):
            host = host[:-4]
        return host

    def _find_page(self, host):
        pages = self.server.pages
        page = pages.get(host + self.path)
        if page is None:
            page = pages.get(host + self.path.split("?", 1)[0])
        return page

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body_in = self.rfile.read(length) if length > 0 else b""
        host = self._host()
        page = self._find_page(host)
        if page is None:
            page = {"status": 404, "headers": [["Content-Type", "text/plain; charset=utf-8"]],
                    "body": "Not Found"}
        self.server.log.write({
            "event": "request",
            "host": host,
            "sni": getattr(self.connection, "sni", None),
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body_length": len(body_in),
            "status": page["status"],
        })
        body = page.get("body", "").encode("utf-8")
        self.send_response(page["status"])
        for name, value in page.get("headers", []):
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    do_GET = do_POST = do_HEAD = do_PUT = do_DELETE = do_OPTIONS = _serve


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, config):
        self.pages = config["pages"]
        self.log = RequestLog(config["log"])
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(config["cert"], config["key"])
        self.context.set_alpn_protocols(["http/1.1"])
        self.context.sni_callback = self._remember_sni
        super().__init__((config["address"], config["port"]), Handler)

    @staticmethod
    def _remember_sni(ssl_socket, server_name, _context):
        ssl_socket.sni = server_name

    def finish_request(self, request, client_address):
        # Runs in the connection's own thread, so a client that stalls in the handshake
        # holds up only itself.
        request.settimeout(HANDSHAKE_TIMEOUT)
        tls = self.context.wrap_socket(request, server_side=True, do_handshake_on_connect=False)
        try:
            tls.do_handshake()
        except (ssl.SSLError, OSError) as error:
            self.log.write({"event": "tls_error", "sni": getattr(tls, "sni", None),
                            "error": str(error)})
            tls.close()
            return
        tls.settimeout(IDLE_TIMEOUT)
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (ssl.SSLError, OSError):
            # The client went away mid-request; what it asked for is logged already.
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass


def main(argv):
    if len(argv) != 2:
        print("usage: platform_server.py CONFIG.json", file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        config = json.load(f)
    if os.getpid() == 1:
        # As the namespace's first process every orphan lands here; let the kernel reap them.
        signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    server = Server(config)
    with open(config["ready"] + ".tmp", "w", encoding="utf-8") as f:
        f.write("%s:%d\n" % server.server_address[:2])
    os.rename(config["ready"] + ".tmp", config["ready"])
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
