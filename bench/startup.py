#!/usr/bin/env python3
"""Start-up time and memory of the shell against a bare WebKitGTK program.

Both programs show the same embedded chrome page from a custom scheme in a full-screen
window on one Xvfb display. Runs alternate; the figures are medians.
  time: process start until the page's load has finished (the program's own record)
  PSS:  sum of Pss over every process of the program's session (UI, web, network, sandbox
        helpers), read 1 s after the load finished

Usage: bench/startup.py [--runs N] BUILD_DIR      (run it through bench/startup.sh)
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


def session_pids(sid):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == sid:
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
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    programs = {
        "zarvon": ([os.path.join(args.build_dir, "src", "zarvon")],
                   "Page loaded: zv://localhost/index.html"),
        "bare": ([os.path.join(args.build_dir, "bench", "bare_webview")], "bare: page loaded"),
    }
    display = harness.Display()
    results = {name: ([], []) for name in programs}
    try:
        for _ in range(args.runs):
            for name, (argv, marker) in programs.items():
                t, m = measure(argv, marker, display)
                results[name][0].append(t)
                results[name][1].append(m)
    finally:
        display.close()
    print("%-8s %14s %12s   (%d runs, medians)" % ("program", "start->loaded", "total PSS", args.runs))
    for name, (times, mems) in results.items():
        print("%-8s %11.0f ms %9.0f MB" % (name, statistics.median(times), statistics.median(mems)))
    zt, zm = (statistics.median(v) for v in results["zarvon"])
    bt, bm = (statistics.median(v) for v in results["bare"])
    print("ratio    %14.3f %12.3f" % (zt / bt, zm / bm))


if __name__ == "__main__":
    main()
