#!/usr/bin/env python3
"""What the shell adds to tabs: time per navigation and memory per tab, against the bare program.

Both programs run against the impersonated platform of the end-to-end tests (real TLS to a
local server, nothing else reachable), on one Xvfb display, with fresh profiles. With nothing
stored, the chrome page opens the marketplace home in a tab at start (the bare program
opens a plain webview for it); the start address, if any, opens in a second tab.

  navigation: the start address is the first of a chain of pages, each of which replaces
              itself with the next once loaded (the first after 3 s, when start-up has
              settled); the server's clock on the second and the last request gives the time
              per navigation, the engine's load included. The bare
              program's time is the engine's own; the difference is the shell's cost.
  memory:     total PSS of the program's session 2 s after its tabs have loaded, with the
              marketplace tab alone and with one more tab; the difference is one tab's cost.
              That difference of two totals is noisy, so the tabs' own web processes (all but
              the first, which serves the chrome page) are also read with two tabs open.

A round runs every case once; one unrecorded warm-up round comes first. Figures are medians.

Usage: bench/tabs.py [--runs N] [--chain N] BUILD_DIR        (run it through bench/tabs.sh)
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
import harness  # noqa: E402
import hermetic  # noqa: E402
from startup import SETTLE, pss_kib, session_pids, stat_fields  # noqa: E402

MARKET = "market.zarvon.uz"
MARKET_HOME = "https://%s/" % MARKET  # the catalogue's marketplace address
TAB_PAGE = "https://%s/tab" % MARKET
AFTER_LOAD = 2.0  # seconds between the last load and the memory reading
CHAIN_DELAY_MS = 3000


def html(body):
    return hermetic.page("<!DOCTYPE html><html><head><meta charset='utf-8'><title>Page</title>"
                         "</head><body><h1>Page</h1>%s</body></html>" % body)


def chain_url(i):
    return "https://%s/chain/%d" % (MARKET, i)


def chain_pages(length):
    pages = {}
    for i in range(length + 1):
        # The first page waits for start-up to settle; the time runs from the second.
        step = "" if i == length else (
            "<script>addEventListener('load', function () {"
            " setTimeout(function () { location.replace('/chain/%d'); }, %d); });</script>" % (
                i + 1, CHAIN_DELAY_MS if i == 0 else 0))
        pages[chain_url(i)] = html(step)
    return pages


class Run:
    """One program inside the platform's namespaces, with a fresh profile."""

    def __init__(self, platform, display, argv, log_level):
        self.home = tempfile.mkdtemp(prefix="zarvon-bench-")
        env = display.env()
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": self.home + "/config",
                    "XDG_DATA_HOME": self.home + "/data", "XDG_CACHE_HOME": self.home + "/cache",
                    "XDG_RUNTIME_DIR": self.home, "ZARVON_LOG": log_level,
                    "ZARVON_LOG_STYLE": "never", "NO_AT_BRIDGE": "1"})
        self.stderr_path = os.path.join(self.home, "stderr.log")
        self.stderr = open(self.stderr_path, "wb")
        self.process = platform.popen(["dbus-run-session", "--", *argv], env=env, cwd=self.home,
                                      stdout=subprocess.DEVNULL, stderr=self.stderr,
                                      start_new_session=True)

    def log(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_for_log(self, texts, timeout=60):
        if not harness.wait_for(lambda: all(t in self.log() for t in texts), timeout, 0.05):
            raise RuntimeError("never logged %s:\n%s" % (texts, self.log()))

    def pss_mib(self):
        return pss_kib(session_pids(self.process.pid)) / 1024

    def tab_processes_pss_mib(self):
        """PSS of the web processes started after the first one, which serves the chrome."""
        started = []
        for pid in session_pids(self.process.pid):
            try:
                with open("/proc/%d/comm" % pid) as f:
                    name = f.read().strip()
                start = int(stat_fields(pid)[19])
            except (OSError, IndexError, ValueError):
                continue
            if name.startswith("WebKitWebProces"):
                started.append((start, pid))
        return pss_kib([pid for _, pid in sorted(started)[1:]]) / 1024

    def close(self):
        for pid in session_pids(self.process.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()
        self.stderr.close()
        subprocess.run(["rm", "-rf", self.home], check=False)


class Program:
    def __init__(self, argv, loaded, url_argument, log_level):
        self.argv = argv
        self.loaded = loaded  # the record of a finished load of an address
        self.url_argument = url_argument
        self.log_level = log_level


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--chain", type=int, default=40, help="navigations per chain")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    programs = {
        "zarvon": Program([os.path.join(build, "src", "zarvon")], "Page loaded: %s\n",
                          lambda url: url.replace("https://", "zarvon://", 1),
                          "zarvon::app=debug"),
        "bare": Program([os.path.join(build, "bench", "bare_webview")],
                        "bare: tab loaded %s at ", lambda url: url, "info"),
    }
    pages = {MARKET_HOME: html(""), TAB_PAGE: html("<p>one more tab</p>"),
             **chain_pages(args.chain)}
    per_navigation = {name: [] for name in programs}
    one_tab = {name: [] for name in programs}
    two_tabs = {name: [] for name in programs}
    tab_processes = {name: [] for name in programs}

    display = harness.Display()
    platform = hermetic.Platform(pages)
    try:
        for round_ in range(args.runs + 1):
            for name, program in programs.items():
                cases = {
                    "one": ([], [MARKET_HOME]),
                    "two": ([program.url_argument(TAB_PAGE)], [MARKET_HOME, TAB_PAGE]),
                    "chain": ([program.url_argument(chain_url(0))],
                              [MARKET_HOME, chain_url(args.chain)]),
                }
                for case, (extra, loads) in cases.items():
                    time.sleep(SETTLE)
                    already = len(platform.requests(MARKET, "/chain/%d" % args.chain))
                    run = Run(platform, display, program.argv + extra, program.log_level)
                    try:
                        run.wait_for_log([program.loaded % url for url in loads])
                        if case == "chain":
                            if not harness.wait_for(lambda: len(platform.requests(
                                    MARKET, "/chain/%d" % args.chain)) > already, 30, 0.05):
                                raise RuntimeError("the chain did not end:\n" + run.log())
                            first = platform.requests(MARKET, "/chain/1")[-1]["time"]
                            last = platform.requests(MARKET, "/chain/%d" % args.chain)[-1]["time"]
                            value = (last - first) * 1000 / (args.chain - 1)
                        else:
                            time.sleep(AFTER_LOAD)
                            value = run.pss_mib()
                            tabs_value = run.tab_processes_pss_mib()
                    finally:
                        run.close()
                    if round_ == 0:
                        continue
                    {"one": one_tab, "two": two_tabs, "chain": per_navigation}[case][name].append(
                        value)
                    if case == "two":
                        tab_processes[name].append(tabs_value)
    finally:
        platform.close()
        display.close()

    med = statistics.median
    print("%d runs, medians; chains of %d navigations" % (args.runs, args.chain))
    print("%-8s %16s %16s %16s %16s" % ("program", "per navigation", "PSS, 1 tab",
                                         "PSS, 2 tabs", "PSS per tab"))
    for name in programs:
        per_tab = [b - a for a, b in zip(one_tab[name], two_tabs[name])]
        print("%-8s %13.1f ms %13.0f MB %13.0f MB %13.1f MB" % (
            name, med(per_navigation[name]), med(one_tab[name]), med(two_tabs[name]),
            med(per_tab)))
    print("shell's cost per navigation: %.1f ms" % (
        med(per_navigation["zarvon"]) - med(per_navigation["bare"])))
    zarvon_tab = med([b - a for a, b in zip(one_tab["zarvon"], two_tabs["zarvon"])])
    bare_tab = med([b - a for a, b in zip(one_tab["bare"], two_tabs["bare"])])
    print("memory per tab: %.3f x the bare program's; with 2 tabs in all: %.3f x" % (
        zarvon_tab / bare_tab, med(two_tabs["zarvon"]) / med(two_tabs["bare"])))
    print("web processes of the 2 tabs: zarvon %.0f MB, bare %.0f MB: %.3f x" % (
        med(tab_processes["zarvon"]), med(tab_processes["bare"]),
        med(tab_processes["zarvon"]) / med(tab_processes["bare"])))


if __name__ == "__main__":
    main()
