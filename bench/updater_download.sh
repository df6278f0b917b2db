#!/usr/bin/env bash
# Download-and-verify benchmark of the updater against `curl -o` + `sha256sum` of the same
# file from the same local HTTPS server, in one run.
#   bench/updater_download.sh <build dir> [size in MiB, default 1024] [runs, default 3]
# Large files live in /tmp/zarvon-updater-bench only.
set -euo pipefail
build=${1:?build folder, e.g. build/release}
size_mib=${2:-1024}
runs=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=/tmp/zarvon-updater-bench
bench_bin="$build/bench/updater_bench"
[ -x "$bench_bin" ] || { echo "missing $bench_bin" >&2; exit 1; }

mkdir -p "$work/srv/www"
file="$work/srv/www/installer.bin"
if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -ne $((size_mib * 1024 * 1024)) ]; then
  head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$file"
fi
digest=$(openssl dgst -sha256 -r "$file" | cut -d' ' -f1)

python3 "$here/../tests/updater/https_server.py" --dir "$work/srv" > "$work/server.out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$work/curl.out"' EXIT
for _ in $(seq 100); do grep -q PORT "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/PORT/{print $2}' "$work/server.out")
url="https://127.0.0.1:$port/files/installer.bin"
ca="$work/srv/ca.pem"
bytes=$((size_mib * 1024 * 1024))

echo "file: $size_mib MiB, $runs runs each"
best_pair=""
for i in $(seq "$runs"); do
  rm -f "$work/curl.out"
  start=$(date +%s.%N)
  curl -sS --cacert "$ca" -o "$work/curl.out" "$url"
  sum=$(sha256sum "$work/curl.out" | cut -d' ' -f1)
  end=$(date +%s.%N)
  [ "$sum" = "$digest" ] || { echo "curl copy does not match" >&2; exit 1; }
  t=$(echo "$end - $start" | bc -l)
  printf 'curl -o + sha256sum  run %d: %.2f s  %.0f MiB/s\n' "$i" "$t" "$(echo "$size_mib / $t" | bc -l)"
  if [ -z "$best_pair" ] || [ "$(echo "$t < $best_pair" | bc -l)" = 1 ]; then best_pair=$t; fi
done
rm -f "$work/curl.out"

ZARVON_BENCH_URL="$url" ZARVON_BENCH_CA="$ca" ZARVON_BENCH_SHA256="$digest" \
ZARVON_BENCH_DIR="$work" "$bench_bin" --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=false --benchmark_format=json > "$work/bench.json"
python3 - "$work/bench.json" "$best_pair" "$bytes" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
pair = float(sys.argv[2]); size = int(sys.argv[3])
runs = [b for b in data["benchmarks"] if b.get("run_type") == "iteration"]
if not runs or any("error_message" in b for b in runs):
    sys.exit("benchmark failed: " + str([b.get("error_message") for b in runs]))
for i, b in enumerate(runs, 1):
    print(f"updater download_update run {i}: {b['real_time']:.2f} s  "
          f"{b['bytes_per_second'] / 2**20:.0f} MiB/s  peak RSS growth {b['peak_rss_growth_MiB']:.2f} MiB")
best = min(b["real_time"] for b in runs)
print(f"best: updater {size / best / 2**20:.0f} MiB/s vs pair {size / pair / 2**20:.0f} MiB/s "
      f"-> {pair / best:.2f}x; max peak RSS growth {max(b['peak_rss_growth_MiB'] for b in runs):.2f} MiB")
PY
