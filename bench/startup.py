#!/usr/bin/env python3
"""Start-up time and memory of the shell against a bare WebKitGTK program.

Every program shows the same embedded chrome page from a custom scheme in a full-screen
window on one Xvfb display. A round starts each program once; one unrecorded warm-up round
comes first. The figures are medians.
  zarvon:    the shell, fresh profile: the chrome page opens the marketplace start page in a
             tab 100 ms after it has started
  bare:      bench/bare_webview: the same page, and a plain webview for the tab it opens
  bare-page: bench/bare_webview --no-tabs: the page alone
  time: process start until the chrome page's load has finished (the program's own record)
  PSS:  sum of Pss over every process of the program's session (UI, web, network, sandbox
        helpers), read 1 s after the load finished

Usage: bench/startup.py [--runs N] [--verbose] BUILD_DIR      (run it through bench/startup.sh)
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import harness  # noqa: E402


# Pause before each start, so that the last program's processes have gone.
SETTLE = 1.0


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command name: [0] is the state, [3] the session
    and [19] the start time. OSError when the process has gone."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def session_pids(sid):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if int(stat_fields(int(entry))[3]) == sid:
                pids.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return pids


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def measure(argv, marker, display):
    home = tempfile.mkdtemp(prefix="zarvon-bench-")
    env = display.env()
    env.update({"HOME": home, "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
                "XDG_CACHE_HOME": home + "/cache", "ZARVON_LOG": "zarvon::app=debug",
                "NO_AT_BRIDGE": "1"})
    start = time.monotonic()
    p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         start_new_session=True, text=True)
    elapsed = None
    for line in p.stderr:
        if marker in line:
            elapsed = (time.monotonic() - start) * 1000
            break
    time.sleep(1.0)
    memory = pss_kib(session_pids(p.pid)) / 1024
    for pid in session_pids(p.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    p.wait()
    subprocess.run(["rm", "-rf", home], check=False)
    if elapsed is None:
        raise RuntimeError("%s never reported its page loaded" % argv[0])
    return elapsed, memory


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--verbose", action="store_true", help="print every run")
    args = parser.parse_args()
    bare = os.path.join(args.build_dir, "bench", "bare_webview")
    programs = {
        "zarvon": ([os.path.join(args.build_dir, "src", "zarvon")],
                   "Page loaded: zv://localhost/index.html"),
        "bare": ([bare], "bare: page loaded"),
        "bare-page": ([bare, "--no-tabs"], "bare: page loaded"),
    }
    display = harness.Display()
    results = {name: ([], []) for name in programs}
    try:
        # One unrecorded round first: the first start of each program pays for cold caches.
        for round_ in range(args.runs + 1):
            for name, (argv, marker) in programs.items():
                time.sleep(SETTLE)
                t, m = measure(argv, marker, display)
                if round_ == 0:
                    continue
                results[name][0].append(t)
                results[name][1].append(m)
                if args.verbose:
                    print("%-10s %6.0f ms %6.0f MB" % (name, t, m), flush=True)
    finally:
        display.close()
    print("%-10s %14s %12s   (%d runs, medians)" % ("program", "start->loaded", "total PSS",
                                                      args.runs))
    for name, (times, mems) in results.items():
        print("%-10s %11.0f ms %9.0f MB" % (name, statistics.median(times),
                                           statistics.median(mems)))
    # Runs of one round ran back to back: the median of their ratios is the steadier figure.
    zt, zm = results["zarvon"]
    for name in ("bare", "bare-page"):
        bt, bm = results[name]
        print("%-10s %14.3f %12.3f   (median of the rounds' ratios)" % (
            "/" + name, statistics.median(a / b for a, b in zip(zt, bt)),
            statistics.median(a / b for a, b in zip(zm, bm))))

if __name__ == "__main__":
    main()
