"""Runs the real program in a private X server with a window manager and a private HOME.

Used by the end-to-end tests: each test gets its own Xvfb display (1280x800), openbox,
a session bus, and temporary HOME/XDG folders, so nothing leaks between tests or into
the machine's own folders.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

BIN = os.environ.get("ZARVON_BIN", "")
SCREEN = (1280, 800)


def wait_for(predicate, timeout, interval=0.1):
    """Polls until predicate() returns something truthy; returns it, or None on time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Display:
    """An Xvfb server on a free display number, with openbox as the window manager."""

    def __init__(self, window_manager=True):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % SCREEN,
             "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as f:
            number = f.readline().strip()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode()
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox"], env=self.env(), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            wait_for(lambda: self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).find("window id") >= 0, 10)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def run(self, argv):
        result = subprocess.run(argv, env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, check=False)
        return result.stdout

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def pixel(self, path, x, y):
        """The pixel's colour as "#rrggbb"."""
        out = subprocess.run(["convert", path, "-format", "%%[hex:p{%d,%d}]" % (x, y), "info:"],
                             stdout=subprocess.PIPE, check=True, text=True).stdout.strip()
        return "#" + out[:6].lower()

    def close(self):
        for p in (self.wm, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()


class Program:
    """The program started in its own process group with private folders."""

    def __init__(self, display=None, args=(), env=None, log="debug", wrapper=()):
        """wrapper: an argv prefix that the whole command runs under (e.g. entering namespaces)."""
        self.home = tempfile.mkdtemp(prefix="zarvon-e2e-")
        self.stderr_path = os.path.join(self.home, "stderr.log")
        run_env = display.env() if display else {
            k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        run_env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": self.home,
            "ZARVON_LOG": log,
            "ZARVON_LOG_STYLE": "never",
            "NO_AT_BRIDGE": "1",
        })
        run_env.update(env or {})
        self.stderr = open(self.stderr_path, "wb")
        argv = [BIN, *args]
        if display:
            argv = ["dbus-run-session", "--", *argv]
        argv = [*wrapper, *argv]
        self.started = time.monotonic()
        self.process = subprocess.Popen(argv, env=run_env, cwd=self.home, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, start_new_session=True)

    def log(self):
        with open(self.stderr_path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def close(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()
        self.stderr.close()
        shutil.rmtree(self.home, ignore_errors=True)
