"""The platform impersonated on this machine, for end-to-end tests of the real program.

A `Platform` runs in private Linux namespaces (mount, PID, network) in which the test
hosts resolve to 127.0.0.1 through a hosts file and nothing else resolves at all, the
only trusted certificate authority is one made for this run, and an HTTPS server
(platform_server.py) answers on 127.0.0.1:443 for every test host. Programs started
with `Platform.popen`/`run`/`start_program` enter those namespaces, so the unmodified
program talks real TLS to "the platform" while nothing can reach the outside. Killing
the namespace's first process (SIGKILL on `unshare`) ends everything started inside.

The X server stays outside: its socket file works across network namespaces, and the
test drives it with xdotool and takes screenshots from outside.

    platform = Platform({"https://market.zarvon.uz/": page("<h1>hi</h1>"),
                         "https://market.zarvon.uz/out": redirect("https://evil.example/")},
                        hosts=["evil.example"])
    program = platform.start_program(display, ["zarvon://market.zarvon.uz/"])
    request = platform.wait_for_request("market.zarvon.uz", "/")
    request_header(request, "User-Agent")
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

import harness

PLATFORM_DOMAIN = "zarvon.uz"
UPDATE_HOST = "update." + PLATFORM_DOMAIN
MANIFEST_PATH = "/windows/version.json"
# The program's own updater version: a manifest offering it means "up to date", which keeps
# the update check that follows every chrome_ready out of the tests' way.
CURRENT_UPDATER_VERSION = "26.05.14.001"

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_SCRIPT = os.path.join(HERE, "platform_server.py")

# Runs as the namespace's first process: puts the run's files over the machine's name
# resolution and trust store, gives the loopback device what GLib and getaddrinfo need to
# believe they are online, then becomes the HTTPS server.
NAMESPACE_SETUP = r"""
set -e
run="$1"; shift
mount --bind "$run/etc/hosts" /etc/hosts
mount --bind "$run/etc/nsswitch.conf" /etc/nsswitch.conf
mount --bind "$run/etc/resolv.conf" /etc/resolv.conf
mount --bind "$run/certs" /etc/ssl/certs
ip link set lo up
ip addr add 127.0.0.2/32 dev lo
ip route add default dev lo
ip route add local 0.0.0.0/0 dev lo table local
exec "$@"
"""


def page(body="", status=200, content_type="text/html; charset=utf-8", headers=()):
    """A response: status, body text and headers (pairs); the content type is one header."""
    all_headers = [["Content-Type", content_type]] if content_type else []
    all_headers += [[name, value] for name, value in headers]
    return {"status": status, "headers": all_headers, "body": body}


def redirect(location, status=302):
    return page("", status=status, content_type=None, headers=[("Location", location)])


def request_header(request, name):
    """The value of a header of a logged request (the last one of that name), or None."""
    value = None
    for header, header_value in request["headers"]:
        if header.lower() == name.lower():
            value = header_value
    return value


def error_records(log):
    """The program's error-level log lines (other processes' chatter on the same stream aside)."""
    return re.findall(r"(?m)^\[[^\]]+\] (?:error|critical) .*$", log)


def kernel_release():
    """The kernel release as major.minor.patch, as the program reports the system version."""
    match = re.match(r"(\d+)\.(\d+)(?:\.(\d+))?", os.uname().release)
    return "%s.%s.%s" % (match.group(1), match.group(2), match.group(3) or "0")


def _covered_by_platform_certificate(host):
    # A wildcard covers exactly one label.
    return host == PLATFORM_DOMAIN or (
        host.endswith("." + PLATFORM_DOMAIN) and host.count(".") == PLATFORM_DOMAIN.count(".") + 1)


def _page_key(url):
    parts = urllib.parse.urlsplit(url)
    if parts.scheme != "https" or not parts.hostname or parts.port not in (None, 443):
        raise ValueError("pages are https addresses on the standard port: %r" % url)
    path = parts.path or "/"
    if parts.query:
        path += "?" + parts.query
    return parts.hostname.lower(), path


def _openssl(*args, cwd):
    result = subprocess.run(["openssl", *args], cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, check=False)
    if result.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (args[0], result.stderr))
    return result.stdout


def make_certificates(directory, hosts):
    """A throwaway CA and a server certificate for the platform and `hosts`; returns paths."""
    names = ["zarvon.uz", "*.zarvon.uz"] + sorted(
        h for h in hosts if not _covered_by_platform_certificate(h))
    ca_key, ca_cert = os.path.join(directory, "ca.key"), os.path.join(directory, "ca.pem")
    key, csr, cert = (os.path.join(directory, n) for n in ("server.key", "server.csr", "server.pem"))
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", ca_key, "-out", ca_cert, "-days", "2",
             "-subj", "/CN=Zarvon end-to-end test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)
    _openssl("req", "-new", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=" + PLATFORM_DOMAIN,
             cwd=directory)
    extensions = os.path.join(directory, "server.ext")
    with open(extensions, "w", encoding="utf-8") as f:
        f.write("basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=%s\n" % ",".join("DNS:" + n for n in names))
    _openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
             "-days", "2", "-extfile", extensions, "-out", cert, cwd=directory)
    return {"ca": ca_cert, "cert": cert, "key": key}


def _write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


class Platform:
    """The HTTPS platform and the namespaces around it; see the module's description."""

    def __init__(self, pages=None, hosts=(), start_timeout=10):
        self.started = time.monotonic()
        self.dir = tempfile.mkdtemp(prefix="zarvon-platform-")
        self.log_path = os.path.join(self.dir, "requests.jsonl")
        self.server_stderr_path = os.path.join(self.dir, "server.stderr")
        self._unshare = None
        self._server_stderr = None
        try:
            self._start(pages or {}, hosts, start_timeout)
        except BaseException:
            self.close()
            raise

    def _start(self, pages, extra_hosts, start_timeout):
        routes = {UPDATE_HOST + MANIFEST_PATH: page(json.dumps({
            "version": CURRENT_UPDATER_VERSION,
            "url": "https://%s/windows/setup.exe" % UPDATE_HOST,
            "sha256": "0" * 64}), content_type="application/json")}
        hosts = {PLATFORM_DOMAIN, UPDATE_HOST}
        for url, response in pages.items():
            host, path = _page_key(url)
            hosts.add(host)
            routes[host + path] = response
        hosts.update(h.lower() for h in extra_hosts)
        self.hosts = sorted(hosts)

        self.certificates = make_certificates(self.dir, self.hosts)
        certs = os.path.join(self.dir, "certs")
        os.mkdir(certs)
        shutil.copyfile(self.certificates["ca"], os.path.join(certs, "ca-certificates.crt"))
        subject_hash = _openssl("x509", "-noout", "-hash", "-in", self.certificates["ca"],
                                cwd=self.dir).strip()
        os.symlink("ca-certificates.crt", os.path.join(certs, subject_hash + ".0"))

        etc = os.path.join(self.dir, "etc")
        os.mkdir(etc)
        _write(os.path.join(etc, "hosts"),
               "127.0.0.1 localhost\n::1 localhost\n127.0.0.1 %s\n" % " ".join(self.hosts))
        with open("/etc/nsswitch.conf", encoding="utf-8") as f:
            nsswitch = re.sub(r"(?m)^hosts:.*$", "hosts: files", f.read())
        if not re.search(r"(?m)^hosts: files$", nsswitch):
            nsswitch += "hosts: files\n"
        _write(os.path.join(etc, "nsswitch.conf"), nsswitch)
        _write(os.path.join(etc, "resolv.conf"), "nameserver 127.0.0.1\n")

        config = os.path.join(self.dir, "server.json")
        ready = os.path.join(self.dir, "server.ready")
        with open(config, "w", encoding="utf-8") as f:
            json.dump({"address": "127.0.0.1", "port": 443, "cert": self.certificates["cert"],
                       "key": self.certificates["key"], "log": self.log_path, "ready": ready,
                       "pages": routes}, f)
        open(self.log_path, "w", encoding="utf-8").close()

        self._server_stderr = open(self.server_stderr_path, "wb")
        self._unshare = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "--pid", "--fork", "--kill-child",
             "--mount-proc", "--net", "--",
             "sh", "-c", NAMESPACE_SETUP, "setup", self.dir, sys.executable, SERVER_SCRIPT, config],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self._server_stderr,
            start_new_session=True)
        if not harness.wait_for(lambda: os.path.exists(ready) or self._unshare.poll() is not None,
                                start_timeout, 0.02) or not os.path.exists(ready):
            raise RuntimeError("the platform did not start:\n" + self.server_log())
        self.pid = self._first_process()

    def _first_process(self):
        with open("/proc/%d/task/%d/children" % ((self._unshare.pid,) * 2), encoding="ascii") as f:
            children = f.read().split()
        if len(children) != 1:
            raise RuntimeError("unshare has %d children, expected 1" % len(children))
        return int(children[0])

    def server_log(self):
        with open(self.server_stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    # Processes inside the namespaces.

    def inside(self, argv):
        """argv prefixed so that it runs in the platform's namespaces."""
        return ["nsenter", "--target", str(self.pid), "--mount", "--net", "--pid", "--", *argv]

    def popen(self, argv, **kwargs):
        return subprocess.Popen(self.inside(argv), **kwargs)

    def run(self, argv, timeout=30, **kwargs):
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.PIPE)
        kwargs.setdefault("text", True)
        return subprocess.run(self.inside(argv), timeout=timeout, check=False, **kwargs)

    def start_program(self, display, args=(), env=None, log="info"):
        """The program on `display`, with private HOME/XDG folders, inside the namespaces."""
        return harness.Program(display, args=args, env=env, log=log, wrapper=self.inside([]))

    # The request log.

    def records(self):
        """Every record so far, in order: requests and failed TLS handshakes."""
        with open(self.log_path, encoding="utf-8") as f:
            text = f.read()
        # The server writes whole lines; a line without its newline is still being written.
        return [json.loads(line) for line in text.split("\n")[:-1] if line]

    def requests(self, host=None, path=None):
        """Requests so far, optionally only those for a host and a path (query included)."""
        return [r for r in self.records() if r["event"] == "request"
                and (host is None or r["host"] == host) and (path is None or r["path"] == path)]

    def contacts(self, host):
        """Requests and handshakes that named `host`, by the Host header or by SNI."""
        return [r for r in self.records() if r.get("host") == host or r.get("sni") == host]

    def wait_for_request(self, host, path=None, count=1, timeout=20):
        """The `count`-th request for host (and path); None when it did not come in time."""
        found = harness.wait_for(lambda: len(self.requests(host, path)) >= count, timeout, 0.05)
        return self.requests(host, path)[count - 1] if found else None

    def close(self):
        if self._unshare and self._unshare.poll() is None:
            # unshare ignores SIGTERM while it waits; SIGKILL takes the namespace down with it.
            self._unshare.send_signal(signal.SIGKILL)
            self._unshare.wait()
        if self._server_stderr:
            self._server_stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Session:
    """A display, a platform and the program on it: what one end-to-end test needs."""

    def __init__(self, pages=None, hosts=(), args=(), env=None, log="info", shots=None):
        self.display = None
        self.platform = None
        self.program = None
        try:
            self.display = harness.Display()
            self.platform = Platform(pages, hosts)
            self.program = self.platform.start_program(self.display, args, env, log)
        except BaseException:
            self.close()
            raise
        self.shots = shots or os.environ.get("ZARVON_E2E_SCREENSHOTS") or self.program.home
        os.makedirs(self.shots, exist_ok=True)

    def log(self):
        return self.program.log()

    def wait_for_log(self, text, timeout=20):
        return harness.wait_for(lambda: text in self.program.log(), timeout)

    def window(self, timeout=20):
        """The program's visible top-level window id, or None."""
        def find():
            ids = self.display.run(["xdotool", "search", "--onlyvisible", "--name", "^Zarvon$"]).split()
            return ids[0] if ids else None
        return harness.wait_for(find, timeout)

    def screenshot(self, name):
        return self.display.screenshot(os.path.join(self.shots, name + ".png"))

    def wait_for_pixels(self, name, expected, timeout=20):
        """Screenshots until every (x, y) of `expected` has its colour; returns the last colours."""
        seen = {}

        def matches():
            path = self.screenshot(name)
            seen.update({xy: self.display.pixel(path, *xy) for xy in expected})
            return all(seen[xy] == colour for xy, colour in expected.items())
        harness.wait_for(matches, timeout, 0.3)
        return seen

    def click(self, x, y):
        # No --sync: it waits for pointer motion, and there is none when the pointer is there
        # already (Xvfb starts it at the centre). The X server keeps the two events in order.
        self.display.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])

    def key(self, *keys):
        window = self.window()
        if window:
            self.display.run(["xdotool", "windowactivate", "--sync", window])
        self.display.run(["xdotool", "key", "--clearmodifiers", *keys])

    def close(self):
        for part in (self.program, self.platform, self.display):
            if part:
                part.close()


class SessionTestCase(unittest.TestCase):
    """Gives each test its own session, closed at the end whatever happens."""

    def start(self, pages=None, hosts=(), args=(), env=None, log="info"):
        self.session = Session(pages, hosts, args, env, log)
        self.addCleanup(self.session.close)
        self.platform = self.session.platform
        return self.session
